// Font atlas construction. Text and symbol fonts go through ImGui's FreeType
// builder. Colour emoji are rasterised here with FreeType, because the builder
// cannot scale a bitmap-only emoji font (it draws blanks): each emoji is scaled
// to every text size and added as a custom glyph rectangle, whose pixels are
// written into the RGBA32 texture once the atlas is built.
#include "ui/fonts.h"

#include "platform/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>

#include "imgui_freetype.h"

namespace veld::ui {
namespace {

namespace fs = std::filesystem;

// Symbols of the program's own labels; a symbol new to a label belongs here,
// or it is drawn in black and white (or not at all) instead of in colour.
constexpr char32_t label_symbols[] = {
    U'•', U'⏭', U'⏮', U'⏳', U'▶', U'●', U'⚠', U'⚡', U'⛶', U'✏', U'✕', U'❌', U'➕', U'⟳',
    U'🌐', U'🌟', U'🍿', U'🎬', U'💾', U'📁', U'📂', U'📅', U'📌', U'📺', U'🔄',
    U'🔇', U'🔊', U'🔍', U'🕒', U'🗑', U'🗗',
};

// Emoji often seen in channel names, group titles and programme titles.
constexpr char32_t common_emoji[] = {
    U'⭐', U'⚽', U'❤', U'✅', U'✨', U'🔴', U'🔵', U'🎥', U'🎞', U'🎵', U'🎶', U'🎤',
    U'🎧', U'🎮', U'🎭', U'🎉', U'🏆', U'🏀', U'🏈', U'🏎', U'📡', U'📻', U'📰',
    U'🔥', U'🔞', U'🆕', U'🆓', U'🌍',
};

// Latin, punctuation and the symbols that turn up in playlist and guide text.
// Symbol blocks are cut to their common part and the emoji planes are left
// out: every glyph here is baked at every size, and whole blocks would make
// the atlas several times larger and slower to build.
constexpr std::pair<char32_t, char32_t> glyph_blocks[] = {
    {0x0020, 0x017F},  // Basic Latin, Latin-1, Latin Extended-A
    {0x0192, 0x0192},  // ƒ
    {0x0218, 0x021B},  // Ș ș Ț ț
    {0x0370, 0x03FF},  // Greek
    {0x0400, 0x045F},  // Cyrillic
    {0x0490, 0x0491},  // Ґ ґ
    {0x1EA0, 0x1EF9},  // Vietnamese
    {0x2000, 0x206F},  // General Punctuation
    {0x20A0, 0x20C0},  // Currency Symbols
    {0x2103, 0x2103},  // ℃
    {0x2116, 0x2117},  // № ℗
    {0x2122, 0x2122},  // ™
    {0x2190, 0x21BB},  // Arrows
    {0x21C4, 0x21CC},
    {0x231A, 0x231B},  // watch, hourglass
    {0x23E9, 0x23FA},  // media controls
    {0x2460, 0x24FF},  // Enclosed Alphanumerics: ① Ⓖ, as channel marks
    {0x2500, 0x2503},  // box-drawing lines, as separators in group names
    {0x2550, 0x256C},
    {0x25A0, 0x25FF},  // Geometric Shapes
    {0x2600, 0x2615},  // Miscellaneous Symbols: weather, stars, telephone
    {0x261A, 0x2623},  // hands, skull, signs
    {0x2638, 0x2642},  // smileys, gender
    {0x2660, 0x266F},  // card suits, music
    {0x267B, 0x267F},
    {0x26A0, 0x26A1},  // warning, high voltage
    {0x26AA, 0x26AB},
    {0x26BD, 0x26BE},  // balls
    {0x26C4, 0x26C5},
    {0x26D4, 0x26D4},
    {0x26F0, 0x26FD},
    {0x2700, 0x2718},  // Dingbats: scissors, mail, pencils, check marks, crosses
    {0x271D, 0x271D},
    {0x2721, 0x2721},
    {0x2728, 0x2728},
    {0x2733, 0x2734},
    {0x2744, 0x2744},
    {0x2747, 0x2747},
    {0x274C, 0x274E},
    {0x2753, 0x2757},
    {0x2763, 0x2764},
    {0x2795, 0x2797},
    {0x27A1, 0x27A1},
    {0x27B0, 0x27B0},
    {0x27BF, 0x27BF},
    {0x27F0, 0x27FF},  // Supplemental Arrows-A
    {0x2B05, 0x2B0D},  // Miscellaneous Symbols and Arrows: arrows, squares, stars
    {0x2B1B, 0x2B1C},
    {0x2B24, 0x2B24},
    {0x2B50, 0x2B55},
};

// Drawn as nothing: joiners and presentation selectors around emoji, which no
// font here draws sensibly on its own.
constexpr char32_t invisible_marks[] = {0x200D, 0xFE0E, 0xFE0F};

// Ratio of em to line height when the built-in font stands in for a text font.
constexpr float fallback_em_per_pixel = 0.8f;

// Light hinting keeps text crisp without distorting letter shapes. Symbols are
// left unhinted: it makes no visible difference to them and saves build time.
constexpr unsigned text_font_flags = ImGuiFreeTypeBuilderFlags_LightHinting;
constexpr unsigned symbol_font_flags = ImGuiFreeTypeBuilderFlags_NoHinting;

struct FtLibraryDeleter {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
using FtLibrary = std::unique_ptr<std::remove_pointer_t<FT_Library>, FtLibraryDeleter>;

struct FtFaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FtFace = std::unique_ptr<std::remove_pointer_t<FT_Face>, FtFaceDeleter>;

std::optional<std::vector<unsigned char>> read_file(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  const auto size = fs::file_size(path, error);
  if (error || size == 0 || size > static_cast<std::uintmax_t>(std::numeric_limits<int>::max())) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> data(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()))) return std::nullopt;
  return data;
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::equivalent(a, b, error);
}

// A font file read whole, checked the way ImGui's builder will open it.
struct LoadedFont {
  fs::path path;
  std::vector<unsigned char> data;  // declared before face: the face reads from it
  FtFace face;

