// What the user's actions do across the features: opening a playlist (its
// catalog, its guide and what the registry remembers of it), registering,
// removing and refreshing playlists, and the guide downloads they start.
#pragma once

#include "catalog/m3u_loader.h"
#include "library/library_views.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veld {

struct AppState;

// Empties the catalog and reads the playlist at `path` on a worker
// (start_playlist_load), the browser naming it meanwhile after the selected
// entry when that is the file, else after the file. A job already done by
// the time it is started (a runner that runs jobs at once) is applied before
// this returns; otherwise the frame applies it.
void load_playlist_file(AppState& state, const std::string& path);

// Applies the latest load's result. The catalog becomes the playlist, then
// its guide is found: the selected entry's guide URL, else the one the
// playlist announces, else the one derived from an Xtream address
// (remembered in the entry), else, with no entry selected, the announced
// one. The guide download starts, the view resets and the status line
// reports the whole load, read included. A failed read empties the catalog
// and shows the error. Either way the player keeps playing what it played;
// its row is looked for again in the new catalog (find_playing_row).
void apply_playlist_load(AppState& state, PlaylistLoadResult&& result);

// Selects the entry and loads its catalog (the load runs even when it was
// already selected). An out-of-range index is ignored.
void select_playlist(AppState& state, std::size_t index);

// Registers the playlist at `path`, or updates the entry with that location
// (its name and source URL; the guide URL stays), saves, then selects it.
void add_or_update_playlist(AppState& state, const std::string& name, const std::filesystem::path& path,
                            const std::optional<std::string>& source_url);

// Removes the entry (its files stay on disk), saves, and selects the entry
// that took its place, or the new last one; with none left the catalog is
// emptied and the status line says so.
void remove_playlist(AppState& state, std::size_t index);

// "🔄 Atualizar Lista" on an entry: a local file is read again from disk
// (its load, once done, says so), a remote one downloaded again by a refresh
// job. Out of range: nothing.
void refresh_playlist(AppState& state, std::size_t index);

// "☆"/"⭐" on a row, or F: the item becomes a favourite of the playlist on
// screen or stops being one, and the favourites are saved.
void toggle_favourite_item(AppState& state, std::size_t row);

// "💾 Adicionar Lista Local": the chosen file is registered and opened, and
// the dialog closes; else the form shows why not.
void add_local_playlist(AppState& state);

// "🔄 Atualizar EPG": unless a guide download runs, the row's address becomes
// the selected entry's guide URL and is downloaded.
void update_guide_from_row(AppState& state);

// The guide download of `url`, as start_guide_download of the guide does it.
void start_guide_download(AppState& state, std::string url);

// The cross-feature clicks of the library's views, in the order they occur
// on screen.
void apply_library_requests(AppState& state, const LibraryRequests& requests);

// Moves the guide's times from the correction they carry to the selected
// playlist's (none without a selection): one pass over the guide, made when
// a guide is applied and when the correction changes.
void apply_guide_correction(AppState& state);

inline constexpr std::string_view no_playlist_message = "Nenhuma lista configurada.";

}  // namespace veld
