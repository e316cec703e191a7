// One configured playlist of the registry.
#pragma once

#include <cstddef>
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
  // The fields after the fourth as the line held them, "|" separators
  // included: not shown, written back unchanged.
  std::string kept_fields{};
};

// A line of the registry file that gives no entry (not valid UTF-8, or
// without "|"): its bytes without the line end, written back unchanged at its
// place, before the entry `before_entry` (after the last one when that is the
// number of entries). Never shown.
struct KeptRegistryLine {
  std::size_t before_entry = 0;
  std::string bytes;
  bool operator==(const KeptRegistryLine&) const = default;
};

enum class PlaylistSourceKind { LocalFile, Remote };

inline PlaylistSourceKind source_kind(const PlaylistEntry& entry) {
  return entry.source_url ? PlaylistSourceKind::Remote : PlaylistSourceKind::LocalFile;
}

}  // namespace veld