  bool has(char32_t codepoint) const { return FT_Get_Char_Index(face.get(), codepoint) != 0; }
};

std::optional<LoadedFont> load_font(FT_Library library, const fs::path& path) {
  auto data = read_file(path);
  if (!data) return std::nullopt;
  LoadedFont font{path, std::move(*data), nullptr};
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, font.data.data(), static_cast<FT_Long>(font.data.size()), 0, &face) != 0)
    return std::nullopt;
  font.face.reset(face);
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 || !FT_IS_SCALABLE(face)) return std::nullopt;
  return font;
}

// A colour glyph ready for the atlas, in atlas pixels: straight-alpha RGBA.
struct ColourGlyph {
  int width = 0;
  int height = 0;
  int left = 0;  // pen position to the left edge
  int top = 0;   // baseline up to the top edge
  float advance = 0.0f;
  std::vector<ImU32> pixels;
};

// A colour bitmap as FreeType delivers it (premultiplied BGRA), kept as its
// summed-area table: any box of it then averages in constant time, exactly,
// fractional edges included, however far it is scaled down.
class SourceBitmap {
 public:
  SourceBitmap(int width, int height) : width_(width), height_(height), sums_(index(width, height) + 4, 0.0) {}

  int width() const { return width_; }
  int height() const { return height_; }
  float left = 0.0f;
  float top = 0.0f;
  float advance = 0.0f;

  // Fills the table from rows of premultiplied BGRA, 0..255 per channel.
  void set_pixel(int x, int y, const float bgra[4]) {
    for (int c = 0; c < 4; ++c) sums_[index(x + 1, y + 1) + c] = bgra[c];
  }
  void finish() {
    for (int y = 1; y <= height_; ++y)
      for (int x = 1; x <= width_; ++x)
        for (int c = 0; c < 4; ++c)
          sums_[index(x, y) + c] +=
              sums_[index(x - 1, y) + c] + sums_[index(x, y - 1) + c] - sums_[index(x - 1, y - 1) + c];
  }

