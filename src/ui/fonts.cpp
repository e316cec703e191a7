// Font atlas construction. Text and symbol fonts go through ImGui's FreeType
// builder. Colour emoji are rasterised here with FreeType, because the builder
// cannot scale a bitmap-only emoji font (it draws blanks): each emoji is scaled
// to every text size and added as a custom glyph rectangle, whose pixels are
// written into the RGBA32 texture once the atlas is built.
#include "ui/fonts.h"

#include "platform/fonts.h"
#include "ui/glyph_chain.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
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
#include <unordered_map>
#include <unordered_set>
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
    U'🔇', U'🔊', U'🔍', U'🕒', U'🕘', U'🗑', U'🗗', U'⭐',
};

// Emoji often seen in channel names, group titles and programme titles.
constexpr char32_t common_emoji[] = {
    U'⚽', U'❤', U'✅', U'✨', U'🔴', U'🔵', U'🎥', U'🎞', U'🎵', U'🎶', U'🎤',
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

// A font file read whole, checked the way ImGui's builder will open it. A
// script face is opened from its file instead (`data` empty) and read whole
// only while an atlas is built from it: some are tens of megabytes.
struct LoadedFont {
  fs::path path;
  int index = 0;  // the face of a collection
  std::vector<unsigned char> data;  // declared before face: the face reads from it
  FtFace face;

  bool has(char32_t codepoint) const { return FT_Get_Char_Index(face.get(), codepoint) != 0; }
};

std::optional<LoadedFont> load_font(FT_Library library, const fs::path& path) {
  auto data = read_file(path);
  if (!data) return std::nullopt;
  LoadedFont font{path, 0, std::move(*data), nullptr};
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

  FT_Face face() const { return face_.get(); }

  // The emoji drawn at each of the em sizes, in that order; an entry is empty
  // where it cannot be drawn.
  std::vector<std::optional<ColourGlyph>> render(char32_t codepoint, const std::vector<float>& em_pixels) {
    return render_glyph(FT_Get_Char_Index(face_.get(), codepoint), em_pixels);
  }

  // The same for a glyph of the font by its index (a flag, a sequence joined
  // by the shaper).
  std::vector<std::optional<ColourGlyph>> render_glyph(FT_UInt index, const std::vector<float>& em_pixels) {
    std::vector<std::optional<ColourGlyph>> glyphs;
    if (strike_ppem_ > 0.0f) {
      const auto source = load(index);
      for (float em : em_pixels)
        glyphs.push_back(source ? std::optional(scaled(*source, em / strike_ppem_)) : std::nullopt);
      return glyphs;
    }
    for (float em : em_pixels) {
      std::optional<SourceBitmap> source;
      if (FT_Set_Char_Size(face_.get(), 0, static_cast<FT_F26Dot6>(std::lround(em * 64.0f)), 72, 72) == 0)
        source = load(index);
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

  std::optional<SourceBitmap> load(FT_UInt index) {
    FT_Face face = face_.get();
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

// The colour emoji font takes a character the text font lacks first when the
// character is drawn as an emoji by default; other characters it has only
// after every other face.
bool emoji_by_default(char32_t c) { return c >= 0x1F000 || (c >= 0x2300 && c <= 0x2BFF); }

// A glyph the chain draws by its index (shaped text), key of face and index.
using GlyphKey = std::uint64_t;
GlyphKey glyph_key(int face, unsigned glyph) { return (static_cast<GlyphKey>(face) << 32) | glyph; }
int key_face(GlyphKey key) { return static_cast<int>(key >> 32); }
unsigned key_glyph(GlyphKey key) { return static_cast<unsigned>(key & 0xFFFFFFFFu); }

// Private code points for placed glyphs: the Private Use Area of the basic
// plane, below the highest code point the fixed ranges hold, so that no
// font's lookup table grows for them.
constexpr char32_t first_private = 0xE000;
constexpr char32_t last_private = 0xF8FF;

// ImGui indexes a font's glyphs with 16 bits; wanted characters and shaped
// glyphs stop well before that.
constexpr std::size_t max_wanted_per_font = 40000;

}  // namespace

namespace glyph_chain {

// Every face the atlas uses, opened once per set of sources and shared by
// every atlas built from them.
struct Chain {
  FontSources sources;
  FtLibrary library;
  std::optional<LoadedFont> text;
  std::optional<LoadedFont> bold;
  std::vector<LoadedFont> scripts;  // streamed from their files
  std::optional<EmojiFont> emoji;
  std::vector<LoadedFont> symbols;
  mutable std::vector<std::optional<hb_font_t*>> shapers;  // per face, made when first asked

  Chain() = default;
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;
  ~Chain() {
    for (const auto& font : shapers)
      if (font && *font) hb_font_destroy(*font);
  }

  int emoji_face() const { return 1 + static_cast<int>(scripts.size()); }
  int size() const { return emoji_face() + 1 + static_cast<int>(symbols.size()); }

  // The face at `face` as FreeType opened it, with its file and index.
  struct Opened {
    FT_Face face = nullptr;
    const fs::path* path = nullptr;
    int index = 0;
  };
  Opened opened(int face) const {
    const auto of = [](const LoadedFont& f) { return Opened{f.face.get(), &f.path, f.index}; };
    if (face == 0) return text ? of(*text) : Opened{};
    if (face < emoji_face()) return of(scripts[static_cast<std::size_t>(face - 1)]);
    if (face == emoji_face()) return emoji ? Opened{emoji->face(), &emoji_path, 0} : Opened{};
    const auto symbol = static_cast<std::size_t>(face - emoji_face() - 1);
    return symbol < symbols.size() ? of(symbols[symbol]) : Opened{};
  }

  bool has(int face, char32_t c) const {
    const Opened o = opened(face);
    return o.face != nullptr && FT_Get_Char_Index(o.face, c) != 0;
  }

  fs::path emoji_path;
};

}  // namespace glyph_chain

namespace {

using glyph_chain::Chain;

bool same_sources(const FontSources& a, const FontSources& b) {
  const auto same_faces = [](const auto& x, const auto& y) {
    return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                      [](const auto& f, const auto& g) { return f.file == g.file && f.index == g.index; });
  };
  return a.ui_font_candidates == b.ui_font_candidates && a.color_emoji_candidates == b.color_emoji_candidates &&
         a.symbol_font_candidates == b.symbol_font_candidates && a.bold_font_candidates == b.bold_font_candidates &&
         same_faces(a.script_faces, b.script_faces);
}

std::shared_ptr<const Chain> open_chain(const FontSources& sources) {
  auto chain = std::make_shared<Chain>();
  chain->sources = sources;
  FT_Library raw_library = nullptr;
  if (FT_Init_FreeType(&raw_library) != 0) return chain;
  chain->library.reset(raw_library);
  FT_Library library = raw_library;

  for (std::size_t i = 0; i < sources.ui_font_candidates.size(); ++i) {
    if (!(chain->text = load_font(library, sources.ui_font_candidates[i]))) continue;
    if (i < sources.bold_font_candidates.size() && !sources.bold_font_candidates[i].empty())
      chain->bold = load_font(library, sources.bold_font_candidates[i]);
    break;
  }
  const auto known = [&](const fs::path& path) {
    const auto same = [&](const LoadedFont& f) { return same_file(f.path, path); };
    return (chain->text && same(*chain->text)) || std::any_of(chain->symbols.begin(), chain->symbols.end(), same) ||
           std::any_of(chain->scripts.begin(), chain->scripts.end(), same);
  };
  for (const fs::path& path : sources.symbol_font_candidates) {
    // The same file twice, or the text font again, would add nothing.
    if (known(path)) continue;
    if (auto font = load_font(library, path)) chain->symbols.push_back(std::move(*font));
  }
  for (const FontSources::Face& candidate : sources.script_faces) {
    std::error_code error;
    if (!fs::is_regular_file(candidate.file, error) || known(candidate.file)) continue;
    FT_Face face = nullptr;
    if (FT_New_Face(library, candidate.file.string().c_str(), candidate.index, &face) != 0) continue;
    LoadedFont font{candidate.file, candidate.index, {}, FtFace(face)};
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 || !FT_IS_SCALABLE(face)) continue;
    chain->scripts.push_back(std::move(font));
  }
  for (const fs::path& path : sources.color_emoji_candidates)
    if ((chain->emoji = EmojiFont::open(library, path))) {
      chain->emoji_path = path;
      break;
    }
  chain->shapers.resize(static_cast<std::size_t>(chain->size()));
  return chain;
}

// The chain of the sources asked for last; opening one costs file reads.
std::shared_ptr<const Chain> chain_for(const FontSources& sources) {
  static std::shared_ptr<const Chain> current;
  if (!current || !same_sources(current->sources, sources)) current = open_chain(sources);
  return current;
}

// Characters wanted by each source, and a count that changes with them.
struct Wanted {
  std::array<std::vector<text::CodepointCount>, static_cast<std::size_t>(GlyphSource::count)> by_source;
  std::uint64_t version = 0;
};

Wanted& wanted() {
  static Wanted w;
  return w;
}

// Every character of the fixed ranges, for a quick "already there". Never
// destroyed: a build job may still read it while the program exits.
const std::vector<bool>& fixed_set() {
  static const std::vector<bool>& set = *[] {
    auto* made = new std::vector<bool>(0x20000, false);
    std::vector<bool>& s = *made;
    for (const auto& [first, last] : glyph_blocks)
      for (char32_t c = first; c <= last; ++c) s[c] = true;
    for (char32_t c : label_symbols) s[c] = true;
    for (char32_t c : common_emoji) s[c] = true;
    for (char32_t c : invisible_marks) s[c] = true;
    return made;
  }();
  return set;
}

bool is_fixed(char32_t c) { return c < 0x80 || (c < fixed_set().size() && fixed_set()[c]); }

// A glyph of the chain as one font of the atlas draws it.
struct BakedGlyph {
  ImVec2 uv0, uv1;
  float width = 0.0f;   // the picture with its padding, pixels of the font's size
  float height = 0.0f;
  float left = 0.0f;    // pen position to the picture's left edge
  float top = 0.0f;     // baseline up to the picture's top edge
  float pixels_per_unit = 0.0f;
  bool colour = false;
  bool empty = true;    // nothing to draw (a space, a joiner)
};

struct PlacedKey {
  GlyphKey glyph;
  int x_offset, y_offset, advance;
  bool operator==(const PlacedKey&) const = default;
};
struct PlacedKeyHash {
  std::size_t operator()(const PlacedKey& k) const {
    std::size_t h = std::hash<GlyphKey>()(k.glyph);
    for (int v : {k.x_offset, k.y_offset, k.advance}) h = h * 1000003u ^ std::hash<int>()(v);
    return h;
  }
};

// What build_fonts made of one atlas, and what the shaper added since.
struct AtlasRecord {
  std::shared_ptr<const Chain> chain;
  float pixels_per_point = 1.0f;
  std::uint64_t generation = 0;
  std::unordered_set<char32_t> considered;          // wanted characters the build looked at
  std::unordered_set<GlyphKey> considered_glyphs;   // chain glyphs it looked at
  std::unordered_set<GlyphKey> asked_glyphs;        // chain glyphs the shaper asked for, kept over builds
  std::unordered_map<GlyphKey, std::vector<BakedGlyph>> baked;  // one per font of the atlas
  std::unordered_map<PlacedKey, char32_t, PlacedKeyHash> placed;
  char32_t next_private = first_private;
  bool out_of_private = false;
  std::uint64_t checked_version = ~std::uint64_t{0};  // Wanted::version fonts_outdated last looked at
  bool outdated = false;
  AtlasFigures figures;
};

std::unordered_map<const ImFontAtlas*, AtlasRecord>& records() {
  static std::unordered_map<const ImFontAtlas*, AtlasRecord> table;
  return table;
}

AtlasRecord* record_of(const ImFontAtlas& atlas) {
  auto found = records().find(&atlas);
  return found == records().end() ? nullptr : &found->second;
}

std::uint64_t next_generation() {
  static std::uint64_t generation = 0;
  return ++generation;
}

// A wanted character and where it comes from.
struct Assigned {
  char32_t codepoint;
  std::uint64_t count;
};

// What one build puts into the atlas beyond the fixed ranges.
struct Additions {
  std::vector<char32_t> text;                  // from the text font
  std::vector<char32_t> colour;                // colour emoji
  std::vector<char32_t> symbols;               // from the symbol fonts
  std::vector<std::vector<char32_t>> scripts;  // per script face
  std::vector<GlyphKey> glyphs;                // chain glyphs by index, for shaped text
  std::vector<char32_t> considered;            // every wanted character looked at, placed or not
  std::size_t dropped = 0;
};

// Text that needs the shaper to be drawn right: joining or reordering
// scripts, clusters, marks, emoji sequences.
bool script_needs_shaping(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0x0900 && c <= 0x0DFF) || (c >= 0x0E00 && c <= 0x0FFF) ||
         (c >= 0x1000 && c <= 0x109F) || (c >= 0x1700 && c <= 0x18AF) || (c >= 0x1900 && c <= 0x1CFF) ||
         (c >= 0xA800 && c <= 0xABFF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC) ||
         (c >= 0x10800 && c <= 0x11FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

// Decides the face of every wanted character, keeping the most frequent
// ones when `limit` characters are all the texture can hold.
Additions plan_additions(const Chain& chain, const Wanted& wanted_now, const AtlasRecord* previous,
                         std::size_t limit) {
  std::unordered_map<char32_t, std::uint64_t> counts;
  for (const auto& source : wanted_now.by_source)
    for (const text::CodepointCount& c : source)
      if (!is_fixed(c.codepoint)) counts[c.codepoint] += c.count;
  std::vector<Assigned> all;
  all.reserve(counts.size());
  for (const auto& [c, n] : counts) all.push_back({c, n});
  Additions add;
  limit = std::min(limit, max_wanted_per_font);
  if (all.size() > limit) {
    std::sort(all.begin(), all.end(), [](const Assigned& a, const Assigned& b) {
      return a.count != b.count ? a.count > b.count : a.codepoint < b.codepoint;
    });
    add.dropped = all.size() - limit;
    all.resize(limit);
  }
  add.scripts.resize(chain.scripts.size());
  std::vector<bool> shaping_face(static_cast<std::size_t>(chain.size()), false);
  for (const Assigned& a : all) {
    const char32_t c = a.codepoint;
    add.considered.push_back(c);
    const int face = glyph_chain::face_for(chain, c);
    if (face < 0) continue;
    if (script_needs_shaping(c)) shaping_face[static_cast<std::size_t>(face)] = true;
    if (face == 0) {
      add.text.push_back(c);
    } else if (face < chain.emoji_face()) {
      add.scripts[static_cast<std::size_t>(face - 1)].push_back(c);
    } else if (face == chain.emoji_face()) {
      add.colour.push_back(c);
    } else {
      add.symbols.push_back(c);
    }
  }

  // The glyphs the scripts that join or form clusters can turn into, so that
  // shaped text finds them without another build.
  std::unordered_set<GlyphKey> glyphs;
  if (previous != nullptr) glyphs = previous->asked_glyphs;
  for (int face = 1; face < chain.emoji_face(); ++face) {
    if (!shaping_face[static_cast<std::size_t>(face)]) continue;
    hb_font_t* font = glyph_chain::shaper_font(chain, face);
    if (font == nullptr) continue;
    const std::vector<char32_t>& chars = add.scripts[static_cast<std::size_t>(face - 1)];
    hb_buffer_t* buffer = hb_buffer_create();
    std::vector<std::uint32_t> text(chars.begin(), chars.end());
    hb_buffer_add_codepoints(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_set_t* closure = hb_set_create();
    hb_ot_shape_glyphs_closure(font, buffer, nullptr, 0, closure);
    for (hb_codepoint_t g = HB_SET_VALUE_INVALID; hb_set_next(closure, &g);)
      if (g != 0) glyphs.insert(glyph_key(face, g));
    hb_set_destroy(closure);
    hb_buffer_destroy(buffer);
  }
  add.glyphs.assign(glyphs.begin(), glyphs.end());
  std::sort(add.glyphs.begin(), add.glyphs.end());
  if (add.glyphs.size() > max_wanted_per_font) add.glyphs.resize(max_wanted_per_font);
  return add;
}

// What one build puts into the atlas; every pointer may be absent.
struct Plan {
  const LoadedFont* text = nullptr;
  const LoadedFont* bold = nullptr;  // only with `text`: its bold face
  std::vector<const LoadedFont*> symbols;
  EmojiFont* emoji = nullptr;
  const Chain* chain = nullptr;  // for the additions' faces
  const Additions* additions = nullptr;
  // The script faces' files, read whole for the build; empty where unused.
  std::vector<std::vector<unsigned char>> script_data;
};

void set_name(ImFontConfig& config, const char* family, float points) {
  std::snprintf(config.Name, sizeof config.Name, "%s, %gpt", family, static_cast<double>(points));
}

// Font data the atlas reads while it builds and does not own: the plan keeps
// it alive until release_font_data.
void lend(ImFontConfig& config, const std::vector<unsigned char>& data) {
  config.FontData = const_cast<unsigned char*>(data.data());
  config.FontDataSize = static_cast<int>(data.size());
  config.FontDataOwnedByAtlas = false;
}

// A chain glyph drawn for one font of the atlas, waiting for the texture.
struct PendingGlyph {
  int rect = 0;
  std::size_t font = 0;  // index into the atlas's fonts
  GlyphKey key = 0;
  bool colour = false;
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
  float pixels_per_unit = 0.0f;
  std::vector<unsigned char> alpha;  // grey glyphs
  std::vector<ImU32> pixels;         // colour glyphs
};

struct Built {
  std::vector<PendingEmoji> emoji;
  std::vector<PendingGlyph> glyphs;
};

// A chain glyph of a black-and-white face with an em of `em_pixels`, hinted
// as ImGui's FreeType builder hints the text.
std::optional<PendingGlyph> render_grey(FT_Face face, unsigned glyph, float em_pixels) {
  if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em_pixels * 64.0f)), 72, 72) != 0)
    return std::nullopt;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_LIGHT) != 0) return std::nullopt;
  FT_GlyphSlot slot = face->glyph;
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return std::nullopt;
  PendingGlyph out;
  out.pixels_per_unit = static_cast<float>(face->size->metrics.x_scale) / 65536.0f / 64.0f;
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.width != 0) return std::nullopt;
  out.width = static_cast<int>(bitmap.width);
  out.height = static_cast<int>(bitmap.rows);
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  out.alpha.resize(static_cast<std::size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y)
    std::memcpy(out.alpha.data() + static_cast<std::size_t>(y) * out.width,
                bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch, static_cast<std::size_t>(out.width));
  return out;
}

