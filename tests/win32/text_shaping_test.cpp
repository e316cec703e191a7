// The shaping and bidirectional libraries of the Windows build, linked
// statically as veld.exe links them: HarfBuzz joins Arabic letters through
// FreeType, FriBidi puts mixed right-to-left and left-to-right text in visual
// order. The font is the build machine's, seen through wine's Z: drive.
#include <fribidi.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* arabic_font = "Z:/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";

struct ShapedGlyph {
  hb_codepoint_t glyph;
  uint32_t cluster;  // index of the first code point of the glyph's characters
};

class ArabicShaping : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(FT_Init_FreeType(&library_), 0);
    ASSERT_EQ(FT_New_Face(library_, arabic_font, 0, &face_), 0) << arabic_font;
    ASSERT_EQ(FT_Set_Char_Size(face_, 0, 16 * 64, 96, 96), 0);
    font_ = hb_ft_font_create_referenced(face_);
  }
  void TearDown() override {
    if (font_ != nullptr) hb_font_destroy(font_);
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }

  // The glyphs in visual order, left to right; script and direction guessed
  // from the text as a caller without a language setting would.
  std::vector<ShapedGlyph> shape(const std::u32string& text, hb_direction_t* direction = nullptr) const {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.data()), static_cast<int>(text.size()), 0,
                        static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    if (direction != nullptr) *direction = hb_buffer_get_direction(buffer);
    hb_shape(font_, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    std::vector<ShapedGlyph> glyphs;
    for (unsigned i = 0; i < count; ++i) glyphs.push_back({infos[i].codepoint, infos[i].cluster});
    hb_buffer_destroy(buffer);
    return glyphs;
  }

  hb_codepoint_t isolated(char32_t letter) const {
    const std::vector<ShapedGlyph> glyphs = shape(std::u32string(1, letter));
    EXPECT_EQ(glyphs.size(), 1u);
    return glyphs.empty() ? 0 : glyphs[0].glyph;
  }

  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  hb_font_t* font_ = nullptr;
};

TEST(StaticTextLibraries, AreTheVersionsBuiltForTheTarget) {
  EXPECT_STREQ(hb_version_string(), HB_VERSION_STRING);
  EXPECT_TRUE(HB_VERSION_ATLEAST(6, 0, 0));
  EXPECT_NE(std::string(fribidi_version_info).find(FRIBIDI_VERSION), std::string::npos);
}

TEST_F(ArabicShaping, JoinsLettersIntoTheirContextualFormsRightToLeft) {
  // بيت: beh, yeh, teh, all dual-joining: initial, medial and final forms.
  const std::u32string word = U"\u0628\u064A\u062A";
  hb_direction_t direction = HB_DIRECTION_INVALID;
  const std::vector<ShapedGlyph> glyphs = shape(word, &direction);
  EXPECT_EQ(direction, HB_DIRECTION_RTL);
  ASSERT_EQ(glyphs.size(), 3u);
  // Visual order: the last letter is leftmost.
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const uint32_t letter = static_cast<uint32_t>(glyphs.size() - 1 - i);
    EXPECT_EQ(glyphs[i].cluster, letter);
    EXPECT_NE(glyphs[i].glyph, 0u) << "letter " << letter << " has no glyph";
    EXPECT_NE(glyphs[i].glyph, isolated(word[letter])) << "letter " << letter << " kept its isolated form";
  }
}

TEST_F(ArabicShaping, FormsTheLamAlefLigature) {
  // لا: lam followed by alef is always drawn as one glyph.
  const std::vector<ShapedGlyph> glyphs = shape(U"\u0644\u0627");
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(glyphs[0].cluster, 0u);
  EXPECT_NE(glyphs[0].glyph, isolated(U'\u0644'));
}

// Visual order of one line by FriBidi's own algorithm, characters unchanged
// (no Arabic shaping: that is HarfBuzz's part).
std::u32string visual_order(const std::u32string& logical, FriBidiParType base) {
  const auto length = static_cast<FriBidiStrIndex>(logical.size());
  const auto* text = reinterpret_cast<const FriBidiChar*>(logical.data());
  std::vector<FriBidiCharType> types(logical.size());
  std::vector<FriBidiBracketType> brackets(logical.size());
  std::vector<FriBidiLevel> levels(logical.size());
  std::vector<FriBidiStrIndex> map(logical.size());
  fribidi_get_bidi_types(text, length, types.data());
  fribidi_get_bracket_types(text, length, types.data(), brackets.data());
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &base, levels.data()) == 0)
    return U"(failed)";
  for (FriBidiStrIndex i = 0; i < length; ++i) map[i] = i;
  if (fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, types.data(), length, 0, base, levels.data(), nullptr,
                           map.data()) == 0)
    return U"(failed)";
  std::u32string visual;
  for (const FriBidiStrIndex logical_index : map) visual += logical[logical_index];
  return visual;
}

TEST(Bidi, PutsMixedTextInVisualOrder) {
  struct Case {
    const char* what;
    std::u32string logical;
    FriBidiParType base;
    std::u32string visual;
  };
  const Case cases[] = {
      {"Arabic name with a number and a Latin tag: the paragraph is right to left",
       U"\u0642\u0646\u0627\u0629 1 HD", FRIBIDI_PAR_ON, U"HD 1 \u0629\u0627\u0646\u0642"},
      {"Hebrew, digits and a Latin word", U"\u05E9\u05DC\u05D5\u05DD 42 world", FRIBIDI_PAR_ON,
       U"world 42 \u05DD\u05D5\u05DC\u05E9"},
      {"Latin first: the Arabic word and the Arabic number that follows it turn around",
       U"abc \u0627\u0628\u062C 123", FRIBIDI_PAR_ON, U"abc 123 \u062C\u0628\u0627"},
      {"Latin only stays as it is", U"Canal 5 (SP)", FRIBIDI_PAR_ON, U"Canal 5 (SP)"},
  };
  for (const Case& c : cases) EXPECT_EQ(visual_order(c.logical, c.base), c.visual) << c.what;
}

}  // namespace
