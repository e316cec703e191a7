// One configured playlist of the registry.
#pragma once

#include <optional>
#include <string>

namespace veld {

struct PlaylistEntry {
  std::string name;
  std::string location;                   // the file the loader reads; the entry's identity
  std::optional<std::string> source_url;  // present for downloaded playlists
  std::optional<std::string> epg_url;
};

enum class PlaylistSourceKind { LocalFile, Remote };

inline PlaylistSourceKind source_kind(const PlaylistEntry& entry) {
  return entry.source_url ? PlaylistSourceKind::Remote : PlaylistSourceKind::LocalFile;
}

}  // namespace veld
