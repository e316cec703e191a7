#include "library/playlist_actions.h"

#include "app/app_state.h"
#include "guide/download.h"
#include "library/registry.h"
#include "library/remote.h"
#include "text/text.h"
#include "platform/utf8_path.h"

#include <string>

namespace veld {
namespace {

bool has_http_scheme(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

// The file's stem as a display name, or "Lista".
std::string name_from_file(const std::filesystem::path& file) {
  const std::string stem = platform::utf8_of(file.stem());
  if (stem.empty() || !text::is_valid_utf8(stem)) return std::string(default_file_name);
  return stem;
}

std::string trimmed(std::string_view s) { return std::string(text::trim(s)); }

}  // namespace

bool has_valid_selection(const AppState& state) {
  return state.selected_playlist && *state.selected_playlist < state.playlists.size();
}

void choose_local_file(AppState& state) {
  auto picked = state.platform.file_dialog.choose_playlist_file();
  if (!picked) return;
  AddPlaylistForm& form = state.add_form;
  if (text::trim(form.add_name).empty()) form.add_name = name_from_file(*picked);
  form.add_local_file = std::move(picked);
}

void add_local_playlist(AppState& state) {
  AddPlaylistForm& form = state.add_form;
  std::optional<std::filesystem::path> file = std::move(form.add_local_file);
  form.add_local_file.reset();
  if (!file) {
    form.add_error = std::string(no_file_chosen_message);
    return;
  }
  // Linux paths may hold what the registry line cannot: such a file would
  // come back as a different entry at the next start.
  if (file->string().find_first_of("|\r\n") != std::string::npos) {
    form.add_error = std::string(unstorable_path_message);
    return;
  }
  std::string name = trimmed(form.add_name);
  if (name.empty()) name = name_from_file(*file);
  add_or_update_playlist(state, name, *file, std::nullopt);
  form.add_window_open = false;
}

void add_web_playlist(AppState& state) {
  AddPlaylistForm& form = state.add_form;
  std::string url = trimmed(form.add_web_url);
  std::string name = trimmed(form.add_name);
  if (name.empty()) name = default_web_name;
  if (!has_http_scheme(url)) {
    form.add_error = std::string(web_scheme_message);
    return;
  }
  start_add_url_job(state, std::move(url), std::move(name));
}

void add_xtream_playlist(AppState& state) {
  AddPlaylistForm& form = state.add_form;
  std::string name = trimmed(form.add_name);
  if (name.empty()) name = default_xtream_name;
  std::string url;
  if (form.add_xtream_has_full_url) {
    url = trimmed(form.add_xtream_url);
  } else {
    auto built = build_xtream_url(form.add_xtream_host, form.add_xtream_user, form.add_xtream_password);
    if (auto* error = std::get_if<XtreamError>(&built)) {
      form.add_error = std::move(error->message);
      return;
    }
    url = std::move(std::get<XtreamUrl>(built).url);
  }
  if (!has_http_scheme(url)) {
    form.add_error = std::string(xtream_scheme_message);
    return;
  }
  start_add_xtream_job(state, std::move(url), std::move(name));
}

void close_add_dialog(AppState& state) {
  state.add_form.add_window_open = false;
  state.add_form.playlist_job_busy = false;
}

void open_add_dialog(AppState& state) {
  state.add_form.add_window_open = true;
  state.add_form.add_error.reset();
}

void begin_rename(AppState& state) {
  if (!has_valid_selection(state)) return;
  state.rename_buffer = state.playlists[*state.selected_playlist].name;
  state.rename_active = true;
}

void commit_rename(AppState& state) {
  if (has_valid_selection(state)) rename_playlist(state, *state.selected_playlist, state.rename_buffer);
  state.rename_active = false;
}

void cancel_rename(AppState& state) { state.rename_active = false; }

void remove_selected_playlist(AppState& state) {
  if (has_valid_selection(state)) remove_playlist(state, *state.selected_playlist);
}

void refresh_selected_playlist(AppState& state) {
  if (has_valid_selection(state)) refresh_playlist(state, *state.selected_playlist);
}

void update_guide_from_row(AppState& state) {
  if (state.guide_job_busy) return;
  std::string url = trimmed(state.epg_url_buffer);
  if (url.empty()) return;
  if (has_valid_selection(state)) set_playlist_epg_url(state, *state.selected_playlist, url);
  start_guide_download(state, std::move(url));
}

}  // namespace veld
