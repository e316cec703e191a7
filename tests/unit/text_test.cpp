#include "text/codepoints.h"
#include "text/decode.h"
#include "text/scan.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// Lines that are not UTF-8 are read as Windows-1252; valid lines around
// them, and every line of a valid text, stay byte for byte.
TEST(Text, LinesThatAreNotUtf8AreReadAsWindows1252) {
  struct Case {
    const char* what;
    std::string_view in, out;
  } cases[] = {
      {"Latin-1", "#EXTINF:-1,Caf\xE9 com A\xE7\xFA" "car\n", "#EXTINF:-1,Café com Açúcar\n"},
      {"quotes, dashes and the euro sign", "\x93Ol\xE1\x94 \x96 \x80 5 \x85", "“Olá” \u2013 € 5 …"},
      {"one bad line among UTF-8 lines", "Séries\nA\xE7\xE3o\nNotícias\n", "Séries\nAção\nNotícias\n"},
      {"the five undefined bytes keep their values", "\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"},
      {"the rest of the upper half", "\x8A\x8C\x9F \xA0\xBF\xC0\xFF", "ŠŒŸ \u00A0¿Àÿ"},
      {"CR LF line ends", "Caf\xE9\r\nCafé\r\n", "Café\r\nCafé\r\n"},
      // The line is read whole: its one valid sequence is read as two bytes.
      {"a line with UTF-8 and a stray byte", "é\xE9\n", "Ã©é\n"},
      {"a line cut inside a character", "ok\nabc\xE2\x82", "ok\nabcâ‚"},
      {"control characters and NUL", std::string_view("a\0\x01\xE9", 4), std::string_view("a\0\x01é", 5)},
  };
  std::string scratch = "left over";
  for (const Case& c : cases) EXPECT_EQ(utf8_lines(c.in, scratch), c.out) << c.what;

  // Valid text is handed back as it is, not copied.
  const std::string_view valid = "Séries\r\n\xF0\x9F\x93\xBA\n";
  EXPECT_EQ(utf8_lines(valid, scratch).data(), valid.data());

  std::string out = "x";
  append_windows_1252(out, "\x80\xE9");
  EXPECT_EQ(out, "x€é");
}

