/*
 * Checks, cuts, lower-cases and repairs UTF-8 held in plain byte strings. Most multi-byte work
 * goes through decode, which reports malformed input as length 0, and each caller chooses its own
 * answer to that: reject, stop, copy the byte or count it as part of a word. Backward walks pair
 * previous_start with decode and accept a step only when the decoded length ends exactly where the
 * walk stood. ASCII takes shorter paths, and character properties come from utf8proc. The
 * string_view results are slices of the argument, so its bytes must outlive them.
 */
#include "text/text.h"

#include "text/scan.h"

#include <utf8proc.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace veld::text {
namespace {

// Decodes one code point at `s[i]`; returns its length, 0 when malformed.
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
  // `i` must be below `s.size()`. After a return of 0, `cp` may hold a partial value and must not
  // be used.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Tested before the loop so that a sequence cut off by the end of the text is not read past it.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The lead masks above let through bytes that UTF-8 forbids, and this is where they fail: C0 AF
  // decodes to 0x2F, below the two-byte minimum of 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Start of the code point that ends just before `end`; `end` when there is none.
std::size_t previous_start(std::string_view s, std::size_t end) {
  if (end == 0) return 0;
  // Steps back over continuation bytes, to four bytes before `end` at the furthest. The result is
  // only a candidate: callers must decode there and compare the length.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  return start;
}

// The code points with Unicode's White_Space property; the zero width space U+200B is not one of
// them.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool is_cased(char32_t c) {
  const auto cp = static_cast<utf8proc_int32_t>(c);
  const utf8proc_category_t category = utf8proc_category(cp);
  return category == UTF8PROC_CATEGORY_LU || category == UTF8PROC_CATEGORY_LL ||
         category == UTF8PROC_CATEGORY_LT || utf8proc_islower(cp) || utf8proc_isupper(cp);
}

// Unicode's Case_Ignorable: marks, format characters, modifier letters and
// symbols, and the apostrophes and dots that may stand inside a word.
bool is_case_ignorable(char32_t c) {
  switch (c) {
    case 0x27: case 0x2E: case 0x3A: case 0x5E: case 0x60: case 0xA8: case 0xAD: case 0xAF:
    case 0xB4: case 0xB7: case 0xB8: case 0x387: case 0x5F4: case 0x2018: case 0x2019:
    case 0x2024: case 0x2027: case 0xFE13: case 0xFE52: case 0xFE55: case 0xFF07: case 0xFF0E:
    case 0xFF1A:
      return true;
    default:
      break;
  }
  // The ASCII members are all listed in the switch above, so the category lookup can be skipped.
  if (c < 0x80) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_ME: case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_SK:
      return true;
    default:
      return false;
  }
}

