#include "text/accents.h"

#include "text/scan.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace veld::text {
namespace {

bool is_ascii(unsigned char b) { return b < 0x80; }

// A run of well-formed non-ASCII text. ASCII characters never reorder with
// marks, so decomposing each run on its own decomposes the whole text.
void append_run(std::string& out, std::string_view run, std::vector<utf8proc_int32_t>& points) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(run.data());
  const auto length = static_cast<utf8proc_ssize_t>(run.size());
  if (points.size() < run.size() * 2) points.resize(run.size() * 2);
  utf8proc_ssize_t count = utf8proc_decompose(bytes, length, points.data(),
                                              static_cast<utf8proc_ssize_t>(points.size()), UTF8PROC_DECOMPOSE);
  if (count > static_cast<utf8proc_ssize_t>(points.size())) {
    points.resize(static_cast<std::size_t>(count));
    count = utf8proc_decompose(bytes, length, points.data(), count, UTF8PROC_DECOMPOSE);
  }
  if (count < 0) {  // not expected for well-formed text
    out.append(run);
    return;
  }
  for (utf8proc_ssize_t k = 0; k < count; ++k) {
    const utf8proc_int32_t cp = points[static_cast<std::size_t>(k)];
    if (utf8proc_category(cp) == UTF8PROC_CATEGORY_MN) continue;
    utf8proc_uint8_t buf[4];
    const utf8proc_ssize_t n = utf8proc_encode_char(cp, buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
  }
}

// What each two-byte code point (U+0080–U+07FF) becomes, for the text
// that holds no other non-ASCII code points, which is most of it: such a
// code point never leaves a mark with a combining class, so each one folds
// on its own. `size` is `slow` where it does not hold.
struct Folded {
  std::uint8_t size = 0;
  char bytes[7] = {};
};
constexpr std::uint8_t slow = 0xFF;
constexpr char32_t two_byte_first = 0x80, two_byte_end = 0x800;

bool keeps_a_combining_class(std::string_view folded) {
  for (std::size_t i = 0; i < folded.size();) {
    utf8proc_int32_t cp;
    i += static_cast<std::size_t>(utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(folded.data() + i),
                                                   static_cast<utf8proc_ssize_t>(folded.size() - i), &cp));
    if (utf8proc_get_property(cp)->combining_class != 0) return true;
  }
  return false;
}

const std::array<Folded, two_byte_end - two_byte_first>& two_byte_table() {
  static const auto table = [] {
    std::array<Folded, two_byte_end - two_byte_first> built{};
    std::vector<utf8proc_int32_t> points;
    for (char32_t cp = two_byte_first; cp < two_byte_end; ++cp) {
      const char encoded[2] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
      std::string folded;
      append_run(folded, std::string_view(encoded, 2), points);
      Folded& entry = built[cp - two_byte_first];
      if (folded.size() > sizeof entry.bytes || keeps_a_combining_class(folded)) {
        entry.size = slow;
        continue;
      }
      entry.size = static_cast<std::uint8_t>(folded.size());
      std::copy(folded.begin(), folded.end(), entry.bytes);
    }
    return built;
  }();
  return table;
}

}  // namespace

void append_without_accents(std::string& out, std::string_view s) {
  thread_local std::vector<utf8proc_int32_t> points;
  const auto& table = two_byte_table();
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = ascii_prefix(s, i);
    out.append(s.data() + i, j - i);
    i = j;
    // The well-formed non-ASCII run from i, up to the next ASCII or stray
    // byte; `simple` while it holds only code points of the table.
    bool simple = true;
    while (j < s.size() && !is_ascii(static_cast<unsigned char>(s[j]))) {
      const auto lead = static_cast<unsigned char>(s[j]);
      if (lead >= 0xC2 && lead <= 0xDF && j + 1 < s.size() && (static_cast<unsigned char>(s[j + 1]) & 0xC0) == 0x80) {
        const char32_t cp = (static_cast<char32_t>(lead & 0x1F) << 6) | (static_cast<unsigned char>(s[j + 1]) & 0x3F);
        if (table[cp - two_byte_first].size == slow) simple = false;
        j += 2;
        continue;
      }
      utf8proc_int32_t cp;
      const utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + j),
                                                  static_cast<utf8proc_ssize_t>(s.size() - j), &cp);
      if (n <= 0) break;
      simple = false;
      j += static_cast<std::size_t>(n);
    }
    if (j > i && simple) {
      for (std::size_t k = i; k < j; k += 2) {
        const char32_t cp = (static_cast<char32_t>(static_cast<unsigned char>(s[k]) & 0x1F) << 6) |
                            (static_cast<unsigned char>(s[k + 1]) & 0x3F);
        const Folded& folded = table[cp - two_byte_first];
        out.append(folded.bytes, folded.size);
      }
    } else if (j > i) {
      append_run(out, s.substr(i, j - i), points);
    }
    i = j;
    if (i < s.size() && !is_ascii(static_cast<unsigned char>(s[i]))) out += s[i++];  // not UTF-8
  }
}

std::string without_accents(std::string_view s) {
  std::string out;
  append_without_accents(out, s);
  return out;
}

}  // namespace veld::text