  // The mean of the box [x0, x1) × [y0, y1), in source pixels.
  void average(double x0, double y0, double x1, double y1, float out[4]) const {
    double a[4], b[4], c[4], d[4];
    integral(x1, y1, a);
    integral(x0, y1, b);
    integral(x1, y0, c);
    integral(x0, y0, d);
    const double area = (x1 - x0) * (y1 - y0);
    for (int k = 0; k < 4; ++k) out[k] = static_cast<float>((a[k] - b[k] - c[k] + d[k]) / area);
  }

 private:
  std::size_t index(int x, int y) const { return (static_cast<std::size_t>(y) * (width_ + 1) + x) * 4; }

  // The sum over [0, x) × [0, y). The table is exact at whole coordinates and
  // bilinear in between, since every pixel is a constant.
  void integral(double x, double y, double out[4]) const {
    x = std::clamp(x, 0.0, static_cast<double>(width_));
    y = std::clamp(y, 0.0, static_cast<double>(height_));
    const int x0 = std::min(static_cast<int>(x), width_ - 1);
    const int y0 = std::min(static_cast<int>(y), height_ - 1);
    const double fx = x - x0;
    const double fy = y - y0;
    for (int c = 0; c < 4; ++c) {
      const double s00 = sums_[index(x0, y0) + c];
      const double s10 = sums_[index(x0 + 1, y0) + c];
      const double s01 = sums_[index(x0, y0 + 1) + c];
      const double s11 = sums_[index(x0 + 1, y0 + 1) + c];
      out[c] = s00 + fx * (s10 - s00) + fy * (s01 - s00) + fx * fy * (s11 - s10 - s01 + s00);
    }
  }

  int width_;
  int height_;
  std::vector<double> sums_;  // (width + 1) × (height + 1) × 4
};

// The colour emoji font. From a bitmap-strike font each emoji is loaded once at
// the largest strike and scaled down to every size; a scalable colour font is
// rendered at every size directly.
class EmojiFont {
 public:
  static std::optional<EmojiFont> open(FT_Library library, const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.string().c_str(), 0, &face) != 0) return std::nullopt;
    EmojiFont font;
    font.face_.reset(face);
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 || !FT_HAS_COLOR(face)) return std::nullopt;
    if (!FT_IS_SCALABLE(face)) {
      if (face->num_fixed_sizes <= 0) return std::nullopt;
      int largest = 0;
      for (int i = 1; i < face->num_fixed_sizes; ++i)
        if (face->available_sizes[i].y_ppem > face->available_sizes[largest].y_ppem) largest = i;
      if (FT_Select_Size(face, largest) != 0) return std::nullopt;
      font.strike_ppem_ = static_cast<float>(face->available_sizes[largest].y_ppem) / 64.0f;
      if (font.strike_ppem_ <= 0.0f) return std::nullopt;
    }
    return font;
  }

  bool has(char32_t codepoint) const { return FT_Get_Char_Index(face_.get(), codepoint) != 0; }

  // The emoji drawn at each of the em sizes, in that order; an entry is empty
  // where it cannot be drawn.
  std::vector<std::optional<ColourGlyph>> render(char32_t codepoint, const std::vector<float>& em_pixels) {
    std::vector<std::optional<ColourGlyph>> glyphs;
    if (strike_ppem_ > 0.0f) {
      const auto source = load(codepoint);
      for (float em : em_pixels)
        glyphs.push_back(source ? std::optional(scaled(*source, em / strike_ppem_)) : std::nullopt);
      return glyphs;
    }
    for (float em : em_pixels) {
      std::optional<SourceBitmap> source;
      if (FT_Set_Char_Size(face_.get(), 0, static_cast<FT_F26Dot6>(std::lround(em * 64.0f)), 72, 72) == 0)
        source = load(codepoint);
      glyphs.push_back(source ? std::optional(scaled(*source, 1.0f)) : std::nullopt);
    }
    return glyphs;
  }

 private:
  EmojiFont() = default;

  static ColourGlyph scaled(const SourceBitmap& source, float scale) {
    ColourGlyph glyph;
    glyph.width = std::max(1, static_cast<int>(std::lround(source.width() * scale)));
    glyph.height = std::max(1, static_cast<int>(std::lround(source.height() * scale)));
    glyph.left = static_cast<int>(std::lround(source.left * scale));
    glyph.top = static_cast<int>(std::lround(source.top * scale));
    glyph.advance = std::round(source.advance * scale);
    glyph.pixels.resize(static_cast<std::size_t>(glyph.width) * glyph.height);
    const double step_x = static_cast<double>(source.width()) / glyph.width;
    const double step_y = static_cast<double>(source.height()) / glyph.height;
    for (int y = 0; y < glyph.height; ++y)
      for (int x = 0; x < glyph.width; ++x) {
        float p[4];
        source.average(x * step_x, y * step_y, (x + 1) * step_x, (y + 1) * step_y, p);
        const float alpha = std::clamp(p[3], 0.0f, 255.0f);
        ImU32& out = glyph.pixels[static_cast<std::size_t>(y) * glyph.width + x];
        if (alpha < 0.5f) {
          out = 0;
          continue;
        }
        auto straight = [alpha](float premultiplied) {
          return static_cast<ImU32>(std::lround(std::clamp(premultiplied * 255.0f / alpha, 0.0f, 255.0f)));
        };
        out = IM_COL32(straight(p[2]), straight(p[1]), straight(p[0]), static_cast<ImU32>(std::lround(alpha)));
      }
    return glyph;
  }

  std::optional<SourceBitmap> load(char32_t codepoint) {
    FT_Face face = face_.get();
    const FT_UInt index = FT_Get_Char_Index(face, codepoint);
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_COLOR) != 0) return std::nullopt;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return std::nullopt;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.width == 0 || bitmap.rows == 0) return std::nullopt;

    SourceBitmap source(static_cast<int>(bitmap.width), static_cast<int>(bitmap.rows));
    source.left = static_cast<float>(slot->bitmap_left);
    source.top = static_cast<float>(slot->bitmap_top);
    source.advance = static_cast<float>(slot->advance.x) / 64.0f;
    for (int y = 0; y < source.height(); ++y) {
      const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
      for (int x = 0; x < source.width(); ++x) {
        float pixel[4];
        if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA) {
          for (int c = 0; c < 4; ++c) pixel[c] = row[x * 4 + c];
        } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
          for (int c = 0; c < 4; ++c) pixel[c] = row[x];  // white, premultiplied
        } else {
          return std::nullopt;
        }
        source.set_pixel(x, y, pixel);
      }
    }
    source.finish();
    return source;
  }

  FtFace face_;
  float strike_ppem_ = 0.0f;  // > 0 for bitmap-strike fonts
};

