// Paths and UTF-8 text. Every text in the program is UTF-8, but a path made
// from a plain std::string is read in the C library's locale on Windows, where
// "ção" would become "Ã§Ã£o". These two conversions are exact on every system.
#pragma once

#include "text/text.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace veld::platform {

// On Windows a path is UTF-16, which cannot hold bytes that are not UTF-8:
// those become U+FFFD there. Elsewhere the bytes are kept as they are.
inline std::filesystem::path path_from_utf8(std::string_view utf8) {
#ifdef _WIN32
  const std::string valid = text::to_valid_utf8(utf8);
  utf8 = valid;
#endif
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

inline std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

// The last component of a path written as text: what follows its last
// separator ('/', and '\' too on Windows), or all of it. Decided on the bytes,
// so it also serves text that is not UTF-8.
std::string_view last_path_component(std::string_view path);

}  // namespace veld::platform