// Final_Sigma: a cased letter before (case-ignorable ones skipped) and none
// after. `begin`/`end` are the byte bounds of the sigma in `s`.
bool is_final_sigma(std::string_view s, std::size_t begin, std::size_t end) {
  bool cased_before = false;
  // Walks back to the nearest character that is not case-ignorable; that one alone decides.
  // Malformed bytes end the walk as the start of the text would.
  for (std::size_t pos = begin; pos > 0;) {
    const std::size_t start = previous_start(s, pos);
    char32_t cp;
    if (decode(s, start, cp) != pos - start) break;
    pos = start;
    if (is_case_ignorable(cp)) continue;
    cased_before = is_cased(cp);
    break;
  }
  if (!cased_before) return false;
  for (std::size_t pos = end; pos < s.size();) {
    char32_t cp;
    const std::size_t len = decode(s, pos, cp);
    // Malformed bytes count as the end of the word, so the sigma is still final. In "ΣΑΣ" the last
    // sigma is final, while the first already failed for having no letter before it.
    if (len == 0) break;
    pos += len;
    if (is_case_ignorable(cp)) continue;
    return !is_cased(cp);
  }
  return true;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const std::size_t n = bytes.size();
  // ASCII runs are the common case, sixteen bytes at a time; the two-byte
  // code points of Latin text next.
  for (std::size_t i = ascii_prefix(bytes); i < n; i = ascii_prefix(bytes, i)) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    // Leads C2 to DF with one continuation byte cover exactly U+0080 to U+07FF, so no further
    // check is needed. C0 and C1 go on to decode, which refuses them.
    if (b0 >= 0xC2 && b0 <= 0xDF && i + 1 < n && (static_cast<unsigned char>(bytes[i + 1]) & 0xC0) == 0x80) {
      i += 2;
      continue;
    }
    char32_t cp;
    const std::size_t len = decode(bytes, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Cuts the first line off the front of `text`: "a\r\nb" returns "a" and leaves "b". A blank line
// also returns an empty view, so a loop must test `text`, not the result, to know when it is done.
std::string_view take_line(std::string_view& text) {
  const std::size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Works inwards from both ends and stops at the first malformed byte as at any other non-space.
// Text made up of white space alone gives an empty view.
std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const auto b = static_cast<unsigned char>(s[begin]);
    if (b < 0x80) {
      if (b == 0x20 || (b >= 0x09 && b <= 0x0D)) {
        ++begin;
        continue;
      }
      break;
    }
    char32_t cp;
    const std::size_t len = decode(s, begin, cp);
    if (len == 0 || !is_white_space(cp)) break;
    begin += len;
  }
  std::size_t end = s.size();
  while (end > begin) {
    const auto b = static_cast<unsigned char>(s[end - 1]);
    if (b < 0x80) {
      if (b == 0x20 || (b >= 0x09 && b <= 0x0D)) {
        --end;
        continue;
      }
      break;
    }
    const std::size_t start = previous_start(s, end);
    char32_t cp;
    // The step back may land inside the part already trimmed from the front: with C2 A0 80,
    // `begin` is 2 but the candidate start is 0.
    if (start < begin || decode(s, start, cp) != end - start || !is_white_space(cp)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

// Returns how many bytes to skip at `i`: 3 for U+3000, 0 for malformed bytes or anything else that
// is not white space. `i` must be below `s.size()`.
std::size_t white_space_length(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return b == 0x20 || (b >= 0x09 && b <= 0x0D) ? 1 : 0;
  char32_t cp;
  const std::size_t len = decode(s, i, cp);
  return len != 0 && is_white_space(cp) ? len : 0;
}

std::vector<std::string_view> split_whitespace(std::string_view s) {
  std::vector<std::string_view> words;
  // npos in `word_start` means the scan is between words, so runs of white space produce no empty
  // words.
  std::size_t i = 0, word_start = std::string_view::npos;
  while (i < s.size()) {
    char32_t cp = static_cast<unsigned char>(s[i]);
    std::size_t len = 1;
    if (cp >= 0x80) {
      len = decode(s, i, cp);
      // `cp` has to be overwritten: for F0 A0 41 42 decode fails with 0x20 left in it, which would
      // split the word as a space.
      if (len == 0) len = 1, cp = 0xFFFD;  // malformed bytes belong to a word
    }
    if (is_white_space(cp)) {
      if (word_start != std::string_view::npos) words.push_back(s.substr(word_start, i - word_start));
      word_start = std::string_view::npos;
    } else if (word_start == std::string_view::npos) {
      word_start = i;
    }
    i += len;
  }
  if (word_start != std::string_view::npos) words.push_back(s.substr(word_start));
  return words;
}

// Puts the values in place of "{}" from left to right. Placeholders without a value stay as text,
// so "{} of {}" with "3" gives "3 of {}", and surplus values are dropped. Inserted values are not
// scanned for "{}" themselves.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(pattern.size() + 32);
  auto next = values.begin();
  std::size_t i = 0;
  while (i < pattern.size()) {
    if (next != values.end() && pattern.compare(i, 2, "{}") == 0) {
      out += *next++;
      i += 2;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

namespace {

// The simple lower case of U+0080–U+07FF, 0 for the two that depend on more
// than the code point.
const std::array<char32_t, 0x780>& two_byte_lower() {
  // Built once, on the first call, and shared afterwards. Entries are indexed by code point minus
  // 0x80, and the two skipped ones keep the 0 that sends the caller to its slower path.
  static const auto table = [] {
    std::array<char32_t, 0x780> built{};
    for (char32_t cp = 0x80; cp < 0x800; ++cp)
      if (cp != 0x130 && cp != 0x3A3)
        built[cp - 0x80] = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp)));
    return built;
  }();
  return table;
}

}  // namespace

// Replaces the content of `out`. Since `out` is resized before `s` is read, `s` must not point
// into it.
void to_lower_into(std::string& out, std::string_view s) {
  out.resize(s.size());
  char* dst = out.data();
  // ASCII prefix, written in place.
  std::size_t i = ascii_prefix(s);
  lower_ascii(dst, s.data(), i);
  if (i == s.size()) return;
  // No code point's lower case takes more than twice its bytes.
  out.resize(i + 2 * (s.size() - i));
  // Taken after the second resize, which may move the buffer and leave `dst` dangling. The lowered
  // prefix is kept by the resize.
  char* at = out.data() + i;
  const auto put = [&](std::string_view bytes) {
    std::memcpy(at, bytes.data(), bytes.size());
    at += bytes.size();
  };
  const auto& two_byte = two_byte_lower();
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      const std::size_t run = ascii_prefix(s, i) - i;
      lower_ascii(at, s.data() + i, run);
      at += run, i += run;
      continue;
    }
    // Two-byte code points through the table (İ and Σ are not in it).
    if (b >= 0xC2 && b <= 0xDF && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
      const char32_t cp = (static_cast<char32_t>(b & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
      if (const char32_t lower = two_byte[cp - 0x80]; lower != 0) {
        if (lower < 0x800) {
          *at++ = static_cast<char>(0xC0 | (lower >> 6));
          *at++ = static_cast<char>(0x80 | (lower & 0x3F));
        } else {
          // A two-byte letter can have a three-byte lower case: U+023A becomes U+2C65.
          utf8proc_uint8_t buf[4];
          const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(lower), buf);
          put(std::string_view(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n)));
        }
        i += 2;
        continue;
      }
    }
    // Reached by longer sequences, by the two letters with a 0 in the table and by malformed
    // bytes.
    char32_t cp;
    const std::size_t len = decode(s, i, cp);
    if (len == 0) {  // not UTF-8: copied unchanged
      *at++ = s[i++];
      continue;
    }
    if (cp == 0x130) {  // İ lower-cases to i + combining dot above
      put("i\xCC\x87");
    } else if (cp == 0x3A3) {
      // Looks at `s`, not at the output, because the letters after the sigma have not been written
      // yet.
      put(is_final_sigma(s, i, i + len) ? "\xCF\x82" : "\xCF\x83");
    } else {
      utf8proc_uint8_t buf[4];
      const auto n = utf8proc_encode_char(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp)), buf);
      put(std::string_view(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n)));
    }
    i += len;
  }
  // Drops the spare room reserved for growth.
  out.resize(static_cast<std::size_t>(at - out.data()));
}

