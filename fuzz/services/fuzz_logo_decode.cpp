// The logo decoder and its downscaling over any bytes, as a server may send
// them: the first byte picks the drawn size (1 to 256 pixels), the rest is
// the file. Either no image, or one within the size limit, fitted into the
// square with its aspect kept and exactly its pixels' bytes.
#include "services/logo_image.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int side = 1 + data[0];
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  const auto decoded = veld::decode_logo(bytes);
  const auto fitted = veld::decode_logo_fitted(bytes, side);
  if (decoded.has_value() != fitted.has_value()) std::abort();
  if (!fitted) return 0;
  const auto check = [](const veld::LogoImage& image) {
    if (image.width < 1 || image.height < 1 || image.width > veld::max_logo_side || image.height > veld::max_logo_side)
      std::abort();
    if (image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
      std::abort();
  };
  check(*decoded);
  check(*fitted);
  if (fitted->width > side || fitted->height > side) std::abort();
  if (decoded->width <= side && decoded->height <= side) {
    if (fitted->width != decoded->width || fitted->height != decoded->height) std::abort();
  } else if (std::max(fitted->width, fitted->height) != side) {
    std::abort();
  }
  return 0;
}
