// The bidirectional order comes from FriBidi's embedding levels, runs of one
// level and one face are shaped by HarfBuzz where they need it, and the runs
// are put in visual order by the reordering rule of the bidirectional
// algorithm. Each glyph becomes a private code point of the atlas
// (glyph_chain::placed_glyph); a glyph the atlas does not have yet makes the
// whole string wait for the next build, drawn as it is until then.
#include "ui/shaped_text.h"

#include "ui/glyph_chain.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "imgui.h"

namespace veld::ui {
namespace {

// Characters that only the shaper draws right: scripts that join, reorder or
// form clusters, the right-to-left scripts, combining marks, joiners and
// direction marks, variation selectors, emoji sequences (flags, skin tones,
// keycaps, tags).
bool shaping_character(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0590 && c <= 0x08FF) ||
         (c >= 0x0900 && c <= 0x0DFF) || (c >= 0x0E00 && c <= 0x0FFF) || (c >= 0x1000 && c <= 0x109F) ||
         (c >= 0x1100 && c <= 0x11FF) || (c >= 0x1700 && c <= 0x18AF) || (c >= 0x1900 && c <= 0x1CFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x200C && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xA800 && c <= 0xABFF) ||
         (c >= 0xD7B0 && c <= 0xD7FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0xFE70 && c <= 0xFEFF) ||
         (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x11000 && c <= 0x11FFF) || (c >= 0x1E800 && c <= 0x1EFFF) ||
         (c >= 0x1F1E6 && c <= 0x1F1FF) || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0000 && c <= 0xE01EF);
}

// Characters that belong to the face of the character before them.
bool attaches(char32_t c) {
  if (c == 0x200C || c == 0x200D || c == 0x20E3 || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F3FB && c <= 0x1F3FF) ||
      (c >= 0xE0020 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF))
    return true;
  switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
      return true;
    default:
      return false;
  }
}

// UTF-8 to code points; a byte that is not UTF-8 stands for U+FFFD.
std::u32string decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const unsigned char lead = *p;
    if (lead < 0x80) {
      out.push_back(lead);
      ++p;
      continue;
    }
    int length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
    char32_t c = length == 4 ? lead & 0x07 : length == 3 ? lead & 0x0F : lead & 0x1F;
    bool ok = length > 0 && end - p >= length;
    for (int i = 1; ok && i < length; ++i) {
      ok = (p[i] & 0xC0) == 0x80;
      c = (c << 6) | (p[i] & 0x3F);
    }
    if (ok) {
      const char32_t min = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
      ok = c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++p;
      continue;
    }
    out.push_back(c);
    p += length;
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// One run: characters of one level and one face, drawn as a piece.
struct Run {
  std::size_t start;
  std::size_t length;
  int level;
  int face;
  std::u32string drawn;  // what the atlas draws for it, left to right
};

hb_buffer_t* shared_buffer() {
  static hb_buffer_t* buffer = hb_buffer_create();
  return buffer;
}

// `text` in visual order as placed glyphs of `atlas`; nothing when a glyph is
// still missing from it.
std::optional<std::string> shape(ImFontAtlas& atlas, const glyph_chain::Chain& chain, const std::u32string& text) {
  const auto n = static_cast<FriBidiStrIndex>(text.size());
  std::vector<FriBidiCharType> types(text.size());
  std::vector<FriBidiBracketType> brackets(text.size());
  std::vector<FriBidiLevel> levels(text.size());
  const auto* chars = reinterpret_cast<const FriBidiChar*>(text.data());
  fribidi_get_bidi_types(chars, n, types.data());
  fribidi_get_bracket_types(chars, n, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_ON;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction, levels.data()) == 0)
    std::fill(levels.begin(), levels.end(), FriBidiLevel{0});

  std::vector<int> faces(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    const int previous = i > 0 ? faces[i - 1] : -1;
    // Marks and joiners stay with their base; a space inside a run of a
    // script face stays in it, so that words are shaped together.
    const bool inherit = previous >= 0 && (attaches(c) || c == U' ') &&
                         (glyph_chain::face_has(chain, previous, c) || c == 0x200D || c == 0x200C);
    faces[i] = inherit ? previous : glyph_chain::face_for(chain, c);
  }

  std::vector<Run> runs;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t j = i + 1;
    while (j < text.size() && levels[j] == levels[i] && faces[j] == faces[i]) ++j;
    runs.push_back({i, j - i, static_cast<int>(levels[i]), faces[i], {}});
    i = j;
  }

  hb_buffer_t* buffer = shared_buffer();
  bool complete = true;
  for (Run& run : runs) {
    const bool rtl = (run.level & 1) != 0;
    const bool shaped =
        run.face >= 0 && std::any_of(text.begin() + static_cast<std::ptrdiff_t>(run.start),
                                     text.begin() + static_cast<std::ptrdiff_t>(run.start + run.length),
                                     shaping_character);
    hb_font_t* font = shaped ? glyph_chain::shaper_font(chain, run.face) : nullptr;
    if (font == nullptr) {
      // Drawn character by character, mirrored where it runs right to left.
      for (std::size_t k = 0; k < run.length; ++k) {
        char32_t c = text[rtl ? run.start + run.length - 1 - k : run.start + k];
        if (rtl) {
          FriBidiChar mirrored = 0;
          if (fribidi_get_mirror_char(c, &mirrored)) c = mirrored;
        }
        run.drawn.push_back(c);
      }
      continue;
    }
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(text.data()), static_cast<int>(text.size()),
                        static_cast<unsigned>(run.start), static_cast<int>(run.length));
    hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    for (unsigned g = 0; g < count; ++g) {
      const char32_t source = text[info[g].cluster];
      if (info[g].codepoint == 0) {
        run.drawn.push_back(0xFFFD);  // no face draws it
        continue;
      }
      if (source == U' ') {
        run.drawn.push_back(U' ');  // a break opportunity for wrapping
        continue;
      }
      const auto placed = glyph_chain::placed_glyph(atlas, run.face, info[g].codepoint, pos[g].x_offset,
                                                    pos[g].y_offset, pos[g].x_advance);
      if (!placed) {
        complete = false;
        continue;
      }
      run.drawn.push_back(*placed);
    }
  }
  if (!complete) return std::nullopt;

  // From the highest level to the lowest odd one, every sequence of runs at
  // that level or above is reversed.
  int highest = 0;
  int lowest_odd = 255;
  for (const Run& run : runs) {
    highest = std::max(highest, run.level);
    if (run.level & 1) lowest_odd = std::min(lowest_odd, run.level);
  }
  for (int level = highest; level >= lowest_odd && level > 0; --level)
    for (std::size_t i = 0; i < runs.size();) {
      if (runs[i].level < level) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < runs.size() && runs[j].level >= level) ++j;
      std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i), runs.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }

  std::string out;
  for (const Run& run : runs)
    for (char32_t c : run.drawn) append_utf8(out, c);
  return out;
}

