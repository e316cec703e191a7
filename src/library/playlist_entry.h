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
  // The text of each URL field as the registry file holds it: the protected
  // form, or a plain URL from an older file. Without a URL beside it (a
  // protected value this user cannot open: the key was lost, or the file
  // belongs to another user) the entry behaves as having no URL there, and
  // the text is written back unchanged until a new URL replaces it. A URL
  // that cannot be protected leaves the text as it was, so a failed
  // protection never empties a field.
  std::optional<std::string> stored_source_url{};
  std::optional<std::string> stored_epg_url{};
};

enum class PlaylistSourceKind { LocalFile, Remote };

inline PlaylistSourceKind source_kind(const PlaylistEntry& entry) {
  return entry.source_url ? PlaylistSourceKind::Remote : PlaylistSourceKind::LocalFile;
}

}  // namespace veld
