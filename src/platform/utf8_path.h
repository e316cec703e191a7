// Paths and UTF-8 text. Every text in the program is UTF-8, but a path made
// from a plain std::string is read in the C library's locale on Windows, where
// "ção" would become "Ã§Ã£o". These two conversions are exact on every system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace veld::platform {

namespace detail {

// `text` with every byte that does not start a well-formed UTF-8 sequence
// replaced by U+FFFD.
inline std::u8string well_formed_utf8(std::string_view text) {
  std::u8string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool good = length > 0 && text.size() - i >= length;
    for (std::size_t k = 1; good && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      good = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    good = good && code >= smallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (good) {
      for (std::size_t k = 0; k < length; ++k) out.push_back(static_cast<char8_t>(text[i + k]));
      i += length;
    } else {
      out += u8"\uFFFD";
      ++i;
    }
  }
  return out;
}

}  // namespace detail

// On Windows a path is UTF-16, which cannot hold bytes that are not UTF-8:
// those become U+FFFD there. Elsewhere the bytes are kept as they are.
inline std::filesystem::path path_from_utf8(std::string_view text) {
#ifdef _WIN32
  return std::filesystem::path(detail::well_formed_utf8(text));
#else
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
#endif
}

inline std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace veld::platform
