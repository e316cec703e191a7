#include "text/accents.h"

#include <utf8proc.h>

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

}  // namespace

void append_without_accents(std::string& out, std::string_view s) {
  thread_local std::vector<utf8proc_int32_t> points;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    while (j < s.size() && is_ascii(static_cast<unsigned char>(s[j]))) ++j;
    out.append(s.data() + i, j - i);
    i = j;
    // The well-formed non-ASCII run from i, up to the next ASCII or stray byte.
    while (j < s.size() && !is_ascii(static_cast<unsigned char>(s[j]))) {
      utf8proc_int32_t cp;
      const utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + j),
                                                  static_cast<utf8proc_ssize_t>(s.size() - j), &cp);
      if (n <= 0) break;
      j += static_cast<std::size_t>(n);
    }
    if (j > i) append_run(out, s.substr(i, j - i), points);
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
