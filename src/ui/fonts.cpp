// Font atlas construction. Text and symbol fonts go through ImGui's FreeType
// builder. Colour emoji are rasterised here with FreeType, because the builder
// cannot scale a bitmap-only emoji font (it draws blanks): each emoji is scaled
// to every text size and added as a custom glyph rectangle, whose pixels are
// written into the RGBA32 texture once the atlas is built.
#include "ui/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>

#include "imgui_freetype.h"

namespace veld::ui {
namespace {

namespace fs = std::filesystem;

// Symbols of the program's own labels.
constexpr char32_t label_symbols[] = {
    U'•', U'⏭', U'⏮', U'▶', U'●', U'⚠', U'⚡', U'⛶', U'✏', U'✕', U'❌', U'➕', U'⟳',
    U'🌐', U'🌟', U'🍿', U'🎬', U'💾', U'📁', U'📂', U'📅', U'📌', U'📺', U'🔄',
    U'🔇', U'🔊', U'🔍', U'🕒', U'🗑', U'🗗',
};

// Emoji often seen in channel names, group titles and programme titles.
constexpr char32_t common_emoji[] = {
    U'⭐', U'⚽', U'❤', U'✅', U'✨', U'🔴', U'🔵', U'🎥', U'🎞', U'🎵', U'🎶', U'🎤',
    U'🎧', U'🎮', U'🎭', U'🎉', U'🏆', U'🏀', U'🏈', U'🏎', U'📡', U'📻', U'📰',
    U'🔥', U'🔞', U'🆕', U'🆓', U'🌍',
};

// Broad Latin, punctuation and the symbol blocks of playlist and guide text.
// Whole emoji planes are left out on purpose: baking them at every size would
// make the atlas huge and slow to build.
constexpr std::pair<char32_t, char32_t> glyph_blocks[] = {
    {0x0020, 0x024F},  // Basic Latin, Latin-1, Latin Extended-A and -B
    {0x1E00, 0x1EFF},  // Latin Extended Additional
    {0x2000, 0x206F},  // General Punctuation
    {0x20A0, 0x20C0},  // Currency Symbols
    {0x2100, 0x214F},  // Letterlike Symbols
    {0x2190, 0x21FF},  // Arrows
    {0x231A, 0x231B},  // watch, hourglass
    {0x23E9, 0x23FA},  // media control symbols
    {0x2500, 0x257F},  // Box Drawing (separators in group names)
    {0x25A0, 0x25FF},  // Geometric Shapes
    {0x2600, 0x26FF},  // Miscellaneous Symbols
    {0x2700, 0x27BF},  // Dingbats
    {0x27F0, 0x27FF},  // Supplemental Arrows-A
    {0x2B00, 0x2B59},  // Miscellaneous Symbols and Arrows (the common part)
};

// Drawn as nothing: joiners and presentation selectors around emoji, which no
// font here draws sensibly on its own.
constexpr char32_t invisible_marks[] = {0x200D, 0xFE0E, 0xFE0F};

// Ratio of em to line height when the built-in font stands in for a text font.
constexpr float fallback_em_per_pixel = 0.8f;

constexpr unsigned freetype_flags = ImGuiFreeTypeBuilderFlags_LightHinting;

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
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<unsigned char> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.eof() || data.empty()) return std::nullopt;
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
  if (!data || data->size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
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

// Premultiplied BGRA as FreeType delivers colour bitmaps.
struct SourceBitmap {
  int width = 0;
  int height = 0;
  float left = 0.0f;
  float top = 0.0f;
  float advance = 0.0f;
  std::vector<float> bgra;  // 4 floats per pixel, 0..255, premultiplied
};

// Area-averaging resample of premultiplied pixels: every source pixel adds to
// the destination pixels it overlaps, weighted by the overlap.
std::vector<float> resample_row_major(const std::vector<float>& src, int src_w, int src_h, int dst_w, int dst_h) {
  auto weights = [](int src_n, int dst_n) {
    // For every destination index: (first source index, weights...).
    std::vector<std::vector<std::pair<int, float>>> table(static_cast<std::size_t>(dst_n));
    const double step = static_cast<double>(src_n) / dst_n;
    for (int d = 0; d < dst_n; ++d) {
      const double begin = d * step;
      const double end = begin + step;
      double total = 0.0;
      for (int s = static_cast<int>(begin); s < src_n && s < end; ++s) {
        const double overlap = std::min<double>(end, s + 1) - std::max<double>(begin, s);
        if (overlap <= 0.0) continue;
        table[static_cast<std::size_t>(d)].emplace_back(s, static_cast<float>(overlap));
        total += overlap;
      }
      for (auto& entry : table[static_cast<std::size_t>(d)]) entry.second = static_cast<float>(entry.second / total);
    }
    return table;
  };
  const auto across = weights(src_w, dst_w);
  const auto down = weights(src_h, dst_h);

  std::vector<float> rows(static_cast<std::size_t>(src_h) * dst_w * 4, 0.0f);
  for (int y = 0; y < src_h; ++y)
    for (int x = 0; x < dst_w; ++x)
      for (const auto& [s, w] : across[static_cast<std::size_t>(x)])
        for (int c = 0; c < 4; ++c)
          rows[(static_cast<std::size_t>(y) * dst_w + x) * 4 + c] += w * src[(static_cast<std::size_t>(y) * src_w + s) * 4 + c];

  std::vector<float> out(static_cast<std::size_t>(dst_h) * dst_w * 4, 0.0f);
  for (int y = 0; y < dst_h; ++y)
    for (const auto& [s, w] : down[static_cast<std::size_t>(y)])
      for (int x = 0; x < dst_w; ++x)
        for (int c = 0; c < 4; ++c)
          out[(static_cast<std::size_t>(y) * dst_w + x) * 4 + c] += w * rows[(static_cast<std::size_t>(s) * dst_w + x) * 4 + c];
  return out;
}

// The colour emoji font. Bitmap-strike fonts are loaded once per emoji at their
// largest strike and scaled down for each size; scalable colour fonts are
// rendered at each size directly.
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

  // The emoji scaled so that its em is `em_pixels` wide.
  std::optional<ColourGlyph> render(char32_t codepoint, float em_pixels) {
    const SourceBitmap* source = nullptr;
    float scale = 1.0f;
    std::optional<SourceBitmap> direct;
    if (strike_ppem_ > 0.0f) {
      auto [it, inserted] = strikes_.try_emplace(codepoint);
      if (inserted) it->second = load(codepoint);
      if (!it->second) return std::nullopt;
      source = &*it->second;
      scale = em_pixels / strike_ppem_;
    } else {
      if (FT_Set_Char_Size(face_.get(), 0, static_cast<FT_F26Dot6>(std::lround(em_pixels * 64.0f)), 72, 72) != 0)
        return std::nullopt;
      direct = load(codepoint);
      if (!direct) return std::nullopt;
      source = &*direct;
    }

    ColourGlyph glyph;
    glyph.width = std::max(1, static_cast<int>(std::lround(source->width * scale)));
    glyph.height = std::max(1, static_cast<int>(std::lround(source->height * scale)));
    glyph.left = static_cast<int>(std::lround(source->left * scale));
    glyph.top = static_cast<int>(std::lround(source->top * scale));
    glyph.advance = std::round(source->advance * scale);
    const std::vector<float> scaled =
        (glyph.width == source->width && glyph.height == source->height)
            ? source->bgra
            : resample_row_major(source->bgra, source->width, source->height, glyph.width, glyph.height);
    glyph.pixels.resize(static_cast<std::size_t>(glyph.width) * glyph.height);
    for (std::size_t i = 0; i < glyph.pixels.size(); ++i) {
      const float* p = &scaled[i * 4];
      const float alpha = std::clamp(p[3], 0.0f, 255.0f);
      if (alpha < 0.5f) {
        glyph.pixels[i] = 0;
        continue;
      }
      auto straight = [alpha](float premultiplied) {
        return static_cast<ImU32>(std::lround(std::clamp(premultiplied * 255.0f / alpha, 0.0f, 255.0f)));
      };
      glyph.pixels[i] = IM_COL32(straight(p[2]), straight(p[1]), straight(p[0]), static_cast<ImU32>(std::lround(alpha)));
    }
    return glyph;
  }

 private:
  EmojiFont() = default;

  std::optional<SourceBitmap> load(char32_t codepoint) {
    FT_Face face = face_.get();
    const FT_UInt index = FT_Get_Char_Index(face, codepoint);
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_COLOR) != 0) return std::nullopt;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return std::nullopt;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.width == 0 || bitmap.rows == 0) return std::nullopt;

    SourceBitmap source;
    source.width = static_cast<int>(bitmap.width);
    source.height = static_cast<int>(bitmap.rows);
    source.left = static_cast<float>(slot->bitmap_left);
    source.top = static_cast<float>(slot->bitmap_top);
    source.advance = static_cast<float>(slot->advance.x) / 64.0f;
    source.bgra.resize(static_cast<std::size_t>(source.width) * source.height * 4);
    for (int y = 0; y < source.height; ++y) {
      const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
      for (int x = 0; x < source.width; ++x) {
        float* out = &source.bgra[(static_cast<std::size_t>(y) * source.width + x) * 4];
        if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA) {
          for (int c = 0; c < 4; ++c) out[c] = row[x * 4 + c];
        } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
          for (int c = 0; c < 4; ++c) out[c] = row[x];  // white, premultiplied
        } else {
          return std::nullopt;
        }
      }
    }
    return source;
  }

  FtFace face_;
  float strike_ppem_ = 0.0f;  // > 0 for bitmap-strike fonts
  std::map<char32_t, std::optional<SourceBitmap>> strikes_;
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

  // Colour emoji stand in only where the text font has no glyph of its own.
  std::vector<char32_t> colour;
  if (plan.emoji != nullptr) {
    auto consider = [&](char32_t c) {
      const bool text_has = plan.text != nullptr ? plan.text->has(c) : c <= 0xFF;
      if (!text_has && plan.emoji->has(c)) colour.push_back(c);
    };
    for (char32_t c : label_symbols) consider(c);
    for (char32_t c : common_emoji) consider(c);
  }
  std::vector<char32_t> mono = wanted;
  std::erase_if(mono, [&](char32_t c) { return std::find(colour.begin(), colour.end(), c) != colour.end(); });

  // The atlas keeps pointers to the ranges until the input data is cleared.
  const std::vector<ImWchar> text_ranges = to_ranges(wanted);
  const std::vector<ImWchar> symbol_ranges = to_ranges(std::move(mono));

  const float em_per_pixel =
      plan.text != nullptr ? static_cast<float>(plan.text->face->units_per_EM) /
                                 static_cast<float>(plan.text->face->ascender - plan.text->face->descender)
                           : fallback_em_per_pixel;

  std::vector<PendingEmoji> pending;
  for (float points : text_sizes) {
    const Bake bake = bake_for(points, pixels_per_point);
    ImFontConfig config;
    config.FontBuilderFlags = freetype_flags;
    config.SizePixels = bake.pixels;
    ImFont* font = nullptr;
    if (plan.text != nullptr) {
      config.FontData = atlas_copy(*plan.text);
      config.FontDataSize = static_cast<int>(plan.text->data.size());
      config.GlyphRanges = text_ranges.data();
      set_name(config, plan.text->path.stem().string().c_str(), points);
      font = atlas.AddFont(&config);
    } else {
      set_name(config, "built-in", points);
      font = atlas.AddFontDefault(&config);
    }

    for (const LoadedFont* symbols : plan.symbols) {
      ImFontConfig merge;
      merge.FontBuilderFlags = freetype_flags;
      merge.MergeMode = true;
      merge.SizePixels = bake.pixels;
      merge.FontData = atlas_copy(*symbols);
      merge.FontDataSize = static_cast<int>(symbols->data.size());
      merge.GlyphRanges = symbol_ranges.data();
      set_name(merge, symbols->path.stem().string().c_str(), points);
      atlas.AddFont(&merge);
    }

    for (char32_t c : colour) {
      auto glyph = plan.emoji->render(c, bake.pixels * em_per_pixel);
      if (!glyph) continue;
      // One transparent pixel around the emoji keeps its neighbours in the
      // atlas from bleeding in through texture filtering.
      const int rect = atlas.AddCustomRectFontGlyph(font, static_cast<ImWchar>(c), glyph->width + 2, glyph->height + 2,
                                                    glyph->advance, ImVec2(static_cast<float>(glyph->left - 1), 0.0f));
      pending.push_back({rect, font, c, std::move(*glyph)});
    }
    font->Scale = bake.scale;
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
    glyph->Y0 = IM_ROUND(emoji.font->Ascent) - static_cast<float>(emoji.glyph.top) - 1.0f;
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

ImFont* nearest_font(const ImFontAtlas& atlas, float size) {
  ImFont* best = nullptr;
  float best_distance = std::numeric_limits<float>::infinity();
  for (ImFont* font : atlas.Fonts) {
    const float distance = std::abs(font->FontSize * font->Scale - size);
    if (distance < best_distance) {
      best = font;
      best_distance = distance;
    }
  }
  return best;
}

template <typename T>
void append(std::vector<fs::path>& out, std::initializer_list<T> paths) {
  for (const auto& p : paths) out.emplace_back(p);
}

}  // namespace

