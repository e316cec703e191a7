#include "app/actions.h"

#include "app/app_state.h"
#include "catalog/m3u_loader.h"
#include "guide/download.h"
#include "library/playlist_actions.h"
#include "library/registry.h"
#include "library/remote.h"
#include "playback/supervision.h"
#include "text/text.h"

#include <string>
#include <utility>
#include <variant>

namespace veld {
namespace {

constexpr std::string_view reloaded_message = "Lista '{}' recarregada do disco.";
constexpr std::string_view syncing_message = "Sincronizando '{}' com o servidor...";

// The guide of the playlist just read: see load_playlist_file. An entry
// without a guide URL of its own remembers the one found.
std::optional<std::string> guide_url_for(AppState& state, std::optional<std::string> announced) {
  if (!state.selected_playlist) return announced;
  const std::size_t index = *state.selected_playlist;
  if (index >= state.playlists.size()) return std::nullopt;
  const PlaylistEntry& entry = state.playlists[index];
  std::optional<std::string> url;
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

}  // namespace

PlaylistLoad load_playlist_file(AppState& state, const std::string& path) {
  // Both outcomes drop the old catalog: free it before reading, so that a
  // reload of a large list never holds two catalogs at once.
  release_catalog(state);

  auto read = read_playlist_file(path, state.platform.clock);
  if (auto* error = std::get_if<PlaylistReadError>(&read)) {
    empty_catalog(state);
    find_playing_row(state, state);
    state.status_message = std::string(playlist_read_error_prefix) + error->description;
    return PlaylistLoad::Unreadable;
  }
  auto& [playlist, parse_time] = std::get<PlaylistRead>(read);
  const auto started = state.platform.clock.monotonic_now();

  if (auto guide_url = guide_url_for(state, std::move(playlist.header_guide_url))) {
    state.epg_url_buffer = *guide_url;
    start_guide_download(state, *guide_url);
  }
  install_catalog(state, std::move(playlist.items));
  find_playing_row(state, state);

  const auto elapsed = parse_time + (state.platform.clock.monotonic_now() - started);
  state.status_message = loaded_status(state.items.size(), elapsed, path);
  return PlaylistLoad::Loaded;
}

void select_playlist(AppState& state, std::size_t index) {
  if (index >= state.playlists.size()) return;
  state.selected_playlist = index;
  load_playlist_file(state, state.playlists[index].location);
}

void add_or_update_playlist(AppState& state, const std::string& name, const std::filesystem::path& path,
                            const std::optional<std::string>& source_url) {
  select_playlist(state, register_playlist(state, state.platform, name, path, source_url));
}

void remove_playlist(AppState& state, std::size_t index) {
  if (index >= state.playlists.size()) return;
  if (const auto next = unregister_playlist(state, state.platform, index)) {
    select_playlist(state, *next);
    return;
  }
  release_catalog(state);
  find_playing_row(state, state);
  state.status_message = no_playlist_message;
}

void refresh_playlist(AppState& state, std::size_t index) {
  if (index >= state.playlists.size()) return;
  const PlaylistEntry& entry = state.playlists[index];
  if (!entry.source_url) {
    const std::string name = entry.name;
    // A source address this user cannot open leaves only the copy on disk:
    // say so rather than report the reload as the refresh asked for.
    const bool source_unopened = entry.stored_source_url.has_value();
    const PlaylistLoad load = load_playlist_file(state, entry.location);
    if (source_unopened)
      state.status_message = text::fill(unopened_urls_message, {std::to_string(unopened_url_count(entry))});
    // A file that can no longer be read keeps the loader's error in view.
    else if (load == PlaylistLoad::Loaded)
      state.status_message = text::fill(reloaded_message, {name});
    return;
  }
  state.status_message = text::fill(syncing_message, {entry.name});
  start_refresh_job(state, state.platform, *entry.source_url, entry.location, entry.name);
}

void add_local_playlist(AppState& state) {
  auto choice = take_local_playlist(state);
  if (!choice) return;
  add_or_update_playlist(state, choice->name, choice->file, std::nullopt);
  state.add_form.add_window_open = false;
}

void update_guide_from_row(AppState& state) {
  if (state.guide_job_busy) return;
  if (auto url = take_guide_row_url(state, state.platform)) start_guide_download(state, std::move(*url));
}

void start_guide_download(AppState& state, std::string url) {
  start_guide_download(static_cast<GuideState&>(state), state.platform, std::move(url));
}

void apply_library_requests(AppState& state, const LibraryRequests& requests) {
  if (requests.pick) select_playlist(state, *requests.pick);
  const bool selected = has_valid_selection(state);
  if (requests.refresh_selected && selected) refresh_playlist(state, *state.selected_playlist);
  if (requests.remove_selected && selected) remove_playlist(state, *state.selected_playlist);
  if (requests.add_local) add_local_playlist(state);
  if (requests.update_guide) update_guide_from_row(state);
}

}  // namespace veld
