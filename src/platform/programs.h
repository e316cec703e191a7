// The outside programs Veld runs, by the names the system's program search
// finds them under, and where a player may be installed besides our own
// folders.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace veld::platform {

#ifdef _WIN32
inline constexpr std::string_view curl_program = "curl.exe";
inline constexpr std::string_view player_program = "mpv.exe";
#else
inline constexpr std::string_view curl_program = "curl";
inline constexpr std::string_view player_program = "mpv";
#endif

// Installations of the player by a package manager, tried after Veld's own
// folders and before the program search.
inline std::vector<std::filesystem::path> packaged_player_locations() {
#ifdef _WIN32
  return {L"C:\\ProgramData\\chocolatey\\lib\\mpvio.install\\tools\\mpv.exe"};
#else
  return {};
#endif
}

}  // namespace veld::platform