// Adds every size to the atlas and builds it. Returns what is still to be
// copied into the texture, or nullopt when the builder failed.
std::optional<Built> populate_and_build(ImFontAtlas& atlas, const Plan& plan, float pixels_per_point) {
  atlas.Clear();
  static const Additions no_additions;
  const Additions& add = plan.additions != nullptr ? *plan.additions : no_additions;

  std::vector<char32_t> wanted_chars;
  for (const auto& [first, last] : glyph_blocks)
    for (char32_t c = first; c <= last; ++c) wanted_chars.push_back(c);
  wanted_chars.insert(wanted_chars.end(), std::begin(label_symbols), std::end(label_symbols));
  wanted_chars.insert(wanted_chars.end(), std::begin(common_emoji), std::end(common_emoji));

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
  const auto em_per_pixel = [](const LoadedFont* font) {
    if (font == nullptr) return fallback_em_per_pixel;
    const FT_Face face = font->face.get();
    return static_cast<float>(face->units_per_EM) / static_cast<float>(face->ascender - face->descender);
  };
  std::vector<float> em_pixels;
  for (const Slot& slot : slots) em_pixels.push_back(slot.bake.pixels * em_per_pixel(slot.face));
  if (plan.emoji != nullptr) {
    auto consider = [&](char32_t c) {
      const bool text_has = plan.text != nullptr ? plan.text->has(c) : c <= 0xFF;
      if (text_has || !plan.emoji->has(c)) return;
      auto glyphs = plan.emoji->render(c, em_pixels);
      if (std::all_of(glyphs.begin(), glyphs.end(), [](const auto& g) { return g.has_value(); }))
        colour.push_back({c, std::move(glyphs)});
    };
    for (char32_t c : label_symbols) consider(c);
    for (char32_t c : common_emoji) consider(c);
    for (char32_t c : add.colour) consider(c);
  }
  std::vector<char32_t> mono = wanted_chars;
  std::erase_if(mono, [&](char32_t c) {
    return std::any_of(colour.begin(), colour.end(), [c](const Colour& e) { return e.codepoint == c; });
  });
  mono.insert(mono.end(), add.symbols.begin(), add.symbols.end());
  std::vector<char32_t> text_chars = wanted_chars;
  text_chars.insert(text_chars.end(), add.text.begin(), add.text.end());

  // The atlas points to the ranges until release_font_data.
  const std::vector<ImWchar> text_ranges = to_ranges(std::move(text_chars));
  const std::vector<ImWchar> symbol_ranges = to_ranges(std::move(mono));
  std::vector<std::vector<ImWchar>> script_ranges;
  for (std::size_t i = 0; i < add.scripts.size(); ++i)
    script_ranges.push_back(add.scripts[i].empty() || plan.script_data[i].empty() ? std::vector<ImWchar>{}
                                                                                    : to_ranges(add.scripts[i]));

  std::vector<ImFont*> fonts;
  for (const Slot& slot : slots) {
    ImFontConfig config;
    config.FontBuilderFlags = text_font_flags;
    config.SizePixels = slot.bake.pixels;
    ImFont* font = nullptr;
    if (slot.face != nullptr) {
      lend(config, slot.face->data);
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
      lend(merge, symbols->data);
      merge.GlyphRanges = symbol_ranges.data();
      set_name(merge, symbols->path.stem().string().c_str(), slot.points);
      atlas.AddFont(&merge);
    }
    if (slot.face == nullptr) continue;
    for (std::size_t i = 0; i < script_ranges.size(); ++i) {
      if (script_ranges[i].empty()) continue;
      const LoadedFont& script = plan.chain->scripts[i];
      ImFontConfig merge;
      merge.FontBuilderFlags = text_font_flags;
      merge.MergeMode = true;
      // The builder fits a face's ascent and descent into the size; scripts
      // with tall marks would come out small. Their em is the text's instead.
      const FT_Face face = script.face.get();
      merge.SizePixels = std::max(
          1.0f, std::round(em_pixels[fonts.size() - 1] * static_cast<float>(face->ascender - face->descender) /
                           static_cast<float>(face->units_per_EM)));
      merge.FontNo = script.index;
      lend(merge, plan.script_data[i]);
      merge.GlyphRanges = script_ranges[i].data();
      set_name(merge, script.path.stem().string().c_str(), slot.points);
      atlas.AddFont(&merge);
    }
  }

  Built built;
  for (Colour& emoji : colour) {
    for (std::size_t i = 0; i < fonts.size(); ++i) {
      if (slots[i].face != plan.text && slots[i].face->has(emoji.codepoint)) continue;  // the bold face's own
      ColourGlyph& glyph = *emoji.glyphs[i];
      // One transparent pixel around the emoji keeps its neighbours in the
      // atlas from bleeding in through texture filtering.
      const int rect = atlas.AddCustomRectFontGlyph(fonts[i], static_cast<ImWchar>(emoji.codepoint), glyph.width + 2,
                                                    glyph.height + 2, glyph.advance,
                                                    ImVec2(static_cast<float>(glyph.left - 1), 0.0f));
      built.emoji.push_back({rect, fonts[i], emoji.codepoint, std::move(glyph)});
    }
  }

  // Glyphs of shaped text, by index, at every size, each in a rectangle of
  // its own with the same transparent border.
  if (plan.chain != nullptr && plan.text != nullptr) {
    for (GlyphKey key : add.glyphs) {
      const int face_index = key_face(key);
      const Chain::Opened face = plan.chain->opened(face_index);
      if (face.face == nullptr) continue;
      const bool is_emoji = face_index == plan.chain->emoji_face();
      std::vector<std::optional<ColourGlyph>> colour_glyphs;
      float emoji_units = 0.0f;  // a bitmap font's em, in the units of its advances
      if (is_emoji) {
        hb_font_t* shaper = glyph_chain::shaper_font(*plan.chain, face_index);
        if (plan.emoji == nullptr || shaper == nullptr) continue;
        emoji_units = static_cast<float>(hb_face_get_upem(hb_font_get_face(shaper)));
        colour_glyphs = plan.emoji->render_glyph(key_glyph(key), em_pixels);
      }
      for (std::size_t i = 0; i < fonts.size(); ++i) {
        std::optional<PendingGlyph> glyph;
        if (is_emoji) {
          if (!colour_glyphs[i]) continue;
          ColourGlyph& c = *colour_glyphs[i];
          glyph = PendingGlyph{};
          glyph->colour = true;
          glyph->width = c.width;
          glyph->height = c.height;
          glyph->left = c.left;
          glyph->top = c.top;
          glyph->pixels_per_unit = em_pixels[i] / emoji_units;
          glyph->pixels = std::move(c.pixels);
        } else {
          glyph = render_grey(face.face, key_glyph(key), em_pixels[i]);
          if (!glyph) continue;
        }
        glyph->font = i;
        glyph->key = key;
        glyph->rect = glyph->width > 0 && glyph->height > 0 ? atlas.AddCustomRectRegular(glyph->width + 2, glyph->height + 2)
                                                             : -1;
        built.glyphs.push_back(std::move(*glyph));
      }
    }
  }

  if (!atlas.Build()) return std::nullopt;
  return built;
}

