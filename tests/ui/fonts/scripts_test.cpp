// Text of every script through the real atlas and the shaped text path: the
// real fixture files draw no "?" where an installed font has the character;
// right-to-left text comes out in FriBidi's visual order with the joining
// forms FriBidi gives, and clusters as HarfBuzz forms them; emoji and flags
// of the data are drawn in colour.
#include "catalog/m3u_loader.h"
#include "guide/guide_file.h"
#include "platform/clock.h"
#include "text/codepoints.h"
#include "ui/fonts.h"
#include "ui/glyph_chain.h"
#include "ui/shaped_text.h"

#include <fribidi.h>
#include <gtest/gtest.h>
#include <hb.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace veld::ui {
namespace {

namespace fs = std::filesystem;

class StillClock final : public platform::Clock {
 public:
  std::chrono::steady_clock::time_point monotonic_now() const override { return {}; }
  platform::LocalTime local_now() const override { return {2026, 12, 20, 21, 0, 0}; }
};

std::u32string decode(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto lead = static_cast<unsigned char>(s[i]);
    const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t c = length == 1 ? lead : length == 4 ? lead & 0x07 : length == 3 ? lead & 0x0F : lead & 0x1F;
    for (int k = 1; k < length && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(c);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

// An ImGui context of its own whose atlas holds every character of
// `strings`, built as the program builds it after applying a catalog, and
// again while shaped text asks for glyphs the atlas lacks.
class ScriptContext {
 public:
  explicit ScriptContext(const std::vector<std::string>& strings) : context_(ImGui::CreateContext()) {
    ImGui::GetIO().IniFilename = nullptr;
    want_glyphs(GlyphSource::catalog, text::tally_codepoints(strings));
    build_fonts(ImGui::GetIO(), default_font_sources());
    for (int build = 0; build < 3; ++build) {
      for (const std::string& s : strings) display_text(s);
      if (!fonts_outdated(atlas())) break;
      rebuild_fonts(ImGui::GetIO());
    }
  }
  ~ScriptContext() {
    ImGui::DestroyContext(context_);
    want_glyphs(GlyphSource::catalog, {});
  }
  ScriptContext(const ScriptContext&) = delete;
  ScriptContext& operator=(const ScriptContext&) = delete;

  static ImFontAtlas& atlas() { return *ImGui::GetIO().Fonts; }

 private:
  ImGuiContext* context_;
};

bool fonts_installed() {
  const FontSources sources = default_font_sources();
  const auto exists = [](const fs::path& p) { return fs::exists(p); };
  return std::any_of(sources.ui_font_candidates.begin(), sources.ui_font_candidates.end(), exists) &&
         std::any_of(sources.script_faces.begin(), sources.script_faces.end(),
                     [](const auto& f) { return f.file.filename() == "NotoSansCJK-Regular.ttc" && fs::exists(f.file); }) &&
         std::any_of(sources.script_faces.begin(), sources.script_faces.end(),
                     [](const auto& f) { return f.file.filename() == "NotoSansArabic-Regular.ttf" && fs::exists(f.file); });
}

#define REQUIRE_SCRIPT_FONTS() \
  if (!fonts_installed()) GTEST_SKIP() << "Noto Sans, Noto Sans Arabic or Noto Sans CJK is not installed"

// Every name, group and guide title of the real fixture files.
std::vector<std::string> fixture_strings() {
  std::vector<std::string> strings;
  const StillClock clock;
  for (const char* folder : {"m3u", "hls"})
    for (const auto& entry : fs::directory_iterator(fs::path(VELD_REAL_FIXTURES_DIR) / folder)) {
      auto read = read_playlist_file(entry.path().string(), clock);
      if (auto* playlist = std::get_if<PlaylistRead>(&read))
        for (const ItemView item : playlist->playlist.items) {
          strings.emplace_back(item.name());
          strings.emplace_back(item.group());
          strings.emplace_back(item.category());
        }
    }
  for (const auto& entry : fs::directory_iterator(fs::path(VELD_REAL_FIXTURES_DIR) / "xmltv")) {
    auto read = read_guide_file(entry.path());
    if (auto* guide = std::get_if<ProgrammeGuide>(&read))
      for (const auto& [channel, programmes] : *guide)
        for (const Programme& programme : programmes) strings.emplace_back(programme.title);
  }
  return strings;
}

// Characters of `shown` that a font of the atlas has no glyph for, so that
// ImGui draws its fallback "?" instead.
std::vector<char32_t> fallbacks(const ImFont* font, std::string_view shown) {
  std::vector<char32_t> missing;
  for (char32_t c : decode(shown))
    if (c >= 0x20 && font->FindGlyphNoFallback(static_cast<ImWchar>(c)) == nullptr) missing.push_back(c);
  return missing;
}

TEST(Scripts, RealFixturesDrawNoFallbackGlyph) {
  REQUIRE_SCRIPT_FONTS();
  const std::vector<std::string> strings = fixture_strings();
  ASSERT_GT(strings.size(), 1000u);
  const ScriptContext context(strings);
  // Characters that no installed font has; the fixtures hold none today.
  const std::vector<char32_t> no_font_has = {};
  std::map<char32_t, std::string> unexpected;
  std::size_t shaped = 0;
  for (const std::string& s : strings) {
    if (needs_shaping(s)) ++shaped;
    const std::string_view shown = display_text(s);
    for (ImFont* font : {font_for_size(body_text_size), bold_font_for_size(13.0f)})
      for (char32_t c : fallbacks(font, shown))
        if (std::find(no_font_has.begin(), no_font_has.end(), c) == no_font_has.end()) unexpected.emplace(c, s);
  }
  for (const auto& [c, s] : unexpected) ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c) << " in " << s;
  EXPECT_GT(shaped, 0u);
  EXPECT_EQ(atlas_figures(ScriptContext::atlas()).wanted_dropped, 0u);
}

// What the atlas draws for a shaped string, piece by piece: a placed glyph
// with its place, or a code point drawn as it is (face -1).
struct Drawn {
  int face = -1;
  std::uint32_t value = 0;
  int x_offset = 0;
  int y_offset = 0;
  int advance = 0;
  bool operator==(const Drawn&) const = default;
};

std::vector<Drawn> drawn(std::string_view shown) {
  std::vector<Drawn> out;
  for (char32_t c : decode(shown)) {
    if (auto p = glyph_chain::placed_of(ScriptContext::atlas(), c))
      out.push_back({p->face, p->glyph, p->x_offset, p->y_offset, p->advance});
    else
      out.push_back({-1, static_cast<std::uint32_t>(c)});
  }
  return out;
}

std::string describe(const std::vector<Drawn>& glyphs) {
  std::string out;
  for (const Drawn& d : glyphs) {
    if (d.face < 0) {
      out += "U+" + std::to_string(d.value) + " ";
      continue;
    }
    out += std::to_string(d.face) + ":" + std::to_string(d.value) + "@" + std::to_string(d.x_offset) + "," +
           std::to_string(d.y_offset) + "+" + std::to_string(d.advance) + " ";
  }
  return out;
}

// HarfBuzz run directly over characters [start, start + length) of `text`,
// the rest being context, in `face`: glyphs in visual order.
std::vector<Drawn> harfbuzz_glyphs(const std::u32string& text, std::size_t start, std::size_t length, int face,
                                   hb_direction_t direction = HB_DIRECTION_INVALID) {
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(text.data()), static_cast<int>(text.size()),
                      static_cast<unsigned>(start), static_cast<int>(length));
  if (direction != HB_DIRECTION_INVALID) hb_buffer_set_direction(buffer, direction);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(glyph_chain::shaper_font(*glyph_chain::chain_of(ScriptContext::atlas()), face), buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
  std::vector<Drawn> out;
  for (unsigned i = 0; i < count; ++i) {
    if (text[info[i].cluster] == U' ')
      out.push_back({-1, U' '});
    else
      out.push_back({face, info[i].codepoint, pos[i].x_offset, pos[i].y_offset, pos[i].x_advance});
  }
  hb_buffer_destroy(buffer);
  return out;
}

// FriBidi and HarfBuzz run directly: FriBidi's visual order of `logical`
// (brackets mirrored), in which each stretch of a script face's characters
// is the glyphs HarfBuzz makes of the same characters, right to left.
std::vector<Drawn> bidi_reference(std::string_view logical) {
  const std::u32string text = decode(logical);
  const auto n = static_cast<FriBidiStrIndex>(text.size());
  std::vector<FriBidiChar> visual(text.size() + 1);
  std::vector<FriBidiStrIndex> to_logical(text.size());
  FriBidiParType direction = FRIBIDI_PAR_ON;
  fribidi_log2vis(reinterpret_cast<const FriBidiChar*>(text.data()), n, &direction, visual.data(), nullptr,
                  to_logical.data(), nullptr);
  const glyph_chain::Chain& chain = *glyph_chain::chain_of(ScriptContext::atlas());
  const auto face_at = [&](std::size_t v) {
    const char32_t c = text[static_cast<std::size_t>(to_logical[v])];
    return c == U' ' ? -2 : glyph_chain::face_for(chain, c);
  };
  std::vector<Drawn> out;
  for (std::size_t v = 0; v < text.size();) {
    const int face = face_at(v);
    if (face <= 0) {
      out.push_back({-1, static_cast<std::uint32_t>(visual[v])});
      ++v;
      continue;
    }
    std::size_t end = v;
    std::size_t first = text.size();
    std::size_t last = 0;
    while (end < text.size() && face_at(end) == face) {
      first = std::min(first, static_cast<std::size_t>(to_logical[end]));
      last = std::max(last, static_cast<std::size_t>(to_logical[end]));
      ++end;
    }
    const std::vector<Drawn> glyphs = harfbuzz_glyphs(text, first, last - first + 1, face, HB_DIRECTION_RTL);
    out.insert(out.end(), glyphs.begin(), glyphs.end());
    v = end;
  }
  return out;
}

std::vector<Drawn> nominal_glyphs(std::string_view logical, int face) {
  const glyph_chain::Chain& chain = *glyph_chain::chain_of(ScriptContext::atlas());
  std::vector<Drawn> out;
  for (char32_t letter : decode(logical)) {
    hb_codepoint_t glyph = 0;
    hb_font_get_nominal_glyph(glyph_chain::shaper_font(chain, face), letter, &glyph);
    out.push_back({face, glyph});
  }
  return out;
}

std::vector<std::uint32_t> glyph_ids(const std::vector<Drawn>& glyphs) {
  std::vector<std::uint32_t> ids;
  for (const Drawn& d : glyphs) ids.push_back(d.value);
  return ids;
}

TEST(Scripts, RightToLeftTextIsInVisualOrderAndJoined) {
  REQUIRE_SCRIPT_FONTS();
  const std::vector<std::string> cases = {
      "الجزيرة",                 // Arabic letters joined
      "قناة 24 HD",               // digits and Latin inside Arabic
      "MBC مصر 2",                // Arabic inside Latin, a digit after it
      "العربية (الحدث) 1080p",    // brackets mirrored
      "כאן 11",                   // Hebrew with digits
      "i24NEWS עברית",            // Hebrew after Latin
      "ערוץ 13 - חדשות",          // Hebrew, digits and punctuation
  };
  const ScriptContext context(cases);
  for (const std::string& s : cases) {
    SCOPED_TRACE(s);
    ASSERT_TRUE(needs_shaping(s));
    const std::string_view shown = display_text(s);
    ASSERT_NE(shown, s) << "not shaped";
    const std::vector<Drawn> expected = bidi_reference(s);
    EXPECT_EQ(drawn(shown), expected) << describe(drawn(shown)) << "\nexpected " << describe(expected);
  }
  // Joined: every letter FriBidi joins to a neighbour is drawn in another
  // form than its isolated one.
  const glyph_chain::Chain& chain = *glyph_chain::chain_of(ScriptContext::atlas());
  const std::u32string word = decode(cases[0]);
  const auto n = static_cast<FriBidiStrIndex>(word.size());
  const auto* chars = reinterpret_cast<const FriBidiChar*>(word.data());
  std::vector<FriBidiCharType> types(word.size());
  std::vector<FriBidiLevel> levels(word.size());
  std::vector<FriBidiArabicProp> joining(word.size());
  fribidi_get_bidi_types(chars, n, types.data());
  FriBidiParType direction = FRIBIDI_PAR_ON;
  ASSERT_GT(fribidi_get_par_embedding_levels_ex(types.data(), nullptr, n, &direction, levels.data()), 0);
  fribidi_get_joining_types(chars, n, joining.data());
  fribidi_join_arabic(types.data(), n, levels.data(), joining.data());
  const std::vector<Drawn> isolated = nominal_glyphs(cases[0], glyph_chain::face_for(chain, word.front()));
  std::vector<std::uint32_t> shown = glyph_ids(drawn(display_text(cases[0])));
  std::reverse(shown.begin(), shown.end());  // logical order, one glyph per letter here
  ASSERT_EQ(shown.size(), word.size());
  int joined = 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (FRIBIDI_JOIN_SHAPE(joining[i]) == 0) continue;
    ++joined;
    EXPECT_NE(shown[i], isolated[i].value) << "letter " << i;
  }
  EXPECT_EQ(joined, 5);
}

TEST(Scripts, ClustersAreFormedAsHarfBuzzFormsThem) {
  REQUIRE_SCRIPT_FONTS();
  const char* const hindi = "हिन्दी";  // the i-sign before its consonant, a conjunct
  const char* const thai = "สวัสดี";   // vowel marks above the letters
  const ScriptContext context(std::vector<std::string>{hindi, thai});
  const glyph_chain::Chain& chain = *glyph_chain::chain_of(ScriptContext::atlas());
  for (const char* s : {hindi, thai}) {
    SCOPED_TRACE(s);
    const std::u32string text = decode(s);
    const int face = glyph_chain::face_for(chain, text.front());
    ASSERT_GT(face, 0);
    const std::vector<Drawn> shown = drawn(display_text(s));
    const std::vector<Drawn> expected = harfbuzz_glyphs(text, 0, text.size(), face);
    EXPECT_EQ(shown, expected) << describe(shown) << "\nexpected " << describe(expected);
  }
  // Formed, not laid out letter by letter: the Hindi glyphs are reordered
  // and joined, the Thai marks take no room of their own.
  EXPECT_NE(glyph_ids(drawn(display_text(hindi))), glyph_ids(nominal_glyphs(hindi, glyph_chain::face_for(chain, U'ह'))));
  const std::vector<Drawn> marks = drawn(display_text(thai));
  EXPECT_EQ(std::count_if(marks.begin(), marks.end(), [](const Drawn& d) { return d.advance == 0; }), 2);
}

TEST(Scripts, EmojiAndFlagsOfTheDataAreDrawnInColour) {
  REQUIRE_SCRIPT_FONTS();
  const std::vector<std::string> cases = {"NOTÍCIAS 😀", "🇧🇷 Brasil", "👍🏽 Top", "👨‍👩‍👧 Família"};
  const ScriptContext context(cases);
  ImFont* font = font_for_size(body_text_size);
  // A single emoji takes the fast path and is a glyph of its own.
  EXPECT_EQ(display_text(cases[0]).data(), cases[0].data());
  const ImFontGlyph* smile = font->FindGlyphNoFallback(static_cast<ImWchar>(U'😀'));
  ASSERT_NE(smile, nullptr);
  EXPECT_TRUE(smile->Colored);
  // Sequences become one colour glyph each.
  for (const std::string& s : {cases[1], cases[2], cases[3]}) {
    SCOPED_TRACE(s);
    const std::u32string shown = decode(display_text(s));
    ASSERT_FALSE(shown.empty());
    const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(shown.front()));
    ASSERT_NE(glyph, nullptr);
    EXPECT_TRUE(glyph->Colored);
    EXPECT_TRUE(glyph_chain::placed_of(ScriptContext::atlas(), shown.front()).has_value());
    EXPECT_EQ(shown.substr(1, 1), U" ");
  }
}

