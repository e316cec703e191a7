// Image files of one colour, written in memory, for tests that decode or
// serve pictures.
#pragma once

#include <cstdint>
#include <vector>

namespace veld::testing {

using ImageBytes = std::vector<std::uint8_t>;

// `rgba` is 0xRRGGBBAA.
ImageBytes solid_png(int width, int height, std::uint32_t rgba);
ImageBytes solid_bmp(int width, int height, std::uint32_t rgba);
ImageBytes solid_jpeg(int width, int height, std::uint32_t rgba);

}  // namespace veld::testing
