// The playlist registry: "playlists.txt" in the data folder, one entry a line
// ("name|location|source_url|epg_url"), the URL fields stored protected.
#pragma once

#include "library/playlist_entry.h"
#include "platform/data_protection.h"
#include "platform/environment.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace veld {

struct AppState;

// The data folder "veldhome" (created when missing), or absent without a
// usable per-user folder.
std::optional<std::filesystem::path> data_folder_path(const platform::Environment& env);
// data folder / "playlists.txt", else the relative "playlists.txt".
std::filesystem::path playlists_file_path(const platform::Environment& env);
// data folder / "cache", else the relative "cache"; created on every call
// (errors ignored). Safe on worker threads.
std::filesystem::path cache_folder_path(const platform::Environment& env);

std::vector<PlaylistEntry> parse_playlists(std::string_view text, platform::DataProtection& protection);
std::string format_playlists(const std::vector<PlaylistEntry>& entries, platform::DataProtection& protection);

// A missing, unreadable or invalid file gives an empty registry.
std::vector<PlaylistEntry> load_playlists(const platform::Environment& env, platform::DataProtection& protection);
// Replaces the file through a temporary file and a rename, so the registry is
// never left truncated. Failures are silent.
void save_playlists(const std::vector<PlaylistEntry>& entries, const platform::Environment& env,
                    platform::DataProtection& protection);

// Selects the entry and loads its catalog (the load runs even when it was
// already selected). An out-of-range index is ignored.
void select_playlist(AppState& state, std::size_t index);

// Registers the playlist at `path`, or updates the entry with that location
// (its name and source URL; the guide URL stays), saves, then selects it.
void add_or_update_playlist(AppState& state, const std::string& name, const std::filesystem::path& path,
                            const std::optional<std::string>& source_url);

// Replaces the entry's guide URL and saves. An out-of-range index is ignored.
void set_playlist_epg_url(AppState& state, std::size_t index, std::optional<std::string> url);

}  // namespace veld
