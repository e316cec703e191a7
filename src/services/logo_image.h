// Channel logos from the bytes of their files: decoded with stb_image (PNG,
// JPEG, the first frame of a GIF, BMP) and scaled down to the size they are
// drawn at. The bytes come from any server a list names: sizes are checked
// before pixels are allocated. Pure and thread-safe: runs on workers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace veld {

// The widest and tallest a logo may be; a larger one gets the placeholder.
inline constexpr int max_logo_side = 4096;

// Straight (not premultiplied) RGBA, rows top to bottom, no padding.
struct LogoImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// Absent for another format (SVG, WebP...), damaged bytes, or an image over
// max_logo_side on either side.
std::optional<LogoImage> decode_logo(std::span<const std::uint8_t> bytes);

// The image fitted into a square of `side` pixels, its aspect kept (at least
// one pixel each way), averaged over the pixels each new one covers; an
// image that already fits is returned as it is. `side` ≥ 1.
LogoImage fit_logo(const LogoImage& image, int side);

// decode_logo, then fit_logo.
std::optional<LogoImage> decode_logo_fitted(std::span<const std::uint8_t> bytes, int side);

}  // namespace veld