FontSources default_font_sources() {
  FontSources sources;
#ifdef _WIN32
  append(sources.ui_font_candidates, {"C:\\Windows\\Fonts\\segoeui.ttf"});
  append(sources.color_emoji_candidates, {"C:\\Windows\\Fonts\\seguiemj.ttf"});
  append(sources.symbol_font_candidates, {"C:\\Windows\\Fonts\\seguisym.ttf"});
#else
  constexpr const char* dejavu_sans[] = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/TTF/DejaVuSans.ttf",
      "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf",
      "/usr/share/fonts/dejavu/DejaVuSans.ttf",
  };
  append(sources.ui_font_candidates, {
                                         "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
                                         "/usr/share/fonts/noto/NotoSans-Regular.ttf",
                                         "/usr/share/fonts/google-noto/NotoSans-Regular.ttf",
                                         "/usr/share/fonts/google-noto-vf/NotoSans[wght].ttf",
                                     });
  for (const char* p : dejavu_sans) sources.ui_font_candidates.emplace_back(p);
  append(sources.color_emoji_candidates, {
                                             "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
                                             "/usr/share/fonts/noto/NotoColorEmoji.ttf",
                                             "/usr/share/fonts/google-noto-emoji/NotoColorEmoji.ttf",
                                             "/usr/share/fonts/google-noto-color-emoji-fonts/NotoColorEmoji.ttf",
                                             "/usr/share/fonts/noto-emoji/NotoColorEmoji.ttf",
                                             "/usr/share/fonts/TTF/NotoColorEmoji.ttf",
                                         });
  append(sources.symbol_font_candidates, {
                                             "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf",
                                             "/usr/share/fonts/truetype/symbola/Symbola.ttf",
                                             "/usr/share/fonts/TTF/Symbola.ttf",
                                             "/usr/share/fonts/gdouros-symbola/Symbola.ttf",
                                         });
  for (const char* p : dejavu_sans) sources.symbol_font_candidates.emplace_back(p);
