// The font atlas: one proportional UI font baked at every text size the views
// use, and its bold face at the sizes of strong text, with colour emoji,
// black-and-white symbol fallbacks and the faces of other scripts merged into
// each size. Sizes are in points; the atlas is rasterised at points ×
// pixels-per-point. Besides its fixed character ranges the atlas holds every
// character the loaded data uses (want_glyphs), and the glyphs that shaped
// text draws with (shaped_text.h).
#pragma once

#include "text/codepoints.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <vector>

#include "imgui.h"

namespace veld::ui {

// The size of ordinary text; the default font of the context after build_fonts.
constexpr float body_text_size = 14.0f;

// Every text size the views ask for with font_for_size.
constexpr std::array<float, 10> text_sizes = {10.0f, 10.5f, 11.0f, 12.0f, 13.0f,
                                              14.0f, 15.0f, 17.0f, 18.0f, 24.0f};

// The sizes at which the views draw strong text in the bold face: the guide
// window's programme rows.
constexpr std::array<float, 3> bold_text_sizes = {11.0f, 13.0f, 14.0f};

// Candidate files in order of preference; paths that do not exist are skipped.
struct FontSources {
  // The first existing file becomes the text font.
  std::vector<std::filesystem::path> ui_font_candidates;
  // The first existing file supplies colour emoji (a bitmap-strike font such as
  // Noto Color Emoji, or a scalable colour-layer font such as Segoe UI Emoji).
  std::vector<std::filesystem::path> color_emoji_candidates;
  // Every existing file is merged, in order, for symbols the fonts before it lack.
  std::vector<std::filesystem::path> symbol_font_candidates;
  // The bold face of each text font candidate, at the same index; an empty
  // path, a missing file or no entry at that index: it has none.
  std::vector<std::filesystem::path> bold_font_candidates;
  // Faces for the scripts the fonts above lack; every existing one joins the
  // fallback chain after the text font, in order. `index` names the face of a
  // font collection.
  struct Face {
    std::filesystem::path file;
    int index = 0;
  };
  std::vector<Face> script_faces = {};
};

// The usual system locations of this platform.
FontSources default_font_sources();

// Replaces the content of io.Fonts with the fonts of every size in text_sizes,
// followed by the bold face's of every size in bold_text_sizes, builds the
// atlas and makes the body_text_size font the default. Lookup order per
// character: text font, then colour emoji, then the symbol fonts. Missing or
// unreadable files are skipped silently: without a text font ImGui's built-in
// font is used (and there is no bold face), without a bold face strong text
// has no font of its own, without an emoji font the emoji come from the
// symbol fonts.
//
// Colour emoji are written into the RGBA32 texture (GetTexDataAsRGBA32), which
// the renderer must upload. The atlas keeps no font data once built: to change
// anything, call build_fonts again, never io.Fonts->Build().
void build_fonts(ImGuiIO& io, const FontSources& sources, float pixels_per_point = 1.0f);

// Who wants characters in the atlas. Each source's wish replaces its last.
enum class GlyphSource { catalog, playlists, guide, typing, count };

// The characters `source` draws from now on (text::CodepointTally's result).
// The atlas takes them at its next build; characters of the fixed ranges
// cost nothing.
void want_glyphs(GlyphSource source, std::vector<text::CodepointCount> characters);

// Whether a build of `atlas` would now add glyphs: a wanted character or a
// glyph of shaped text it has not considered yet.
bool fonts_outdated(const ImFontAtlas& atlas);

// Builds io.Fonts again, as the last build_fonts did it (same sources, same
// scale), with every glyph wanted now. Between frames only; the renderer's
// texture must be made again afterwards.
void rebuild_fonts(ImGuiIO& io);

// The same build away from the UI thread: a large list's characters take
// seconds to rasterise, during which the old atlas keeps drawing.
class AtlasBuild {
 public:
  // Takes what the build needs from io.Fonts now (UI thread); nullptr when
  // build_fonts never built it.
  static std::shared_ptr<AtlasBuild> start_for(const ImGuiIO& io);
  ~AtlasBuild();
  AtlasBuild(const AtlasBuild&) = delete;
  AtlasBuild& operator=(const AtlasBuild&) = delete;

  // Builds a new atlas; on any thread, once.
  void run();
  bool done() const;
  // Puts the new atlas in the place of io.Fonts, which must be owned by the
  // context, and destroys the old one. UI thread, between frames, once done;
  // the renderer's texture must be made again afterwards.
  void install(ImGuiIO& io);

 private:
  AtlasBuild() = default;
  struct Work;
  std::unique_ptr<Work> work_;
};

// The largest texture side the atlas may use (the GPU's limit); 8192 unless
// told. An atlas that would be larger drops the wanted characters that occur
// least until it fits.
void set_max_texture_size(int pixels);

// What the last build of an atlas made, for measurement.
struct AtlasFigures {
  int width = 0;
  int height = 0;
  std::size_t glyphs = 0;        // over every font of the atlas
  std::size_t texture_bytes = 0; // RGBA32
  double build_ms = 0.0;
  std::size_t wanted_dropped = 0;  // wanted characters left out to fit the texture
};
AtlasFigures atlas_figures(const ImFontAtlas& atlas);

// The font of the current context's atlas whose size is nearest to `size`
// points; nullptr when there is no context or no font (PushFont(nullptr) then
// keeps the default font).
ImFont* font_for_size(float size);

// The bold face's font of exactly `size` points; nullptr when the atlas has
// none (no bold face, a size outside bold_text_sizes, or no context).
ImFont* bold_font_for_size(float size);

// The font strong text of `size` points is drawn in: the bold face's when
// the atlas has it, else font_for_size's.
ImFont* strong_font_for_size(float size);

}  // namespace veld::ui