TEST(Text, LabelsReadAsWindows1252) {
  for (std::string_view label : {"ISO-8859-1", "iso-8859-1", "latin1", "Latin1", "windows-1252", "WINDOWS-1252",
                                 "us-ascii", "ascii", "cp1252", "x-cp1252", "l1", "iso_8859-1:1987", "ISO8859-1",
                                 "iso88591", "csisolatin1", "ibm819", "cp819", "iso-ir-100", "ansi_x3.4-1968",
                                 " latin1\t", "\r\nUS-ASCII "})
    EXPECT_TRUE(is_windows_1252_label(label)) << label;
  for (std::string_view label : {"UTF-8", "utf8", "iso-8859-15", "latin2", "windows-1251", "iso-8859-1 x", "",
                                 "latin 1", "iso-8859-1\xC2\xA0"})
    EXPECT_FALSE(is_windows_1252_label(label)) << label;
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

// The block scans against a byte-at-a-time reference, with the byte that
// decides at every place of texts of every length up to three blocks, and
// every start within a block (a view into a larger buffer, so a scan that
// reads past the end of its text reads a byte that would change the result).
TEST(Text, BlockScansAgreeWithOneByteAtATime) {
  const std::string_view needle = "#EXT-X-";
  for (std::size_t start = 0; start < 16; ++start) {
    for (std::size_t n = 0; n <= 48; ++n) {
      for (std::size_t at = 0; at <= n; ++at) {
        // `at == n`: the deciding byte lies just past the end of the text.
        std::string buffer(start + n + 16, 'A');
        const auto text_at = [&](std::string& b) { return std::string_view(b).substr(start, n); };

        std::string marked = buffer;
        marked[start + at] = '\xC3';
        const std::string_view m = text_at(marked);
        EXPECT_EQ(ascii_prefix(m), std::min(at, n)) << start << ' ' << n << ' ' << at;
        for (std::size_t from = 0; from <= n; from += 5) EXPECT_EQ(ascii_prefix(m, from), from <= at ? std::min(at, n) : n);

        std::string quoted = buffer;
        quoted[start + at] = '"';
        const std::string_view q = text_at(quoted);
        for (std::size_t from = 0; from <= n; from += 3) {
          EXPECT_EQ(find_byte(q, '"', from), q.find('"', from)) << start << ' ' << n << ' ' << at << ' ' << from;
          EXPECT_EQ(find_either(q, ',', '"', from), q.find_first_of(",\"", from));
        }

        // The needle whole at `at`, cut by the end of the text, and a near
        // miss ("#EXTINF") before it.
        std::string tagged = buffer;
        tagged.replace(start + at, needle.size(), needle);
        if (at >= 8) tagged.replace(start + at - 8, 7, "#EXTINF");
        const std::string_view t = text_at(tagged);
        for (std::size_t from = 0; from <= n; from += 4)
          EXPECT_EQ(find_text(t, needle, from), t.find(needle, from)) << start << ' ' << n << ' ' << at << ' ' << from;
      }
    }
  }
}

TEST(Text, AsciiLowerCasingInBlocks) {
  std::string all;
  for (int b = 0; b < 0x80; ++b) all += static_cast<char>(b);
  all += all;
  for (std::size_t start = 0; start < 9; ++start) {
    for (std::size_t n = 0; n + start <= all.size(); n += 7) {
      std::string out(n, '\0');
      lower_ascii(out.data(), all.data() + start, n);
      for (std::size_t i = 0; i < n; ++i) {
        const char c = all[start + i];
        EXPECT_EQ(out[i], c >= 'A' && c <= 'Z' ? c + 32 : c) << static_cast<int>(c);
      }
    }
  }
}

// A non-ASCII character, a stray byte and a cut sequence at every place of
// an ASCII text, through the checks and lower-casing that skip ASCII runs.
TEST(Text, NonAsciiAtEveryPlaceOfABlock) {
  for (std::size_t n = 1; n <= 40; ++n) {
    for (std::size_t at = 0; at < n; ++at) {
      const std::string before(at, 'A'), after(n - at - 1, 'B');
      EXPECT_TRUE(is_valid_utf8(before + "\xC3\x89" + after)) << n << ' ' << at;
      EXPECT_EQ(to_lower(before + "\xC3\x89" + after), std::string(at, 'a') + "\xC3\xA9" + std::string(n - at - 1, 'b'));
      EXPECT_TRUE(is_valid_utf8(before + "\xE2\x82\xAC" + after));
      EXPECT_FALSE(is_valid_utf8(before + "\x80" + after)) << n << ' ' << at;
      EXPECT_FALSE(is_valid_utf8(before + "\xC3"));
      EXPECT_FALSE(is_valid_utf8(before + "\xC0\x80" + after));  // overlong
      EXPECT_EQ(to_lower(before + "\xFF" + after), std::string(at, 'a') + "\xFF" + std::string(n - at - 1, 'b'));
    }
  }
}

TEST(Text, QuickHashOfEqualTextsIsEqual) {
  // Texts that differ only in one byte, at each place, hash apart here; the
  // same text in two buffers hashes alike.
  const std::string base(24, 'x');
  for (std::size_t n = 0; n <= base.size(); ++n) {
    const std::string a = base.substr(0, n), b = a;
    EXPECT_EQ(quick_hash(a), quick_hash(b));
    for (std::size_t at = 0; at < n; ++at) {
      std::string c = a;
      c[at] = 'y';
      EXPECT_NE(quick_hash(a), quick_hash(c)) << n << ' ' << at;
    }
  }
}

TEST(Text, CodepointTallyCountsEachCharacterBeyondLatin) {
  const struct {
    const char* name;
    std::vector<std::string> strings;
    std::vector<CodepointCount> expected;
  } cases[] = {
      {"ASCII and Latin accents are not counted", {"Globo São Paulo HD", "ÀÉÎÕÜ çñ ŒŸž"}, {}},
      {"counted over every string, in code point order",
       {"中央 قناة", "中 😀", "ΑΒ"},
       {{U'Α', 1}, {U'Β', 1}, {U'ة', 1}, {U'ق', 1}, {U'ن', 1}, {U'ا', 1}, {U'中', 2}, {U'央', 1}, {U'😀', 1}}},
      {"bytes that are not UTF-8 are skipped",
       {"\xff\xfe abc \xe4\xb8", "\xed\xa0\x80 \xc0\xaf \xf4\x90\x80\x80 ok \xe4\xb8\xad"},
       {{U'中', 1}}},
      {"a character cut at the end of a string is not counted", {"\xe4\xb8", "\xad"}, {}},
      {"found at any place in a long string", {"aaaaaaa中aaaaaaaa中 São Paulo Ação ÇÃO é ü ø ŝ ž ƒ"}, {{U'中', 2}, {U'ƒ', 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CodepointCount> expected = c.expected;
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.codepoint < b.codepoint; });
    EXPECT_EQ(tally_codepoints(c.strings), expected);
  }
}

}  // namespace
}  // namespace veld::text
