// A deterministic generator of large, realistic playlists: an Xtream-panel
// export with a guide header, 10% live channels, 30% movies and 60% series,
// Portuguese accented and upper-case names, commas inside names and
// tvg-name values, some CR LF line ends, blank lines and #EXTVLCOPT lines.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace veld::bench {

// Logos on a server of the caller's: entry i names
// "<base><i % files>.png?n=<i>", a distinct address for every entry over a
// few real files. Without it every entry names a picture of its own on a
// fixed address nobody answers (the catalog figures are measured so).
struct LogoAddresses {
  std::string base;  // e.g. "http://127.0.0.1:<port>/files/logos/"
  std::size_t files = 1;
};

// Writes `entries` entries to `out`, streaming (nothing is held in memory).
// The same count (and logo addresses) always gives the same bytes.
void write_playlist(std::FILE* out, std::size_t entries, const std::optional<LogoAddresses>& logos = std::nullopt);

// Writes the playlist to `path`; returns its size in bytes (0 on failure).
std::size_t write_playlist_file(const std::string& path, std::size_t entries,
                                const std::optional<LogoAddresses>& logos = std::nullopt);

}  // namespace veld::bench
