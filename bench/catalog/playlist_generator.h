// A deterministic generator of large, realistic playlists: an Xtream-panel
// export with a guide header, 10% live channels, 30% movies and 60% series,
// Portuguese accented and upper-case names, commas inside names and
// tvg-name values, some CR LF line ends, blank lines and #EXTVLCOPT lines.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace veld::bench {

// Writes `entries` entries to `out`, streaming (nothing is held in memory).
// The same count always gives the same bytes.
void write_playlist(std::FILE* out, std::size_t entries);

// Writes the playlist to `path`; returns its size in bytes (0 on failure).
std::size_t write_playlist_file(const std::string& path, std::size_t entries);

}  // namespace veld::bench