#endif
  return sources;
}

void build_fonts(ImGuiIO& io, const FontSources& sources, float pixels_per_point) {
  if (!(pixels_per_point > 0.0f) || !std::isfinite(pixels_per_point)) pixels_per_point = 1.0f;
  ImFontAtlas& atlas = *io.Fonts;

  FT_Library raw_library = nullptr;
  FtLibrary library;
  if (FT_Init_FreeType(&raw_library) == 0) library.reset(raw_library);

  std::optional<LoadedFont> text;
  std::vector<LoadedFont> symbols;
  std::optional<EmojiFont> emoji;
  if (library) {
    for (const fs::path& path : sources.ui_font_candidates)
      if ((text = load_font(library.get(), path))) break;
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
  for (const LoadedFont& font : symbols) plan.symbols.push_back(&font);
  plan.emoji = emoji ? &*emoji : nullptr;

  auto pending = populate_and_build(atlas, plan, pixels_per_point);
  if (!pending) pending = populate_and_build(atlas, Plan{}, pixels_per_point);
  if (pending) finish(atlas, *pending);

  // The atlas holds a copy of every font file per size; the texture and the
  // glyph tables are all that is needed from here on.
  atlas.ClearInputData();
  io.FontDefault = nearest_font(atlas, body_text_size);
}

ImFont* font_for_size(float size) {
  if (ImGui::GetCurrentContext() == nullptr) return nullptr;
  return nearest_font(*ImGui::GetIO().Fonts, size);
}

}  // namespace veld::ui
