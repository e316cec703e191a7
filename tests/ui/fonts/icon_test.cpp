// The embedded window icon: the committed icon.png, byte for byte, and a
// picture the program's PNG decoder reads as a 256 x 256 tile with transparent
// corners.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "embedded_icon.h"

namespace {

TEST(WindowIcon, IsTheCommittedPngByteForByte) {
  std::ifstream in(VELD_SOURCE_DIR "/resources/icon.png", std::ios::binary);
  ASSERT_TRUE(in);
  // istreambuf_iterator yields raw bytes; istream_iterator would skip those that look like white
  // space.
  const std::vector<unsigned char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto embedded = veld::resources::window_icon_png();
  ASSERT_FALSE(embedded.empty());
  // Given both ends of both ranges, std::equal also returns false when the lengths differ.
  EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), file.begin(), file.end()));
}

TEST(WindowIcon, DecodesToATileWithTransparentCorners) {
  const auto png = veld::resources::window_icon_png();
  int width = 0;
  int height = 0;
  int channels = 0;
  // The final 4 asks for RGBA output, while channels still reports what the file holds, so the
  // check for 4 below proves that the PNG itself has alpha.
  std::unique_ptr<unsigned char, decltype(&stbi_image_free)> pixels(
      stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 4),
      &stbi_image_free);
  ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
  EXPECT_EQ(width, 256);
  EXPECT_EQ(height, 256);
  EXPECT_EQ(channels, 4);
  auto alpha = [&](int x, int y) { return pixels.get()[(y * width + x) * 4 + 3]; };
  for (auto [x, y] : {std::pair{0, 0}, {255, 0}, {0, 255}, {255, 255}}) EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  EXPECT_EQ(alpha(128, 128), 255);
  // Byte (20 * 256 + 128) * 4 + 3 = 20995. Opaque this near the top edge, the tile is cut away at
  // its corners, not all round.
  EXPECT_EQ(alpha(128, 20), 255);
}

}  // namespace
