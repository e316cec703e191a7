#include "text/decode.h"

#include "text/text.h"

#include <algorithm>
#include <cstdint>

namespace veld::text {
namespace {

// Windows-1252's bytes 0x80 to 0x9F; from 0xA0 on it is Latin-1. The five
// undefined bytes map to themselves.
constexpr char16_t high_controls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

// The labels of the WHATWG Encoding Standard that name windows-1252.
constexpr std::string_view windows_1252_labels[] = {
    "ansi_x3.4-1968", "ascii",    "cp1252",  "cp819",      "csisolatin1",     "ibm819",
    "iso-8859-1",     "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1",   "iso_8859-1:1987",
    "l1",             "latin1",   "us-ascii", "windows-1252", "x-cp1252",
};

bool is_ascii_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

void append_windows_1252(std::string& out, std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t run_end = static_cast<std::size_t>(
        std::find_if(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) -
        bytes.begin());
    out.append(bytes.substr(i, run_end - i));
    if (run_end == bytes.size()) break;
    const auto b = static_cast<unsigned char>(bytes[run_end]);
    const char32_t cp = b < 0xA0 ? high_controls[b - 0x80] : b;
    if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    i = run_end + 1;
  }
}

std::string_view utf8_lines(std::string_view lines, std::string& scratch) {
  // Checking the whole text first keeps the common case a single pass, with
  // nothing copied; '\n' never occurs inside a UTF-8 sequence, so the whole
  // text is valid exactly when every line is.
  if (is_valid_utf8(lines)) return lines;
  scratch.clear();
  scratch.reserve(lines.size() + lines.size() / 8);
  std::size_t pos = 0;
  while (pos < lines.size()) {
    const std::size_t eol = lines.find('\n', pos);
    const std::size_t end = eol == std::string_view::npos ? lines.size() : eol + 1;
    const std::string_view line = lines.substr(pos, end - pos);
    if (is_valid_utf8(line)) scratch.append(line);
    else append_windows_1252(scratch, line);
    pos = end;
  }
  return scratch;
}

bool is_windows_1252_label(std::string_view label) {
  while (!label.empty() && is_ascii_white_space(label.front())) label.remove_prefix(1);
  while (!label.empty() && is_ascii_white_space(label.back())) label.remove_suffix(1);
  return std::any_of(std::begin(windows_1252_labels), std::end(windows_1252_labels), [&](std::string_view known) {
    return known.size() == label.size() &&
           std::equal(known.begin(), known.end(), label.begin(), [](char k, char c) { return k == ascii_lower(c); });
  });
}

}  // namespace veld::text
