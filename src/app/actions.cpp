/*
 * Carries out the playlist and guide actions a user asks for, all of them on one shared AppState.
 * Picking, adding and reloading from disk end in start_load, and the result comes back through
 * apply_playlist_load, which fills the catalog, personal lists and status message and may start a
 * guide download. An entry with a readable source address is instead refreshed by a job of its
 * own. The selected index ties the steps together: it has to be set before a load starts, and it
 * is looked up again when the result is applied.
 */
#include "app/actions.h"

#include "app/app_state.h"
#include "app/poll_jobs.h"
#include "catalog/m3u_loader.h"
#include "catalog/personal_lists.h"
#include "guide/corrections.h"
#include "guide/download.h"
#include "library/playlist_actions.h"
#include "library/registry.h"
#include "library/remote.h"
#include "playback/supervision.h"
#include "text/text.h"

#include <array>
#include <string>
#include <utility>
#include <variant>

namespace veld {
namespace {

constexpr std::string_view reloaded_message = "Lista '{}' recarregada do disco.";
constexpr std::string_view syncing_message = "Sincronizando '{}' com o servidor...";

// The guide of the playlist just read: see apply_playlist_load. An entry
// without a guide URL of its own remembers the one found.
std::optional<std::string> guide_url_for(AppState& state, std::optional<std::string> announced) {
  // With nothing selected there is no entry to remember an address, so the announced one is used
  // as it is.
  if (!state.selected_playlist) return announced;
  const std::size_t index = *state.selected_playlist;
  // An index past the end gives no guide at all, even if the file announced one.
  if (index >= state.playlists.size()) return std::nullopt;
  const PlaylistEntry& entry = state.playlists[index];
  std::optional<std::string> url;
  // The entry's own address wins over the one announced by the file, and deriving one from the
  // source address is the last resort.
  if (entry.epg_url) {
    url = entry.epg_url;
  } else if (announced) {
    url = std::move(announced);
  } else if (entry.source_url) {
    url = derive_xtream_guide_url(*entry.source_url);
  }
  if (!entry.epg_url && url) set_playlist_epg_url(state, state.platform, index, url);
  return url;
}

// Starts the load; a runner that has already run the job leaves its result
// to apply at once.
void start_load(AppState& state, std::string path, std::string name, std::optional<std::string> loaded_message) {
  // Has to come before the PlaylistLoading below, which moves path away.
  std::vector<RememberedItem> remembered = items_to_find(state.personal, path);
  start_playlist_load(state, state.platform,
                      PlaylistLoading{std::move(path), std::move(name), std::move(loaded_message), std::move(remembered)});
  // The rows of the old catalog are gone.
  find_playing_row(state, state);
  poll_playlist_load(state);
}

}  // namespace

void load_playlist_file(AppState& state, const std::string& path) {
  std::string name = playlist_file_label(path);
  // The entry's name replaces the file label only when this path belongs to the selected entry.
  if (state.selected_playlist && *state.selected_playlist < state.playlists.size() &&
      state.playlists[*state.selected_playlist].location == path)
    name = state.playlists[*state.selected_playlist].name;
  start_load(state, path, std::move(name), std::nullopt);
}

void apply_playlist_load(AppState& state, PlaylistLoadResult&& result) {
  // A result that no pending load is waiting for is dropped.
  if (!state.playlist_loading) return;
  // Taken out and cleared first, so the load counts as finished on the failure path too.
  const PlaylistLoading loading = std::move(*state.playlist_loading);
  state.playlist_loading.reset();
  if (auto* failure = std::get_if<JobFailure>(&result)) {
    empty_catalog(state);
    find_playing_row(state, state);
    state.status_message = std::move(failure->message);
    return;
  }
  // Bound by reference, so the parts of the playlist can be moved into the state below.
  auto& [playlist, read_time] = std::get<PlaylistRead>(result);
  const auto started = state.platform.clock.monotonic_now();

  if (auto guide_url = guide_url_for(state, std::move(playlist.header_guide_url))) {
    state.epg_url_buffer = *guide_url;
    start_guide_download(state, *guide_url);
  }
  install_catalog(state, std::move(playlist.items));
  install_personal_lists(state, loading.path, playlist.remembered);
  state.catalog_codepoints = std::move(playlist.codepoints);
  // Runs once the new items are in place, because the row is looked up among them.
  find_playing_row(state, state);

  // The read time that came with the result plus the time spent here: 300 ms and 20 ms show as 320
  // ms.
  const auto elapsed = read_time + (state.platform.clock.monotonic_now() - started);
  state.status_message = loading.loaded_message ? *loading.loaded_message
                                                : loaded_status(state.items.size(), elapsed, loading.path);
}

void select_playlist(AppState& state, std::size_t index) {
  if (index >= state.playlists.size()) return;
  // Set before the load, which takes the entry's name, and later its guide address, through this
  // index.
  state.selected_playlist = index;
  load_playlist_file(state, state.playlists[index].location);
}

void add_or_update_playlist(AppState& state, const std::string& name, const std::filesystem::path& path,
                            const std::optional<std::string>& source_url) {
  select_playlist(state, register_playlist(state, state.platform, name, path, source_url));
}

void remove_playlist(AppState& state, std::size_t index) {
  if (index >= state.playlists.size()) return;
  // Done while the entry still exists, since its location is the key to the lists.
  const std::array<bool, 2> forgotten = forget_playlist_lists(state, state.playlists[index].location);
  // The flags are indexed by the enum's value, and only a list whose flag is set is written to
  // disk.
  for (const PersonalList list : {PersonalList::Favourites, PersonalList::Recents})
    if (forgotten[static_cast<std::size_t>(list)]) save_personal_list(state.personal, list, state.platform.environment);
  // Gives the index to select next, or nothing, in which case the catalog is released.
  if (const auto next = unregister_playlist(state, state.platform, index)) {
    select_playlist(state, *next);
    return;
  }
  // Comes before the release, so a load under way is not left to fill the catalog again.
  cancel_playlist_load(state);
  release_catalog(state, state.platform.jobs);
  find_playing_row(state, state);
  state.status_message = no_playlist_message;
}

void refresh_playlist(AppState& state, std::size_t index) {
  if (index >= state.playlists.size()) return;
  const PlaylistEntry& entry = state.playlists[index];
  if (!entry.source_url) {
    // A source address this user cannot open leaves only the copy on disk:
    // say so rather than report the reload as the refresh asked for. A file
    // that can no longer be read keeps the loader's error in view.
    std::string loaded = entry.stored_source_url.has_value()
                             ? text::fill(unopened_urls_message, {std::to_string(unopened_url_count(entry))})
                             : text::fill(reloaded_message, {entry.name});
    start_load(state, entry.location, entry.name, std::move(loaded));
    return;
  }
  // Set before the job starts, so it cannot overwrite a message set by the start itself.
  state.status_message = text::fill(syncing_message, {entry.name});
  start_refresh_job(state, state.platform, *entry.source_url, entry.location, entry.name);
}

void toggle_favourite_item(AppState& state, std::size_t row) {
  if (toggle_favourite(state, row)) save_personal_list(state.personal, PersonalList::Favourites, state.platform.environment);
}

void add_local_playlist(AppState& state) {
  auto choice = take_local_playlist(state);
  if (!choice) return;
  add_or_update_playlist(state, choice->name, choice->file, std::nullopt);
  // Reached only after a choice was taken; otherwise the window stays as it was.
  state.add_form.add_window_open = false;
}

void update_guide_from_row(AppState& state) {
  // Checked before the address is taken from the row, so a busy job leaves the row alone.
  if (state.guide_job_busy) return;
  if (auto url = take_guide_row_url(state, state.platform)) start_guide_download(state, std::move(*url));
}

void start_guide_download(AppState& state, std::string url) {
  // Passes on to the three-argument overload, which is given only the GuideState part of the
  // state.
  start_guide_download(static_cast<GuideState&>(state), state.platform, std::move(url));
}

void apply_library_requests(AppState& state, const LibraryRequests& requests) {
  // The pick goes first, so a refresh or removal in the same batch acts on the newly picked
  // playlist.
  if (requests.pick) select_playlist(state, *requests.pick);
  const bool selected = has_valid_selection(state);
  if (requests.refresh_selected && selected) refresh_playlist(state, *state.selected_playlist);
  if (requests.remove_selected && selected) remove_playlist(state, *state.selected_playlist);
  if (requests.add_local) add_local_playlist(state);
  if (requests.update_guide) update_guide_from_row(state);
  // The selection is checked afresh, because the removal or addition above may have changed it.
  if (requests.guide_correction && has_valid_selection(state)) {
    set_correction(state.guide_corrections, state.playlists[*state.selected_playlist].location,
                   *requests.guide_correction);
    save_corrections(state.guide_corrections, state.platform.environment);
    apply_guide_correction(state);
  }
}

void apply_guide_correction(AppState& state) {
  const int wanted = has_valid_selection(state)
                         ? correction_for(state.guide_corrections, state.playlists[*state.selected_playlist].location)
                         : 0;
  // Shifts by the difference only, since the times already carry the applied correction: from 60
  // to -30 the shift is -90, and a repeated call shifts by 0. Without a valid selection the wanted
  // value is 0, which undoes the earlier shift. The applied field must match what the guide's
  // times carry, or the error stays in every later shift.
  shift_programme_times(state.guide, wanted - state.guide_correction_applied);
  state.guide_correction_applied = wanted;
}

}  // namespace veld