TEST(Scripts, TextThatNeedsNoShapingIsDrawnAsItIs) {
  REQUIRE_SCRIPT_FONTS();
  const std::vector<std::string> cases = {"Globo HD", "Ελληνικά", "Первый канал", "中央电视台", "ニュース", "뉴스", "★ Filmes"};
  const ScriptContext context(cases);
  for (const std::string& s : cases) {
    EXPECT_FALSE(needs_shaping(s)) << s;
    EXPECT_EQ(display_text(s).data(), s.data()) << s;
    EXPECT_TRUE(fallbacks(font_for_size(body_text_size), s).empty()) << s;
  }
}

TEST(Scripts, TheShapedCacheKeepsItsBoundAndTheStringsOfTheFrame) {
  REQUIRE_SCRIPT_FONTS();
  std::vector<std::string> strings;
  for (std::size_t i = 0; i < shaped_cache_capacity + 500; ++i) strings.push_back("قناة " + std::to_string(i));
  const ScriptContext context(std::vector<std::string>{strings.front()});
  // One frame draws more shaped strings than the cache holds: none of them
  // goes while the frame lasts (the strings of earlier frames do), and each
  // view stays what it was.
  ImGui::GetCurrentContext()->FrameCount += 1000;
  std::vector<std::string_view> shown;
  for (const std::string& s : strings) shown.push_back(display_text(s));
  EXPECT_EQ(shaped_cache_size(), strings.size());
  EXPECT_EQ(display_text(strings.front()).data(), shown.front().data());
  // In the next frames the oldest go, down to the bound.
  ImGui::GetCurrentContext()->FrameCount += 1;
  display_text("عربي");
  EXPECT_EQ(shaped_cache_size(), shaped_cache_capacity);
  EXPECT_EQ(display_text(strings.back()).data(), shown.back().data());  // still there
}

