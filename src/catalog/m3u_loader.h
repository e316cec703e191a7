// Reads a playlist file into the catalog of AppState.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veld {

struct AppState;

// Replaces the catalog with the playlist at `path` and reports on the status
// line. Runs on the UI thread.
void load_playlist_file(AppState& state, const std::string& path);

// The guide URL announced in the playlist's "#EXTM3U" header, if any.
std::optional<std::string> extract_header_guide_url(std::string_view text);

// The xmltv.php address of an Xtream Codes get.php playlist address.
std::optional<std::string> derive_xtream_guide_url(std::string_view url);

}  // namespace veld