std::string to_lower(std::string_view s) {
  std::string out;
  to_lower_into(out, s);
  return out;
}

// Each byte that starts no valid sequence becomes its own U+FFFD, so a lone E2 82 gives two of
// them and the result can be three times as long as the input.
std::string to_valid_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    // The length is only guessed from the lead byte; validating the slice confirms it, and on
    // failure just one byte is passed over so that a valid character right behind it survives.
    if (length > 1 && pos + length <= bytes.size() && is_valid_utf8(bytes.substr(pos, length))) {
      out.append(bytes.substr(pos, length));
      pos += length;
    } else if (lead < 0x80) {
      out += bytes[pos++];
    } else {
      out += "\xEF\xBF\xBD";
      ++pos;
    }
  }
  return out;
}

// Finds the first letter or number and returns it in upper case, skipping punctuation, spaces and
// symbols: "«élan" gives "É". The result is empty when there is none.
std::string initial(std::string_view s) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  auto left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t c = 0;
    const utf8proc_ssize_t used = utf8proc_iterate(bytes, left, &c);
    // Malformed bytes ahead of the first letter or number end the search with an empty result.
    if (used <= 0) return {};
    bytes += used;
    left -= used;
    switch (utf8proc_category(c)) {
      case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
      case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_ND:
      case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO: {
        utf8proc_uint8_t out[4];
        const utf8proc_ssize_t n = utf8proc_encode_char(utf8proc_toupper(c), out);
        return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
      }
      default: break;
    }
  }
  return {};
}

}  // namespace veld::text