void finish(ImFontAtlas& atlas, Built& built, AtlasRecord& record) {
  unsigned char* pixels = nullptr;
  int tex_width = 0;
  int tex_height = 0;
  atlas.GetTexDataAsRGBA32(&pixels, &tex_width, &tex_height);
  auto* texture = reinterpret_cast<ImU32*>(pixels);

  for (const PendingEmoji& emoji : built.emoji) {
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

  const std::size_t font_count = static_cast<std::size_t>(atlas.Fonts.Size);
  for (PendingGlyph& pending : built.glyphs) {
    BakedGlyph baked;
    baked.colour = pending.colour;
    baked.left = static_cast<float>(pending.left - 1);
    baked.top = static_cast<float>(pending.top + 1);
    baked.pixels_per_unit = pending.pixels_per_unit;
    if (pending.rect >= 0) {
      const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(pending.rect);
      if (!rect->IsPacked()) continue;
      for (int y = 0; y < pending.height; ++y) {
        ImU32* row = texture + static_cast<std::size_t>(rect->Y + 1 + y) * tex_width + rect->X + 1;
        for (int x = 0; x < pending.width; ++x) {
          const std::size_t at = static_cast<std::size_t>(y) * pending.width + x;
          row[x] = pending.colour ? pending.pixels[at] : IM_COL32(255, 255, 255, pending.alpha[at]);
        }
      }
      atlas.CalcCustomRectUV(rect, &baked.uv0, &baked.uv1);
      baked.width = rect->Width;
      baked.height = rect->Height;
      baked.empty = false;
    }
    auto& per_font = record.baked[pending.key];
    per_font.resize(font_count);
    per_font[pending.font] = baked;
  }
  atlas.TexPixelsUseColors = atlas.TexPixelsUseColors || !built.emoji.empty() ||
                             std::any_of(built.glyphs.begin(), built.glyphs.end(), [](const auto& g) { return g.colour; });

  for (ImFont* font : atlas.Fonts) {
    for (char32_t mark : invisible_marks) {
      const ImVec2 uv = atlas.TexUvWhitePixel;
      font->AddGlyph(nullptr, static_cast<ImWchar>(mark), 0, 0, 0, 0, uv.x, uv.y, uv.x, uv.y, 0.0f);
    }
    font->BuildLookupTable();
    // Placed glyphs go straight into the lookup tables, which must reach
    // their private code points.
    if (font->IndexLookup.Size <= static_cast<int>(last_private)) {
      font->IndexLookup.resize(static_cast<int>(last_private) + 1, static_cast<ImWchar>(-1));
      font->IndexAdvanceX.resize(static_cast<int>(last_private) + 1, font->FallbackAdvanceX);
    }
  }
}

// The atlas holds the fonts' data only while building. It goes; the configs
// (names, sizes) and the custom rectangles (emoji, software mouse cursors)
// stay valid.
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

int& max_texture_side() {
  static int side = 8192;
  return side;
}

// Texture area one wanted character costs across every size, in pixels,
// taken as a full em square with its padding: CJK's size.
// The fixed ranges take about as much room as this many CJK characters.
constexpr double fixed_equivalent = 600.0;

double area_per_character(float pixels_per_point) {
  double area = 0.0;
  for (float points : text_sizes) area += std::pow(bake_for(points, pixels_per_point).pixels + 3.0, 2.0);
  for (float points : bold_text_sizes) area += std::pow(bake_for(points, pixels_per_point).pixels + 3.0, 2.0);
  return area;
}

// What a build takes from the UI thread before it starts; the build itself
// then runs on any thread, on an atlas no one else uses.
struct BuildInputs {
  std::shared_ptr<const Chain> chain;
  float pixels_per_point = 1.0f;
  Wanted wanted;
  std::unordered_set<GlyphKey> asked_glyphs;
  int max_side = 8192;
  std::uint64_t generation = 0;
};

BuildInputs inputs_for(const ImFontAtlas& atlas, std::shared_ptr<const Chain> chain, float pixels_per_point) {
  BuildInputs in;
  if (const AtlasRecord* old = record_of(atlas); old != nullptr && old->chain == chain) in.asked_glyphs = old->asked_glyphs;
  // The shaper's fonts are made here, once: HarfBuzz fonts may then be used
  // from any thread.
  for (int face = 0; face < chain->size(); ++face) glyph_chain::shaper_font(*chain, face);
  in.chain = std::move(chain);
  in.pixels_per_point = pixels_per_point;
  in.wanted = wanted();
  in.max_side = max_texture_side();
  in.generation = next_generation();
  return in;
}

AtlasRecord build_into(ImFontAtlas& atlas, const BuildInputs& in) {
  const auto started = std::chrono::steady_clock::now();
  const std::shared_ptr<const Chain>& chain = in.chain;
  const float pixels_per_point = in.pixels_per_point;
  AtlasRecord record;
  record.asked_glyphs = in.asked_glyphs;
  record.chain = chain;
  record.pixels_per_point = pixels_per_point;
  record.generation = in.generation;
  record.checked_version = in.wanted.version;

  // Room for the wanted characters: the texture's area less what the fixed
  // ranges and the shaped glyphs take, at CJK's size each.
  const double side = static_cast<double>(in.max_side);
  const double per_char = area_per_character(pixels_per_point);
  std::size_t limit = static_cast<std::size_t>(std::max(0.0, side * side * 0.75 / per_char - fixed_equivalent));

  Plan plan;
  plan.text = chain->text ? &*chain->text : nullptr;
  plan.bold = chain->bold ? &*chain->bold : nullptr;
  for (const LoadedFont& font : chain->symbols) plan.symbols.push_back(&font);
  plan.emoji = chain->emoji ? const_cast<EmojiFont*>(&*chain->emoji) : nullptr;
  plan.chain = chain.get();

  std::optional<Built> built;
  Additions additions;
  for (int attempt = 0; attempt < 4; ++attempt) {
    additions = plan_additions(*chain, in.wanted, &record, limit);
    plan.additions = &additions;
    plan.script_data.assign(chain->scripts.size(), {});
    for (std::size_t i = 0; i < chain->scripts.size(); ++i)
      if (!additions.scripts[i].empty())
        if (auto data = read_file(chain->scripts[i].path)) plan.script_data[i] = std::move(*data);
    // Wide enough that the height stays within the side.
    const double area = per_char * static_cast<double>(additions.text.size() + additions.colour.size() +
                                                       additions.symbols.size() + additions.glyphs.size() +
                                                       fixed_equivalent);
    atlas.TexDesiredWidth = area > 4096.0 * 4096.0 * 0.7 ? std::min(in.max_side, 8192) : 0;
    built = populate_and_build(atlas, plan, pixels_per_point);
    if (built && atlas.TexHeight <= in.max_side && atlas.TexWidth <= in.max_side) break;
    const std::size_t placed = additions.considered.size();
    if (placed == 0 && additions.glyphs.empty()) break;
    limit = placed / 2;
    record.asked_glyphs.clear();
  }
  if (!built) {
    plan = Plan{};
    built = populate_and_build(atlas, plan, pixels_per_point);
  }
  if (built) finish(atlas, *built, record);
  release_font_data(atlas);

  record.considered.insert(additions.considered.begin(), additions.considered.end());
  record.considered_glyphs.insert(additions.glyphs.begin(), additions.glyphs.end());
  record.considered_glyphs.insert(record.asked_glyphs.begin(), record.asked_glyphs.end());
  record.figures.width = atlas.TexWidth;
  record.figures.height = atlas.TexHeight;
  record.figures.texture_bytes = static_cast<std::size_t>(atlas.TexWidth) * atlas.TexHeight * 4;
  record.figures.glyphs = 0;
  for (const ImFont* font : atlas.Fonts) record.figures.glyphs += static_cast<std::size_t>(font->Glyphs.Size);
  record.figures.wanted_dropped = additions.dropped;
  record.figures.build_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  return record;
}

// Glyphs the shaper asked `old` for while a build ran keep being wanted.
void keep_asked(AtlasRecord& record, const AtlasRecord* old) {
  if (old == nullptr || old->chain != record.chain) return;
  for (GlyphKey key : old->asked_glyphs)
    if (record.asked_glyphs.insert(key).second && !record.considered_glyphs.contains(key)) record.outdated = true;
}

void build_atlas(ImGuiIO& io, std::shared_ptr<const Chain> chain, float pixels_per_point) {
  ImFontAtlas& atlas = *io.Fonts;
  const BuildInputs in = inputs_for(atlas, std::move(chain), pixels_per_point);
  AtlasRecord record = build_into(atlas, in);
  io.FontDefault = nearest_font(atlas, body_text_size);
  records()[&atlas] = std::move(record);
}

}  // namespace

