// Text as the font atlas draws it. A string of the scripts drawn character
// by character (Latin, Greek, Cyrillic, CJK, symbols, single emoji) is drawn
// as it is. A string with characters that join, form clusters or run right
// to left is put in visual order (FriBidi), shaped (HarfBuzz) and turned into
// a string of the atlas's placed glyphs, once, and kept in a bounded cache
// keyed by the string. Search, filters and keys keep using the logical text;
// only drawing and measuring use this one.
#pragma once

#include <cstddef>
#include <string_view>

namespace veld::ui {

// The string to draw and measure in place of `logical` with the current
// context's atlas: `logical` itself, or a shaped string that stays valid at
// least until the end of the frame. Until the atlas holds the glyphs a
// shaped string needs (the next build), `logical` itself. Each string takes
// the direction of its first strong character, so a view that puts data
// into a text of its own shapes the data alone and puts the result in: a
// string that holds shaped text is drawn as it is.
std::string_view display_text(std::string_view logical);

// Whether `logical` takes the shaped path.
bool needs_shaping(std::string_view logical);

// Shaped strings the cache holds at most (strings drawn in the current
// frame stay beyond that).
inline constexpr std::size_t shaped_cache_capacity = 4096;

// The strings in the cache now.
std::size_t shaped_cache_size();

}  // namespace veld::ui
