// The playlist registry: "playlists.txt" in the data folder, one entry a line
// ("name|location|source_url|epg_url"), the URL fields stored protected.
#pragma once

#include "library/playlist_entry.h"
#include "platform/platform.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veld {

struct LibraryState;

// data folder / "playlists.txt", else the relative "playlists.txt".
std::filesystem::path playlists_file_path(const platform::Environment& env);

// The reading rules: LF or CR LF lines, fields split at "|", trimmed; lines
// without "|" skipped; text that is not valid UTF-8 gives no entries.
// Protected URL fields are opened; every URL field also keeps its text as
// stored (PlaylistEntry::stored_*).
std::vector<PlaylistEntry> parse_playlists(std::string_view text, platform::DataProtection& protection);
// One line per entry, LF only, always three "|"; URLs protected; an empty
// registry is the empty text. A URL that cannot be protected is written as
// its entry's stored text (empty only when there is none).
std::string format_playlists(const std::vector<PlaylistEntry>& entries, platform::DataProtection& protection);

// A missing, unreadable or invalid file gives an empty registry.
std::vector<PlaylistEntry> load_playlists(const platform::Environment& env, platform::DataProtection& protection);
// Writes the registry into a new file of its own beside "playlists.txt"
// (created exclusively, this user's alone), waits until it is on the disk and
// renames it over "playlists.txt", so a crash, a full disk or another
// instance saving at the same time never leaves a truncated, empty or mixed
// registry. A failed write is silent and removes its file; the first failure
// to protect a URL is returned.
std::optional<platform::ProtectionFailure> save_playlists(const std::vector<PlaylistEntry>& entries,
                                                         const platform::Environment& env,
                                                         platform::DataProtection& protection);

// What LibraryState::registry_warning says when a save could not protect a
// URL; "{}" is the reason.
inline constexpr std::string_view protection_failed_message = "⚠ Não foi possível proteger os endereços das listas: {}";

// A display name as the registry stores it: trimmed, with "|" (the field
// separator) shown as "¦" and line breaks as spaces.
std::string stored_playlist_name(std::string_view typed);

// The changes below save the registry at once; a URL that could not be
// protected there leaves the message in LibraryState::registry_warning, for
// the status line. Loading the catalog of the entry they select is the
// caller's business.

// Registers the playlist at `path`, or updates the entry with that location
// (its name and source URL; the guide URL stays), and saves. Returns the
// entry's index.
std::size_t register_playlist(LibraryState& library, platform::Platform& platform, const std::string& name,
                              const std::filesystem::path& path, const std::optional<std::string>& source_url);

// Renames the entry to `text` trimmed and saves; white space only changes
// nothing.
void rename_playlist(LibraryState& library, platform::Platform& platform, std::size_t index, std::string_view text);

// Removes the entry (its files stay on disk) and saves. Returns the entry
// that took its place, or the new last one, for the caller to select; with
// none left the selection is cleared and nothing is returned. An
// out-of-range index changes nothing and returns nothing.
std::optional<std::size_t> unregister_playlist(LibraryState& library, platform::Platform& platform,
                                               std::size_t index);

// Replaces the entry's guide URL and saves. An out-of-range index is ignored.
void set_playlist_epg_url(LibraryState& library, platform::Platform& platform, std::size_t index,
                          std::optional<std::string> url);


}  // namespace veld