// Pixel size to rasterise at and the ImFont::Scale that brings it back to points.
struct Bake {
  float pixels;
  float scale;
};

Bake bake_for(float points, float pixels_per_point) {
  const float raster = points * pixels_per_point;
  float pixels = std::round(raster);
  if (std::abs(raster - pixels) > 0.01f) {
    // The rasteriser truncates fractional pixel sizes (10.5 would be drawn at
    // 10). Twice the size keeps the glyph shapes true when that is whole;
    // otherwise the nearest whole size. The scale restores the exact size in
    // layout either way.
    const float twice = std::round(raster * 2.0f);
    if (std::abs(raster * 2.0f - twice) <= 0.01f) pixels = twice;
  }
  pixels = std::max(pixels, 1.0f);
  return {pixels, points / pixels};
}

std::vector<ImWchar> to_ranges(std::vector<char32_t> codepoints) {
  std::sort(codepoints.begin(), codepoints.end());
  codepoints.erase(std::unique(codepoints.begin(), codepoints.end()), codepoints.end());
  std::vector<ImWchar> ranges;
  for (std::size_t i = 0; i < codepoints.size();) {
    std::size_t j = i;
    while (j + 1 < codepoints.size() && codepoints[j + 1] == codepoints[j] + 1) ++j;
    ranges.push_back(static_cast<ImWchar>(codepoints[i]));
    ranges.push_back(static_cast<ImWchar>(codepoints[j]));
    i = j + 1;
  }
  ranges.push_back(0);
  return ranges;
}

struct PendingEmoji {
  int rect = 0;
  ImFont* font = nullptr;
  char32_t codepoint = 0;
  ColourGlyph glyph;
};

