// Paths and UTF-8 text. Every text in the program is UTF-8, but a path made
// from a plain std::string is read in the C library's locale on Windows, where
// "ção" would become "Ã§Ã£o". These two conversions are exact on every system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace veld::platform {

inline std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

inline std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace veld::platform
