// Reads a playlist file into the catalog of AppState.
#pragma once

#include <string>

namespace veld {

struct AppState;

// Replaces the catalog with the playlist at `path` and reports on the status
// line. Runs on the UI thread.
void load_playlist_file(AppState& state, const std::string& path);

}  // namespace veld