TEST(Scripts, AnAtlasOverTheTextureLimitDropsTheRarestCharacters) {
  REQUIRE_SCRIPT_FONTS();
  // 5,000 ideographs, the first ten of them frequent.
  std::vector<text::CodepointCount> wanted;
  for (char32_t c = 0x4E00; c < 0x4E00 + 5000; ++c) wanted.push_back({c, c < 0x4E00 + 10 ? 1000u : 1u});
  want_glyphs(GlyphSource::catalog, wanted);
  set_max_texture_size(2048);
  ImGuiContext* context = ImGui::CreateContext();
  build_fonts(ImGui::GetIO(), default_font_sources());
  const AtlasFigures figures = atlas_figures(*ImGui::GetIO().Fonts);
  EXPECT_LE(figures.height, 2048);
  EXPECT_LE(figures.width, 2048);
  EXPECT_GT(figures.wanted_dropped, 0u);
  EXPECT_LT(figures.wanted_dropped, 5000u);
  const ImFont* font = font_for_size(body_text_size);
  for (char32_t c = 0x4E00; c < 0x4E00 + 10; ++c) EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);
  EXPECT_EQ(font->FindGlyphNoFallback(static_cast<ImWchar>(0x4E00 + 4999)), nullptr);
  EXPECT_FALSE(fonts_outdated(*ImGui::GetIO().Fonts));  // dropped, not asked for again
  ImGui::DestroyContext(context);
  set_max_texture_size(8192);
  want_glyphs(GlyphSource::catalog, {});
}