struct Entry {
  std::string display;
  const ImFontAtlas* atlas = nullptr;
  std::uint64_t generation = 0;
  bool shaped = false;  // false: drawn as it is until the atlas has its glyphs
  int used_in_frame = -1;
  std::list<std::string_view>::iterator age;
};

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

struct Cache {
  std::unordered_map<std::string, Entry, StringHash, std::equal_to<>> entries;
  std::list<std::string_view> ages;  // most recently used first; views of the keys
};

Cache& cache() {
  static Cache c;
  return c;
}

void evict_old(Cache& c, int frame) {
  while (c.entries.size() > shaped_cache_capacity && !c.ages.empty()) {
    const auto found = c.entries.find(c.ages.back());
    if (found->second.used_in_frame == frame) break;  // still on screen
    c.ages.pop_back();
    c.entries.erase(found);
  }
}

}  // namespace

bool needs_shaping(std::string_view logical) {
  const auto* p = reinterpret_cast<const unsigned char*>(logical.data());
  const auto* end = p + logical.size();
  bool shaping = false;
  while (p < end) {
    const unsigned char lead = *p;
    if (lead < 0xCC) {  // ASCII, U+0080..U+02FF, or not UTF-8
      p += lead < 0x80 ? 1 : 2;
      continue;
    }
    const std::ptrdiff_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (end - p < length) break;
    // U+3000..U+9FFF and U+B000..U+DFFF (CJK, kana, hangul) need no look.
    if ((lead >= 0xE3 && lead <= 0xE9) || (lead >= 0xEB && lead <= 0xED)) {
      p += 3;
      continue;
    }
    char32_t c = length == 4 ? lead & 0x07 : length == 3 ? lead & 0x0F : lead & 0x1F;
    for (std::ptrdiff_t i = 1; i < length; ++i) c = (c << 6) | (p[i] & 0x3F);
    // A string that holds the atlas's placed glyphs is shaped already.
    if (c >= 0xE000 && c <= 0xF8FF) return false;
    shaping = shaping || shaping_character(c);
    p += length;
  }
  return shaping;
}

std::string_view display_text(std::string_view logical) {
  if (ImGui::GetCurrentContext() == nullptr || !needs_shaping(logical)) return logical;
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  const glyph_chain::Chain* chain = glyph_chain::chain_of(atlas);
  if (chain == nullptr) return logical;
  const std::uint64_t generation = glyph_chain::generation(atlas);
  const int frame = ImGui::GetFrameCount();

  Cache& c = cache();
  auto found = c.entries.find(logical);
  if (found == c.entries.end()) {
    found = c.entries.emplace(std::string(logical), Entry{}).first;
    c.ages.push_front(found->first);
    found->second.age = c.ages.begin();
  } else {
    c.ages.splice(c.ages.begin(), c.ages, found->second.age);
  }
  Entry& entry = found->second;
  entry.used_in_frame = frame;
  if (entry.atlas != &atlas || entry.generation != generation) {
    entry.atlas = &atlas;
    entry.generation = generation;
    auto shaped = shape(atlas, *chain, decode(logical));
    entry.shaped = shaped.has_value();
    entry.display = shaped ? std::move(*shaped) : std::string();
  }
  const std::string_view result = entry.shaped ? std::string_view(entry.display) : logical;
  evict_old(c, frame);
  return result;
}

std::size_t shaped_cache_size() { return cache().entries.size(); }

}  // namespace veld::ui