namespace glyph_chain {

const Chain* chain_of(const ImFontAtlas& atlas) {
  const AtlasRecord* record = record_of(atlas);
  return record != nullptr ? record->chain.get() : nullptr;
}

std::uint64_t generation(const ImFontAtlas& atlas) {
  const AtlasRecord* record = record_of(atlas);
  return record != nullptr ? record->generation : 0;
}

int face_for(const Chain& chain, char32_t c) {
  if (chain.text ? chain.text->has(c) : c <= 0xFF) return 0;
  const int emoji = chain.emoji_face();
  if (chain.emoji && emoji_by_default(c) && chain.emoji->has(c)) return emoji;
  for (std::size_t i = 0; i < chain.scripts.size(); ++i)
    if (chain.scripts[i].has(c)) return 1 + static_cast<int>(i);
  for (std::size_t i = 0; i < chain.symbols.size(); ++i)
    if (chain.symbols[i].has(c)) return emoji + 1 + static_cast<int>(i);
  if (chain.emoji && chain.emoji->has(c)) return emoji;
  return -1;
}

bool face_has(const Chain& chain, int face, char32_t c) { return chain.has(face, c); }

hb_font_t* shaper_font(const Chain& chain, int face) {
  if (face < 0 || face >= chain.size()) return nullptr;
  auto& slot = chain.shapers[static_cast<std::size_t>(face)];
  if (!slot) {
    slot = nullptr;
    const Chain::Opened opened = chain.opened(face);
    if (opened.face != nullptr) {
      hb_blob_t* blob = hb_blob_create_from_file_or_fail(opened.path->string().c_str());
      if (blob != nullptr) {
        hb_face_t* hb_face = hb_face_create(blob, static_cast<unsigned>(opened.index));
        slot = hb_font_create(hb_face);
        hb_face_destroy(hb_face);
        hb_blob_destroy(blob);
      }
    }
  }
  return *slot;
}

std::optional<char32_t> placed_glyph(ImFontAtlas& atlas, int face, unsigned glyph, int x_offset, int y_offset,
                                     int advance) {
  AtlasRecord* record = record_of(atlas);
  if (record == nullptr) return std::nullopt;
  const GlyphKey key = glyph_key(face, glyph);
  const PlacedKey placed_key{key, x_offset, y_offset, advance};
  if (auto found = record->placed.find(placed_key); found != record->placed.end()) return found->second;
  const auto baked = record->baked.find(key);
  if (baked == record->baked.end() || baked->second.size() != static_cast<std::size_t>(atlas.Fonts.Size)) {
    if (record->asked_glyphs.insert(key).second && !record->considered_glyphs.contains(key)) record->outdated = true;
    return std::nullopt;
  }
  if (record->next_private > last_private) {
    record->out_of_private = true;
    record->outdated = true;
    return std::nullopt;
  }
  const char32_t codepoint = record->next_private++;
  for (int i = 0; i < atlas.Fonts.Size; ++i) {
    ImFont* font = atlas.Fonts[i];
    const BakedGlyph& b = baked->second[static_cast<std::size_t>(i)];
    const float dx = static_cast<float>(x_offset) * b.pixels_per_unit;
    const float dy = static_cast<float>(y_offset) * b.pixels_per_unit;
    const float x0 = b.left + dx;
    const float y0 = std::round(font->Ascent) - b.top - dy;
    const float advance_px = static_cast<float>(advance) * b.pixels_per_unit;
    if (b.empty)
      font->AddGlyph(nullptr, static_cast<ImWchar>(codepoint), 0, 0, 0, 0, atlas.TexUvWhitePixel.x,
                     atlas.TexUvWhitePixel.y, atlas.TexUvWhitePixel.x, atlas.TexUvWhitePixel.y, advance_px);
    else
      font->AddGlyph(nullptr, static_cast<ImWchar>(codepoint), x0, y0, x0 + b.width, y0 + b.height, b.uv0.x, b.uv0.y,
                     b.uv1.x, b.uv1.y, advance_px);
    font->Glyphs.back().Colored = b.colour ? 1 : 0;
    font->IndexLookup[static_cast<int>(codepoint)] = static_cast<ImWchar>(font->Glyphs.Size - 1);
    font->IndexAdvanceX[static_cast<int>(codepoint)] = advance_px;
    font->DirtyLookupTables = false;
    // The glyph table may have moved.
    font->FallbackGlyph = font->FindGlyphNoFallback(font->FallbackChar);
  }
  record->placed.emplace(placed_key, codepoint);
  return codepoint;
}

std::optional<Placed> placed_of(const ImFontAtlas& atlas, char32_t codepoint) {
  const AtlasRecord* record = record_of(atlas);
  if (record == nullptr) return std::nullopt;
  for (const auto& [key, c] : record->placed)
    if (c == codepoint)
      return Placed{key_face(key.glyph), key_glyph(key.glyph), key.x_offset, key.y_offset, key.advance};
  return std::nullopt;
}

}  // namespace glyph_chain

