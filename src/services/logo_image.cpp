#include "services/logo_image.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <memory>

// This file's own copy of the decoder, with only the formats logos come in
// and no file access; static, so the window icon's copy does not clash.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STBI_MAX_DIMENSIONS 4096
// Zeroed: a JPEG whose scan names a Huffman table it never defined is
// decoded with that table as found in memory, success or failure depending
// on what the heap held before. Zeroed, the same bytes always give the same
// result.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(pointer, size) std::realloc(pointer, size)
#define STBI_FREE(pointer) std::free(pointer)
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace veld {

static_assert(STBI_MAX_DIMENSIONS == max_logo_side);

namespace {

// Whether the JPEG's Huffman tables each list at most 256 codes. The
// decoder of the distribution (2.27) fills a 257-entry array from those
// counts without checking them, writing past its end for a crafted file;
// such a file is refused before it is decoded. Every marker is visited as
// the decoder visits it: segments by their length, the coded data between
// scans byte by byte (there a 0xFF is followed by 0x00, a restart marker or
// the next segment). Anything that does not start like a JPEG passes: the
// decoder judges it.
bool jpeg_tables_bounded(std::span<const std::uint8_t> b) {
  const std::size_t n = b.size();
  // The decoder takes any run of 0xFF bytes before a marker, the first one
  // included, as fill.
  if (n < 2 || b[0] != 0xFF) return true;
  std::size_t i = 0;
  while (i + 1 < n) {
    if (b[i] != 0xFF) {
      ++i;
      continue;
    }
    const std::uint8_t marker = b[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;  // no length follows
      continue;
    }
    if (marker == 0xD9) return true;  // end of image
    if (i + 3 >= n) return true;      // cut short: the decoder fails on it
    const std::size_t length = std::size_t{b[i + 2]} << 8 | b[i + 3];
    if (marker == 0xC4) {
      // As the decoder reads it: tables while the length lasts, each a
      // class byte, 16 counts and that many values.
      std::size_t p = i + 4;
      long long left = static_cast<long long>(length) - 2;
      while (left > 0) {
        // Past the end the decoder reads zeros.
        std::size_t count = 0;
        for (std::size_t k = 1; k <= 16; ++k) count += p + k < n ? b[p + k] : 0;
        if (count > 256) return false;
        if (p + 17 > n) return true;
        p += 17 + count;
        left -= static_cast<long long>(17 + count);
      }
      if (left != 0) return true;  // a length the decoder refuses itself
      i = p;
      continue;
    }
    i += 2 + length;
  }
  return true;
}

// Whether every chunk of a PNG, up to its end chunk, is as long as it says.
// The decoder reserves room for an image-data chunk from its stated length,
// rounded up to a power of two, before it reads the data: a few bytes
// could make it ask for gigabytes. A chunk that runs past the end of the
// file fails the decode later anyway.
bool png_chunks_within(std::span<const std::uint8_t> b) {
  static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (b.size() < 8 || !std::equal(signature, signature + 8, b.begin())) return true;
  std::size_t at = 8;
  while (b.size() - at >= 8) {
    const std::uint64_t length = std::uint64_t{b[at]} << 24 | std::uint64_t{b[at + 1]} << 16 |
                                 std::uint64_t{b[at + 2]} << 8 | b[at + 3];
    if (b[at + 4] == 'I' && b[at + 5] == 'E' && b[at + 6] == 'N' && b[at + 7] == 'D') return true;
    // Data and the 4-byte checksum.
    if (length + 4 > b.size() - at - 8) return false;
    at += 8 + static_cast<std::size_t>(length) + 4;
  }
  return true;
}

}  // namespace

std::optional<LogoImage> decode_logo(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  if (!jpeg_tables_bounded(bytes) || !png_chunks_within(bytes)) return std::nullopt;
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int size = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  // The header first: a damaged or huge image is refused before its pixels
  // are allocated.
  if (!stbi_info_from_memory(data, size, &width, &height, &channels)) return std::nullopt;
  if (width <= 0 || height <= 0 || width > max_logo_side || height > max_logo_side) return std::nullopt;
  const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_memory(data, size, &width, &height, &channels, 4),
                                                          stbi_image_free);
  if (!pixels || width <= 0 || height <= 0 || width > max_logo_side || height > max_logo_side) return std::nullopt;
  LogoImage image;
  image.width = width;
  image.height = height;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  image.rgba.assign(pixels.get(), pixels.get() + count);
  return image;
}

LogoImage fit_logo(const LogoImage& image, int side) {
  assert(side >= 1 && "a logo is drawn at least one pixel wide");
  if (image.width <= side && image.height <= side) return image;
  LogoImage out;
  // The longer side becomes `side`; the other keeps the aspect, rounded.
  if (image.width >= image.height) {
    out.width = side;
    out.height = std::max(1, static_cast<int>((static_cast<long long>(image.height) * side + image.width / 2) / image.width));
  } else {
    out.height = side;
    out.width = std::max(1, static_cast<int>((static_cast<long long>(image.width) * side + image.height / 2) / image.height));
  }
  out.rgba.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
  // Each new pixel averages the source pixels whose start falls in its
  // span; colours weighted by alpha, so transparent pixels lend no colour.
  for (int y = 0; y < out.height; ++y) {
    const int y0 = static_cast<int>(static_cast<long long>(y) * image.height / out.height);
    const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * image.height / out.height));
    for (int x = 0; x < out.width; ++x) {
      const int x0 = static_cast<int>(static_cast<long long>(x) * image.width / out.width);
      const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(x + 1) * image.width / out.width));
      std::uint64_t r = 0, g = 0, b = 0, a = 0;
      for (int sy = y0; sy < y1; ++sy) {
        const std::uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(sy) * image.width + x0) * 4;
        for (int sx = x0; sx < x1; ++sx, p += 4) {
          r += std::uint64_t{p[0]} * p[3];
          g += std::uint64_t{p[1]} * p[3];
          b += std::uint64_t{p[2]} * p[3];
          a += p[3];
        }
      }
      const std::uint64_t n = static_cast<std::uint64_t>(y1 - y0) * static_cast<std::uint64_t>(x1 - x0);
      std::uint8_t* q = out.rgba.data() + (static_cast<std::size_t>(y) * out.width + x) * 4;
      if (a == 0) {
        q[0] = q[1] = q[2] = q[3] = 0;
        continue;
      }
      q[0] = static_cast<std::uint8_t>((r + a / 2) / a);
      q[1] = static_cast<std::uint8_t>((g + a / 2) / a);
      q[2] = static_cast<std::uint8_t>((b + a / 2) / a);
      q[3] = static_cast<std::uint8_t>((a + n / 2) / n);
    }
  }
  return out;
}

std::optional<LogoImage> decode_logo_fitted(std::span<const std::uint8_t> bytes, int side) {
  auto image = decode_logo(bytes);
  if (!image) return std::nullopt;
  return fit_logo(*image, side);
}

}  // namespace veld