// What one build puts into the atlas; every pointer may be absent.
struct Plan {
  const LoadedFont* text = nullptr;
  const LoadedFont* bold = nullptr;  // only with `text`: its bold face
  std::vector<const LoadedFont*> symbols;
  EmojiFont* emoji = nullptr;
};

void set_name(ImFontConfig& config, const char* family, float points) {
  std::snprintf(config.Name, sizeof config.Name, "%s, %gpt", family, static_cast<double>(points));
}

// An ImGui-owned copy of the font data: the atlas frees what it is given.
void* atlas_copy(const LoadedFont& font) {
  void* copy = IM_ALLOC(font.data.size());
  std::memcpy(copy, font.data.data(), font.data.size());
  return copy;
}

// Adds every size to the atlas and builds it. Returns the emoji still to be
// copied into the texture, or nullopt when the builder failed.
std::optional<std::vector<PendingEmoji>> populate_and_build(ImFontAtlas& atlas, const Plan& plan,
                                                            float pixels_per_point) {
  atlas.Clear();

  std::vector<char32_t> wanted;
  for (const auto& [first, last] : glyph_blocks)
    for (char32_t c = first; c <= last; ++c) wanted.push_back(c);
  wanted.insert(wanted.end(), std::begin(label_symbols), std::end(label_symbols));
  wanted.insert(wanted.end(), std::begin(common_emoji), std::end(common_emoji));

  // Every font of the atlas in order: the text face at every size, then its
  // bold face at the sizes of strong text.
  struct Slot {
    float points;
    Bake bake;
    const LoadedFont* face;  // nullptr: the built-in font
  };
  std::vector<Slot> slots;
  for (float points : text_sizes) slots.push_back({points, bake_for(points, pixels_per_point), plan.text});
  if (plan.text != nullptr && plan.bold != nullptr)
    for (float points : bold_text_sizes) slots.push_back({points, bake_for(points, pixels_per_point), plan.bold});

  // Colour emoji stand in only where the text font has no glyph of its own,
  // and only when they can be drawn at every size; the others stay with the
  // symbol fonts.
  struct Colour {
    char32_t codepoint;
    std::vector<std::optional<ColourGlyph>> glyphs;  // one per slot
  };
  std::vector<Colour> colour;
  if (plan.emoji != nullptr) {
    const auto em_per_pixel = [](const LoadedFont* font) {
      if (font == nullptr) return fallback_em_per_pixel;
      const FT_Face face = font->face.get();
      return static_cast<float>(face->units_per_EM) / static_cast<float>(face->ascender - face->descender);
    };
    std::vector<float> em_pixels;
    for (const Slot& slot : slots) em_pixels.push_back(slot.bake.pixels * em_per_pixel(slot.face));
    auto consider = [&](char32_t c) {
      const bool text_has = plan.text != nullptr ? plan.text->has(c) : c <= 0xFF;
      if (text_has || !plan.emoji->has(c)) return;
      auto glyphs = plan.emoji->render(c, em_pixels);
      if (std::all_of(glyphs.begin(), glyphs.end(), [](const auto& g) { return g.has_value(); }))
        colour.push_back({c, std::move(glyphs)});
    };
    for (char32_t c : label_symbols) consider(c);
    for (char32_t c : common_emoji) consider(c);
  }
  std::vector<char32_t> mono = wanted;
  std::erase_if(mono, [&](char32_t c) {
    return std::any_of(colour.begin(), colour.end(), [c](const Colour& e) { return e.codepoint == c; });
  });

  // The atlas points to the ranges until release_font_data.
  const std::vector<ImWchar> text_ranges = to_ranges(wanted);
  const std::vector<ImWchar> symbol_ranges = to_ranges(std::move(mono));

  std::vector<ImFont*> fonts;
  for (const Slot& slot : slots) {
    ImFontConfig config;
    config.FontBuilderFlags = text_font_flags;
    config.SizePixels = slot.bake.pixels;
    ImFont* font = nullptr;
    if (slot.face != nullptr) {
      config.FontData = atlas_copy(*slot.face);
      config.FontDataSize = static_cast<int>(slot.face->data.size());
      config.GlyphRanges = text_ranges.data();
      set_name(config, slot.face->path.stem().string().c_str(), slot.points);
      font = atlas.AddFont(&config);
    } else {
      set_name(config, "built-in", slot.points);
      font = atlas.AddFontDefault(&config);
    }
    font->Scale = slot.bake.scale;
    fonts.push_back(font);

    for (const LoadedFont* symbols : plan.symbols) {
      ImFontConfig merge;
      merge.FontBuilderFlags = symbol_font_flags;
      merge.MergeMode = true;
      merge.SizePixels = slot.bake.pixels;
      merge.FontData = atlas_copy(*symbols);
      merge.FontDataSize = static_cast<int>(symbols->data.size());
      merge.GlyphRanges = symbol_ranges.data();
      set_name(merge, symbols->path.stem().string().c_str(), slot.points);
      atlas.AddFont(&merge);
    }
  }

  std::vector<PendingEmoji> pending;
  for (Colour& emoji : colour) {
    for (std::size_t i = 0; i < fonts.size(); ++i) {
      if (slots[i].face != plan.text && slots[i].face->has(emoji.codepoint)) continue;  // the bold face's own
      ColourGlyph& glyph = *emoji.glyphs[i];
      // One transparent pixel around the emoji keeps its neighbours in the
      // atlas from bleeding in through texture filtering.
      const int rect = atlas.AddCustomRectFontGlyph(fonts[i], static_cast<ImWchar>(emoji.codepoint), glyph.width + 2,
                                                    glyph.height + 2, glyph.advance,
                                                    ImVec2(static_cast<float>(glyph.left - 1), 0.0f));
      pending.push_back({rect, fonts[i], emoji.codepoint, std::move(glyph)});
    }
  }

  if (!atlas.Build()) return std::nullopt;
  return pending;
}