FontSources default_font_sources() {
  platform::SystemFontCandidates system = platform::system_font_candidates();
  FontSources sources{std::move(system.text), std::move(system.colour_emoji), std::move(system.symbols),
                      std::move(system.bold_text), {}};
  for (auto& face : system.scripts) sources.script_faces.push_back({std::move(face.file), face.index});
  return sources;
}

void build_fonts(ImGuiIO& io, const FontSources& sources, float pixels_per_point) {
  if (!(pixels_per_point > 0.0f) || !std::isfinite(pixels_per_point)) pixels_per_point = 1.0f;
  build_atlas(io, chain_for(sources), pixels_per_point);
}

void rebuild_fonts(ImGuiIO& io) {
  const AtlasRecord* record = record_of(*io.Fonts);
  if (record == nullptr) return;
  AtlasRecord old = *record;
  build_atlas(io, old.chain, old.pixels_per_point);
  keep_asked(records()[io.Fonts], &old);
}

struct AtlasBuild::Work {
  BuildInputs inputs;
  ImFontAtlas* atlas = nullptr;
  AtlasRecord record;
  std::atomic<bool> done{false};
  ~Work() {
    if (atlas != nullptr) IM_DELETE(atlas);
  }
};

std::shared_ptr<AtlasBuild> AtlasBuild::start_for(const ImGuiIO& io) {
  const AtlasRecord* record = record_of(*io.Fonts);
  if (record == nullptr) return nullptr;
  auto build = std::shared_ptr<AtlasBuild>(new AtlasBuild());
  build->work_ = std::make_unique<Work>();
  build->work_->inputs = inputs_for(*io.Fonts, record->chain, record->pixels_per_point);
  build->work_->atlas = IM_NEW(ImFontAtlas)();
  return build;
}

