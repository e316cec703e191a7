/*
 * Draws a logo straight into the current window's draw list, or a coloured square with an initial
 * when no usable texture is at hand. The shelf is asked on each call and nothing is remembered
 * here, so a picture replaces its placeholder on the first draw after the shelf returns it. The
 * placeholder derives its colour from a hash of the name and takes its letter size from the baked
 * text sizes.
 */
#include "ui/logo_view.h"

#include "text/text.h"
#include "ui/fonts.h"
#include "ui/palette.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace veld::ui {
namespace {

constexpr float corner_share = 0.2f;  // of the side
constexpr float letter_share = 0.55f;

// The largest baked size not above `wanted`, else the smallest.
float letter_size(float wanted) {
  // The last match wins, so text_sizes must stay in ascending order. A side of 40 wants 22 points
  // and gets 18; a side of 16 wants 8.8 and falls back to 10.
  float best = text_sizes.front();
  for (const float size : text_sizes)
    if (size <= wanted) best = size;
  return best;
}

void draw_placeholder(ImDrawList& draw, ImVec2 min, float side, std::string_view name) {
  const ImVec2 max(min.x + side, min.y + side);
  draw.AddRectFilled(min, max, placeholder_colour(name), side * corner_share);
  const std::string letter = text::initial(name);
  if (letter.empty()) return;
  ImFont* font = font_for_size(letter_size(side * letter_share));
  const float size = font->FontSize;
  const ImVec2 extent = font->CalcTextSizeA(size, side, 0.0f, letter.data(), letter.data() + letter.size());
  draw.AddText(font, size, ImVec2(min.x + (side - extent.x) * 0.5f, min.y + (side - extent.y) * 0.5f), white,
               letter.data(), letter.data() + letter.size());
}

}  // namespace

ImU32 placeholder_colour(std::string_view name) {
  // FNV-1a: any stable spread of the bytes will do.
  std::uint32_t hash = 2166136261u;
  // The cast stops bytes above 127 from sign-extending, so the colour does not depend on whether
  // char is signed.
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  const float hue = static_cast<float>(hash % 360u) / 360.0f;
  float r = 0, g = 0, b = 0;
  ImGui::ColorConvertHSVtoRGB(hue, 0.5f, 0.58f, r, g, b);
  return ImGui::GetColorU32(ImVec4(r, g, b, 1.0f));
}

void draw_logo(ImVec2 min, float side, std::optional<std::string_view> url, std::string_view name, LogoShelf* shelf) {
  ImDrawList& draw = *ImGui::GetWindowDrawList();
  const std::optional<LogoTexture> texture = url && shelf ? shelf->find(*url) : std::nullopt;
  if (!texture || texture->width <= 0 || texture->height <= 0) {
    draw_placeholder(draw, min, side, name);
    return;
  }
  draw.AddRectFilled(min, ImVec2(min.x + side, min.y + side), logo_backdrop, side * corner_share);
  // The longer side fills the square: 200 by 100 in a side of 40 scales by 0.2 to 40 by 20, placed
  // 10 points down.
  const float scale = side / static_cast<float>(std::max(texture->width, texture->height));
  const float w = static_cast<float>(texture->width) * scale, h = static_cast<float>(texture->height) * scale;
  const ImVec2 at(min.x + (side - w) * 0.5f, min.y + (side - h) * 0.5f);
  // A texture name of the shell's, as the renderer takes it.
  draw.AddImage(reinterpret_cast<ImTextureID>(texture->id), at, ImVec2(at.x + w, at.y + h));
}

}  // namespace veld::ui