void finish(ImFontAtlas& atlas, const std::vector<PendingEmoji>& pending) {
  unsigned char* pixels = nullptr;
  int tex_width = 0;
  int tex_height = 0;
  atlas.GetTexDataAsRGBA32(&pixels, &tex_width, &tex_height);
  auto* texture = reinterpret_cast<ImU32*>(pixels);

  for (const PendingEmoji& emoji : pending) {
    const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(emoji.rect);
    if (!rect->IsPacked()) continue;
    for (int y = 0; y < emoji.glyph.height; ++y) {
      ImU32* row = texture + static_cast<std::size_t>(rect->Y + 1 + y) * tex_width + rect->X + 1;
      std::copy_n(emoji.glyph.pixels.begin() + static_cast<std::ptrdiff_t>(y) * emoji.glyph.width, emoji.glyph.width,
                  row);
    }
    // The glyph is ours (added after the font's own), so editing it in place is
    // safe. Custom glyphs are placed from the line top; the font's ascent is
    // known only now, so the emoji is set on the baseline here.
    auto* glyph = const_cast<ImFontGlyph*>(emoji.font->FindGlyphNoFallback(static_cast<ImWchar>(emoji.codepoint)));
    if (glyph == nullptr) continue;
    glyph->Colored = 1;
    glyph->Y0 = std::round(emoji.font->Ascent) - static_cast<float>(emoji.glyph.top) - 1.0f;
    glyph->Y1 = glyph->Y0 + rect->Height;
  }
  atlas.TexPixelsUseColors = atlas.TexPixelsUseColors || !pending.empty();

  for (ImFont* font : atlas.Fonts) {
    for (char32_t mark : invisible_marks) {
      const ImVec2 uv = atlas.TexUvWhitePixel;
      font->AddGlyph(nullptr, static_cast<ImWchar>(mark), 0, 0, 0, 0, uv.x, uv.y, uv.x, uv.y, 0.0f);
    }
    font->BuildLookupTable();
  }
}

// The atlas holds a copy of every font file per size, megabytes each, needed
// only while building. They go; the configs (names, sizes) and the custom
// rectangles (emoji, software mouse cursors) stay valid.
void release_font_data(ImFontAtlas& atlas) {
  for (ImFontConfig& config : atlas.ConfigData) {
    if (config.FontDataOwnedByAtlas) IM_FREE(config.FontData);
    config.FontData = nullptr;
    config.FontDataSize = 0;
    config.FontDataOwnedByAtlas = false;
    config.GlyphRanges = nullptr;  // pointed into the build's own storage
  }
}

