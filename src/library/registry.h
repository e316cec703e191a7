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

// What the registry file holds: its entries, and the lines that give none.
struct RegistryContents {
  std::vector<PlaylistEntry> entries;
  std::vector<KeptRegistryLine> kept_lines;
};

// The reading rules: lines end at LF, carriage returns at a line's end are
// dropped; blank lines are skipped. A line that is not valid UTF-8 or has no
// "|" gives no entry and is kept byte for byte; so are the fields after the
// fourth of an entry (PlaylistEntry::kept_fields). Fields are split at "|"
// and trimmed. Protected URL fields are opened; every URL field also keeps its
// text as stored (PlaylistEntry::stored_*).
RegistryContents parse_registry(std::string_view text, platform::DataProtection& protection);
// One line per entry, LF only, always three "|" and then the entry's kept
// fields; the kept lines at their places; URLs protected; an empty registry
// is the empty text. A URL that cannot be protected is written as its entry's
// stored text (empty only when there is none).
std::string format_registry(const RegistryContents& contents, platform::DataProtection& protection);

// The entries alone, as parse_registry reads them and as format_registry
// writes them without kept lines.
std::vector<PlaylistEntry> parse_playlists(std::string_view text, platform::DataProtection& protection);
std::string format_playlists(const std::vector<PlaylistEntry>& entries, platform::DataProtection& protection);

// A missing file is an empty registry; absent when the file is there but
// cannot be read (a folder in its place, an input/output error).
std::optional<RegistryContents> load_registry(const platform::Environment& env,
                                              platform::DataProtection& protection);
// The entries of load_registry, none when it gives nothing.
std::vector<PlaylistEntry> load_playlists(const platform::Environment& env, platform::DataProtection& protection);

// Writes the registry into a new file of its own beside "playlists.txt"
// (created exclusively, this user's alone), waits until it is on the disk and
// renames it over "playlists.txt", so a crash, a full disk or another
// instance saving at the same time never leaves a truncated, empty or mixed
// registry. A failed write is silent and removes its file; the first failure
// to protect a URL is returned.
std::optional<platform::ProtectionFailure> save_registry(const RegistryContents& contents,
                                                        const platform::Environment& env,
                                                        platform::DataProtection& protection);
// save_registry of `entries` without kept lines.
std::optional<platform::ProtectionFailure> save_playlists(const std::vector<PlaylistEntry>& entries,
                                                         const platform::Environment& env,
                                                         platform::DataProtection& protection);

// How many lines of `contents` kept something that was not read: kept lines,
// and entries with kept fields.
std::size_t kept_line_count(const RegistryContents& contents);
// How many URL fields of `entry` hold a protected text this user cannot open.
std::size_t unopened_url_count(const PlaylistEntry& entry);

// Start-up: fills the library's entries and kept lines from the file and
// leaves in LibraryState::registry_warning what could not be read
// (kept_lines_message) or opened (unopened_urls_message). Writes nothing.
// True when the file holds nothing to keep (missing, or without a line),
// the one case where start-up may add a first playlist.
bool open_registry(LibraryState& library, platform::Platform& platform);

inline constexpr std::string_view kept_lines_message =
    "⚠ {} linha(s) do registro não puderam ser lidas e foram preservadas.";
inline constexpr std::string_view unopened_urls_message =
    "⚠ {} endereço(s) protegido(s) não puderam ser abertos; adicione a lista novamente.";

// What LibraryState::registry_warning says when a save could not protect a
// URL; "{}" is the reason.
inline constexpr std::string_view protection_failed_message = "⚠ Não foi possível proteger os endereços das listas: {}";

// A display name as the registry stores it: trimmed, with "|" (the field
// separator) shown as "¦" and line breaks as spaces.
std::string stored_playlist_name(std::string_view typed);

// The changes below save the registry at once, its kept lines with it; a URL
// that could not be protected there leaves the message in
// LibraryState::registry_warning, for the status line. Loading the catalog of the entry they select is the
// caller's business.

// Registers the playlist at `path`, or updates the entry with that location
// (its name and source URL; the guide URL stays), and saves. Returns the
// entry's index.
std::size_t register_playlist(LibraryState& library, platform::Platform& platform, const std::string& name,
                              const std::filesystem::path& path, const std::optional<std::string>& source_url);

// Renames the entry to `text` trimmed and saves; white space only changes
// nothing.
void rename_playlist(LibraryState& library, platform::Platform& platform, std::size_t index, std::string_view text);

// Removes the entry (its files stay on disk; kept lines stay where they
// were among the others) and saves. Returns the entry
// that took its place, or the new last one, for the caller to select; with
// none left the selection is cleared and nothing is returned. An
// out-of-range index changes nothing and returns nothing.
std::optional<std::size_t> unregister_playlist(LibraryState& library, platform::Platform& platform,
                                               std::size_t index);

// Replaces the entry's guide URL and saves. An out-of-range index is ignored.
void set_playlist_epg_url(LibraryState& library, platform::Platform& platform, std::size_t index,
                          std::optional<std::string> url);


}  // namespace veld
