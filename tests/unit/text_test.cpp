#include "text/text.h"

#include <gtest/gtest.h>

namespace veld::text {
namespace {

TEST(Text, TrimRemovesUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"  abc \t", "abc"},
      {"\xC2\xA0" "abc" "\xE3\x80\x80", "abc"},          // NBSP, ideographic space
      {"\xE2\x80\x8B" "abc", "\xE2\x80\x8B" "abc"},     // zero-width space is not White_Space
      {" \xC3\xA9 ", "\xC3\xA9"},
      {"   ", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(trim(c.in), c.out) << c.in;
}

TEST(Text, WhiteSpaceWords) {
  EXPECT_EQ(split_whitespace(" a\xC2\xA0" "b\t\xE2\x80\x83" "c "), (std::vector<std::string_view>{"a", "b", "c"}));
  EXPECT_TRUE(split_whitespace(" \xE3\x80\x80 ").empty());
  EXPECT_EQ(white_space_length("\xE3\x80\x80x", 0), 3u);
  EXPECT_EQ(white_space_length("\xE2\x80\x8B", 0), 0u);  // zero-width space
  EXPECT_EQ(white_space_length("\xE3\x80", 0), 0u);      // cut short
}

TEST(Text, Utf8Validation) {
  // Long ASCII runs around a bad byte at every offset of an eight-byte word.
  for (std::size_t at = 0; at < 17; ++at) {
    std::string s(24, 'a');
    EXPECT_TRUE(is_valid_utf8(s));
    s[at] = '\x80';
    EXPECT_FALSE(is_valid_utf8(s)) << at;
  }
  EXPECT_TRUE(is_valid_utf8("S\xC3\xA9ries \xF0\x9F\x93\xBA"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(is_valid_utf8("abc\xE2\x82"));       // cut short
}

TEST(Text, LowerCaseAndFill) {
  EXPECT_EQ(to_lower("\xC3\x89TAPA ABC"), "\xC3\xA9tapa abc");
  EXPECT_EQ(to_lower("\xC4\xB0"), "i\xCC\x87");
  // Final_Sigma: "ς" at the end of a word, "σ" elsewhere and standing alone.
  struct Case {
    std::string_view in, out;
  } sigma[] = {
      {"ΟΔΟΣ", "οδος"},
      {"ΟΔΟΣ ΣΟΦΙΑ", "οδος σοφια"},
      {"ΟΔΟΣ.", "οδος."},
      {"ΟΔΟΣ'Α", "οδοσ'α"},  // an apostrophe inside a word is ignorable
      {"Σ", "σ"},
      {" Σ ", " σ "},
      {"ΑΣ\xCC\x81", "ας\xCC\x81"},  // a combining mark after the sigma
  };
  for (const Case& c : sigma) EXPECT_EQ(to_lower(c.in), c.out) << c.in;
  EXPECT_EQ(to_lower("ABC\xFF\xC3\x89"), "abc\xFF\xC3\xA9");  // stray bytes are copied
  std::string buffer = "a much longer text than the next one";
  to_lower_into(buffer, "S\xC3\x89RIES");
  EXPECT_EQ(buffer, "s\xC3\xA9ries");
  EXPECT_EQ(fill("Carregados {} itens em {} ms", {"3", "12"}), "Carregados 3 itens em 12 ms");
  EXPECT_EQ(fill("{} e {}", {"a"}), "a e {}");
}

}  // namespace
}  // namespace veld::text
