// What the text shaper needs from the font atlas: the fallback chain of the
// fonts an atlas was built from, and glyphs placed by the shaper, added to
// that atlas under private code points. For src/ui only.
#pragma once

#include <hb.h>

#include <cstdint>
#include <optional>

#include "imgui.h"

namespace veld::ui::glyph_chain {

// The faces an atlas was built from, in fallback order: the text font, the
// script faces, the colour emoji font, the symbol fonts. Shared by the atlas
// and the shaper's cache, so it outlives neither.
struct Chain;

// The chain of `atlas`; nullptr when build_fonts never built it.
const Chain* chain_of(const ImFontAtlas& atlas);

// Changes with every build of `atlas`: placed glyphs of an older build are gone.
std::uint64_t generation(const ImFontAtlas& atlas);

// The first face that has `c`, emoji in colour where the emoji font has them;
// -1 when none has it.
int face_for(const Chain& chain, char32_t c);
bool face_has(const Chain& chain, int face, char32_t c);

// The face as HarfBuzz sees it; nullptr when it cannot be opened.
hb_font_t* shaper_font(const Chain& chain, int face);

// The code point under which every font of `atlas` draws glyph `glyph` of
// `face`, moved by (x_offset, y_offset) and advancing by `advance` (font
// units, as HarfBuzz placed it). Nothing when the atlas has no picture of
// that glyph yet: it is asked for, and fonts_outdated says so until the atlas
// is built again.
std::optional<char32_t> placed_glyph(ImFontAtlas& atlas, int face, unsigned glyph, int x_offset, int y_offset,
                                     int advance);

// The glyph a private code point of `atlas` stands for; nothing for any
// other code point.
struct Placed {
  int face = -1;
  unsigned glyph = 0;
  int x_offset = 0;
  int y_offset = 0;
  int advance = 0;
};
std::optional<Placed> placed_of(const ImFontAtlas& atlas, char32_t codepoint);

}  // namespace veld::ui::glyph_chain