TEST(Scripts, AnAtlasBuiltOnAnotherThreadTakesThePlaceOfTheOldOne) {
  REQUIRE_SCRIPT_FONTS();
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  build_fonts(io, default_font_sources());
  const std::string name = "قناة 😀 中文";
  want_glyphs(GlyphSource::catalog, text::tally_codepoints(std::vector<std::string>{name}));
  ASSERT_TRUE(fonts_outdated(*io.Fonts));
  const ImFontAtlas* old = io.Fonts;
  const std::shared_ptr<AtlasBuild> build = AtlasBuild::start_for(io);
  ASSERT_NE(build, nullptr);
  EXPECT_EQ(display_text(name), name);  // the old atlas draws meanwhile, as it can
  std::thread worker([build] { build->run(); });
  worker.join();
  ASSERT_TRUE(build->done());
  build->install(io);
  EXPECT_NE(io.Fonts, old);
  EXPECT_EQ(io.FontDefault, font_for_size(body_text_size));
  EXPECT_FALSE(fonts_outdated(*io.Fonts));
  const std::string_view shown = display_text(name);
  EXPECT_NE(shown, name);
  EXPECT_TRUE(fallbacks(font_for_size(body_text_size), shown).empty()) << shown;
  ImGui::DestroyContext(context);
  want_glyphs(GlyphSource::catalog, {});
}

}  // namespace
}  // namespace veld::ui
