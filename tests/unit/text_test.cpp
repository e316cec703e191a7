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

TEST(Text, Utf8Validation) {
  EXPECT_TRUE(is_valid_utf8("S\xC3\xA9ries \xF0\x9F\x93\xBA"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(is_valid_utf8("abc\xE2\x82"));       // cut short
}

TEST(Text, LowerCaseAndFill) {
  EXPECT_EQ(to_lower("\xC3\x89TAPA ABC"), "\xC3\xA9tapa abc");
  EXPECT_EQ(to_lower("\xC4\xB0"), "i\xCC\x87");
  EXPECT_EQ(fill("Carregados {} itens em {} ms", {"3", "12"}), "Carregados 3 itens em 12 ms");
  EXPECT_EQ(fill("{} e {}", {"a"}), "a e {}");
}

}  // namespace
}  // namespace veld::text