// The text face's fonts come first in the atlas, one per text size; the bold
// face's follow.
std::span<ImFont* const> text_fonts(const ImFontAtlas& atlas) {
  const auto count = std::min(static_cast<std::size_t>(atlas.Fonts.Size), text_sizes.size());
  return {atlas.Fonts.Data, count};
}

std::span<ImFont* const> bold_fonts(const ImFontAtlas& atlas) {
  const std::size_t text = text_fonts(atlas).size();
  return {atlas.Fonts.Data + text, static_cast<std::size_t>(atlas.Fonts.Size) - text};
}

ImFont* nearest_font(const ImFontAtlas& atlas, float size) {
  ImFont* best = nullptr;
  float best_distance = std::numeric_limits<float>::infinity();
  for (ImFont* font : text_fonts(atlas)) {
    const float distance = std::abs(font->FontSize * font->Scale - size);
    if (distance < best_distance) {
      best = font;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace

FontSources default_font_sources() {
  platform::SystemFontCandidates system = platform::system_font_candidates();
  return FontSources{std::move(system.text), std::move(system.colour_emoji), std::move(system.symbols),
                     std::move(system.bold_text)};
}

void build_fonts(ImGuiIO& io, const FontSources& sources, float pixels_per_point) {
  if (!(pixels_per_point > 0.0f) || !std::isfinite(pixels_per_point)) pixels_per_point = 1.0f;
  ImFontAtlas& atlas = *io.Fonts;

  FT_Library raw_library = nullptr;
  FtLibrary library;
  if (FT_Init_FreeType(&raw_library) == 0) library.reset(raw_library);

  std::optional<LoadedFont> text;
  std::optional<LoadedFont> bold;
  std::vector<LoadedFont> symbols;
  std::optional<EmojiFont> emoji;
  if (library) {
    for (std::size_t i = 0; i < sources.ui_font_candidates.size(); ++i) {
      if (!(text = load_font(library.get(), sources.ui_font_candidates[i]))) continue;
      if (i < sources.bold_font_candidates.size() && !sources.bold_font_candidates[i].empty())
        bold = load_font(library.get(), sources.bold_font_candidates[i]);
      break;
    }
    for (const fs::path& path : sources.symbol_font_candidates) {
      // The same file twice, or the text font again, would add nothing.
      auto known = [&](const fs::path& p) { return same_file(p, path); };
      if ((text && known(text->path)) ||
          std::any_of(symbols.begin(), symbols.end(), [&](const LoadedFont& f) { return known(f.path); }))
        continue;
      if (auto font = load_font(library.get(), path)) symbols.push_back(std::move(*font));
    }
    for (const fs::path& path : sources.color_emoji_candidates)
      if ((emoji = EmojiFont::open(library.get(), path))) break;
  }

  Plan plan;
  plan.text = text ? &*text : nullptr;
  plan.bold = bold ? &*bold : nullptr;
  for (const LoadedFont& font : symbols) plan.symbols.push_back(&font);
  plan.emoji = emoji ? &*emoji : nullptr;

  auto pending = populate_and_build(atlas, plan, pixels_per_point);
  if (!pending) pending = populate_and_build(atlas, Plan{}, pixels_per_point);
  if (pending) finish(atlas, *pending);

  release_font_data(atlas);
  io.FontDefault = nearest_font(atlas, body_text_size);
}

ImFont* font_for_size(float size) {
  if (ImGui::GetCurrentContext() == nullptr) return nullptr;
  return nearest_font(*ImGui::GetIO().Fonts, size);
}

ImFont* bold_font_for_size(float size) {
  if (ImGui::GetCurrentContext() == nullptr) return nullptr;
  for (ImFont* font : bold_fonts(*ImGui::GetIO().Fonts))
    if (std::abs(font->FontSize * font->Scale - size) < 0.01f) return font;
  return nullptr;
}

ImFont* strong_font_for_size(float size) {
  ImFont* bold = bold_font_for_size(size);
  return bold != nullptr ? bold : font_for_size(size);
}

}  // namespace veld::ui
