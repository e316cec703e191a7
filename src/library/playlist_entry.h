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
  // The stored text of a protected URL field that cannot be opened here (the
  // key was lost, or the file belongs to another user). The entry behaves as
  // having no URL there, and the text is written back unchanged until a new
  // URL replaces it.
  std::optional<std::string> unopened_source_url{};
  std::optional<std::string> unopened_epg_url{};
};

enum class PlaylistSourceKind { LocalFile, Remote };

inline PlaylistSourceKind source_kind(const PlaylistEntry& entry) {
  return entry.source_url ? PlaylistSourceKind::Remote : PlaylistSourceKind::LocalFile;
}

}  // namespace veld