AtlasBuild::~AtlasBuild() = default;

void AtlasBuild::run() {
  work_->record = build_into(*work_->atlas, work_->inputs);
  work_->done = true;
}

bool AtlasBuild::done() const { return work_->done; }

void AtlasBuild::install(ImGuiIO& io) {
  ImFontAtlas* old = io.Fonts;
  AtlasRecord record = std::move(work_->record);
  keep_asked(record, record_of(*old));
  io.Fonts = std::exchange(work_->atlas, nullptr);
  io.FontDefault = nearest_font(*io.Fonts, body_text_size);
  records().erase(old);
  records()[io.Fonts] = std::move(record);
  IM_DELETE(old);
}

void want_glyphs(GlyphSource source, std::vector<text::CodepointCount> characters) {
  auto& slot = wanted().by_source[static_cast<std::size_t>(source)];
  if (slot == characters) return;
  slot = std::move(characters);
  ++wanted().version;
}

bool fonts_outdated(const ImFontAtlas& atlas) {
  AtlasRecord* record = record_of(atlas);
  if (record == nullptr) return false;
  if (record->checked_version != wanted().version) {
    record->checked_version = wanted().version;
    for (const auto& source : wanted().by_source)
      for (const text::CodepointCount& c : source)
        if (!is_fixed(c.codepoint) && !record->considered.contains(c.codepoint)) {
          record->outdated = true;
          break;
        }
  }
  return record->outdated;
}

void set_max_texture_size(int pixels) { max_texture_side() = std::max(1024, pixels); }

AtlasFigures atlas_figures(const ImFontAtlas& atlas) {
  const AtlasRecord* record = record_of(atlas);
  return record != nullptr ? record->figures : AtlasFigures{};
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
