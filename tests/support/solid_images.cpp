/*
 * Encodes single-colour pictures in memory. Each encoder builds a raw RGBA buffer with pixels()
 * and hands it to stb_image_write. The library passes the encoded bytes to append(), which
 * collects them in the returned vector.
 */
#include "solid_images.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <cstddef>

namespace veld::testing {
namespace {

// May be called several times for one image, so it adds to the end; `context` is the ImageBytes
// being filled.
void append(void* context, void* data, int size) {
  auto* out = static_cast<ImageBytes*>(context);
  out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
}

std::vector<std::uint8_t> pixels(int width, int height, std::uint32_t rgba) {
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  // Shifting keeps the order R, G, B, A on any byte order: 0x11223344 gives 11 22 33 44.
  for (int i = 0; i < width * height; ++i)
    for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(rgba >> shift));
  return out;
}

}  // namespace

ImageBytes solid_png(int width, int height, std::uint32_t rgba) {
  ImageBytes out;
  stbi_write_png_to_func(append, &out, width, height, 4, pixels(width, height, rgba).data(), width * 4);
  return out;
}

ImageBytes solid_bmp(int width, int height, std::uint32_t rgba) {
  ImageBytes out;
  stbi_write_bmp_to_func(append, &out, width, height, 4, pixels(width, height, rgba).data());
  return out;
}

// JPEG drops alpha and is lossy even at quality 95, so decoded colours may differ slightly.
ImageBytes solid_jpeg(int width, int height, std::uint32_t rgba) {
  ImageBytes out;
  stbi_write_jpg_to_func(append, &out, width, height, 4, pixels(width, height, rgba).data(), 95);
  return out;
}

}  // namespace veld::testing
