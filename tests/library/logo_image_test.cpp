// Decoding logos and fitting them to the size they are drawn at: the
// formats lists use, and the damaged, huge or foreign files that must end in
// the placeholder.
#include "services/logo_image.h"

#include <gtest/gtest.h>

#include "solid_images.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace veld {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes png(int width, int height, std::uint32_t rgba = 0x2040E0FF) { return testing::solid_png(width, height, rgba); }
Bytes bmp(int width, int height, std::uint32_t rgba) { return testing::solid_bmp(width, height, rgba); }
Bytes jpeg(int width, int height, std::uint32_t rgba) { return testing::solid_jpeg(width, height, rgba); }

// A 1 × 1 GIF of two frames: red, then black.
Bytes two_frame_gif() {
  const std::string header("GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\x00\x00\x00\x00\x00", 19);
  const std::string frame_red("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00", 15);
  const std::string frame_black("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4C\x01\x00", 15);
  const std::string all = header + frame_red + frame_black + ";";
  return Bytes(all.begin(), all.end());
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes fixture(const std::string& name) {
  std::ifstream in(std::string(VELD_FIXTURES_DIR) + "/logos/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(LogoImage, TheFormatsListsUse) {
  struct Case {
    const char* what;
    Bytes bytes;
    int width, height;
    std::uint32_t first_pixel;
  } cases[] = {
      {"PNG", png(3, 2, 0x2040E080), 3, 2, 0x2040E080},
      {"BMP", bmp(2, 3, 0x10C02080), 2, 3, 0x10C02080},
      {"GIF, its first frame", two_frame_gif(), 1, 1, 0xFF0000FF},
  };
  for (const Case& c : cases) {
    const auto image = decode_logo(c.bytes);
    ASSERT_TRUE(image) << c.what;
    EXPECT_EQ(image->width, c.width) << c.what;
    EXPECT_EQ(image->height, c.height) << c.what;
    ASSERT_EQ(image->rgba.size(), static_cast<std::size_t>(c.width * c.height * 4)) << c.what;
    const std::uint32_t pixel = std::uint32_t{image->rgba[0]} << 24 | std::uint32_t{image->rgba[1]} << 16 |
                                std::uint32_t{image->rgba[2]} << 8 | image->rgba[3];
    EXPECT_EQ(pixel, c.first_pixel) << c.what;
  }
  // JPEG is lossy: near the colour, opaque.
  const auto photo = decode_logo(jpeg(16, 8, 0xC08040FF));
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->width, 16);
  EXPECT_NEAR(photo->rgba[0], 0xC0, 8);
  EXPECT_NEAR(photo->rgba[1], 0x80, 8);
  EXPECT_EQ(photo->rgba[3], 0xFF);
}

TEST(LogoImage, WhatEndsInThePlaceholder) {
  const Bytes good = png(8, 8);
  Bytes damaged = good;
  for (std::size_t i = 40; i < damaged.size(); ++i) damaged[i] ^= 0x5A;
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"nothing", {}},
      {"an SVG", text("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>")},
      {"an error page", text("<html><body>erro 404</body></html>")},
      {"a PNG cut short", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
      {"a damaged PNG", damaged},
      {"wider than the limit", png(max_logo_side + 1, 1)},
      {"taller than the limit", png(1, max_logo_side + 1)},
      {"a WebP", text("RIFF\x10\x00\x00\x00WEBPVP8 ")},
      // Found by fuzzing: a Huffman table of more than 256 codes, which the
      // decoder would write past its table for.
      {"a JPEG with an oversized Huffman table", fixture("jpeg_huffman_overflow.jpg")},
      {"the same after fill bytes", fixture("jpeg_huffman_overflow_fill.jpg")},
      // Also found by fuzzing: a chunk that claims a gigabyte, for which the
      // decoder would reserve two before reading it.
      {"a PNG chunk longer than the file", fixture("png_chunk_claims_a_gigabyte.png")},
  };
  for (const Case& c : cases) EXPECT_FALSE(decode_logo(c.bytes)) << c.what;
  EXPECT_TRUE(decode_logo(png(max_logo_side, 1))) << "the limit itself is fine";
}

TEST(LogoImage, FittingKeepsTheAspect) {
  struct Case {
    int width, height, side, want_width, want_height;
  } cases[] = {
      {64, 32, 16, 16, 8}, {32, 64, 16, 8, 16}, {100, 100, 48, 48, 48}, {4000, 3, 40, 40, 1},
      {10, 5, 48, 10, 5},  // already fits: never enlarged
      {33, 20, 32, 32, 19},
  };
  for (const Case& c : cases) {
    const auto fitted = decode_logo_fitted(png(c.width, c.height, 0x336699FF), c.side);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->width, c.want_width) << c.width << "x" << c.height;
    EXPECT_EQ(fitted->height, c.want_height) << c.width << "x" << c.height;
    ASSERT_EQ(fitted->rgba.size(), static_cast<std::size_t>(c.want_width * c.want_height * 4));
    for (std::size_t i = 0; i < fitted->rgba.size(); i += 4)
      ASSERT_EQ((std::vector<int>{fitted->rgba[i], fitted->rgba[i + 1], fitted->rgba[i + 2], fitted->rgba[i + 3]}),
                (std::vector<int>{0x33, 0x66, 0x99, 0xFF}));
  }
  // Half transparent, half opaque red: the average is red at half alpha,
  // with no darkening from the transparent pixels' colour.
  LogoImage half{2, 1, {0, 0, 0, 0, 255, 0, 0, 255}};
  const LogoImage one = fit_logo(half, 1);
  EXPECT_EQ(one.rgba, (std::vector<std::uint8_t>{255, 0, 0, 128}));
}

}  // namespace
}  // namespace veld
