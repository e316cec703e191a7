/*
 * Carries out what the add form, the rename editor and the guide URL row ask for, working on the
 * shared LibraryState. Input is trimmed and checked here first; a refusal in the add form becomes
 * add_error and starts no job, and accepted values go on to the download jobs or the registry
 * functions. Choosing a local file takes two steps: choose_local_file starts the dialog as a job,
 * and apply_chosen_file later puts its result into the form, where take_local_playlist picks it
 * up.
 */
#include "library/playlist_actions.h"

#include "library/library_state.h"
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
  // Only the last extension goes: "canais.br.m3u8" becomes "canais.br".
  const std::string stem = platform::utf8_of(file.stem());
  if (stem.empty() || !text::is_valid_utf8(stem)) return std::string(default_file_name);
  return stem;
}

std::string trimmed(std::string_view s) { return std::string(text::trim(s)); }

}  // namespace

// The index is compared with the list's size as well, since a stored index says nothing about how
// many entries there are now. Check this before indexing playlists.
bool has_valid_selection(const LibraryState& library) {
  return library.selected_playlist && *library.selected_playlist < library.playlists.size();
}

void choose_local_file(LibraryState& library, platform::Platform& platform) {
  if (library.add_form.file_dialog_busy) return;
  library.add_form.file_dialog_busy = true;
  start_returning_job(library.file_dialog_job, platform.jobs,
                      [choose = platform.file_dialog.playlist_file_chooser()](platform::Processes&) {
                        return FileDialogJobResult(choose());
                      });
}

void apply_chosen_file(LibraryState& library, FileDialogJobResult&& result) {
  AddPlaylistForm& form = library.add_form;
  form.file_dialog_busy = false;
  if (auto* failure = std::get_if<JobFailure>(&result)) {
    form.add_error = std::move(failure->message);
    return;
  }
  auto& picked = std::get<std::optional<std::filesystem::path>>(result);
  // A cancelled dialog leaves the file and name chosen earlier as they were.
  if (!picked) return;
  // Fills in a blank name only, so a typed one survives. It has to read the path before the next
  // line moves it away.
  if (text::trim(form.add_name).empty()) form.add_name = name_from_file(*picked);
  form.add_local_file = std::move(picked);
}

std::optional<LocalPlaylistChoice> take_local_playlist(LibraryState& library) {
  AddPlaylistForm& form = library.add_form;
  std::optional<std::filesystem::path> file = std::move(form.add_local_file);
  // Moving from an optional leaves it engaged with a moved-from path, so without the reset the
  // form would still seem to have a file. The file is taken even when the path is refused below,
  // and must then be chosen again.
  form.add_local_file.reset();
  if (!file) {
    form.add_error = std::string(no_file_chosen_message);
    return std::nullopt;
  }
  // Linux paths may hold what the registry line cannot: such a file would
  // come back as a different entry at the next start.
  if (file->string().find_first_of("|\r\n") != std::string::npos) {
    form.add_error = std::string(unstorable_path_message);
    return std::nullopt;
  }
  std::string name = trimmed(form.add_name);
  // With a blank name, "/tv/canais.m3u8" is listed as "canais".
  if (name.empty()) name = name_from_file(*file);
  return LocalPlaylistChoice{std::move(name), std::move(*file)};
}

void add_web_playlist(LibraryState& library, platform::Platform& platform) {
  AddPlaylistForm& form = library.add_form;
  std::string url = trimmed(form.add_web_url);
  std::string name = trimmed(form.add_name);
  if (name.empty()) name = default_web_name;
  if (!has_http_scheme(url)) {
    form.add_error = std::string(web_scheme_message);
    return;
  }
  start_add_url_job(library, platform, std::move(url), std::move(name));
}

void add_xtream_playlist(LibraryState& library, platform::Platform& platform) {
  AddPlaylistForm& form = library.add_form;
  std::string name = trimmed(form.add_name);
  if (name.empty()) name = default_xtream_name;
  std::string url;
  if (form.add_xtream_has_full_url) {
    url = trimmed(form.add_xtream_url);
  } else {
    // Building can fail, and its message then goes to the form before any job starts.
    auto built = build_xtream_url(form.add_xtream_host, form.add_xtream_user, form.add_xtream_password);
    if (auto* error = std::get_if<XtreamError>(&built)) {
      form.add_error = std::move(error->message);
      return;
    }
    url = std::move(std::get<XtreamUrl>(built).url);
  }
  // Applies to both ways of giving the address, typed whole or built from its parts.
  if (!has_http_scheme(url)) {
    form.add_error = std::string(xtream_scheme_message);
    return;
  }
  start_add_xtream_job(library, platform, std::move(url), std::move(name));
}

// The typed fields stay for the next opening, and file_dialog_busy is left alone because the file
// dialog may still be open.
void close_add_dialog(LibraryState& library) {
  library.add_form.add_window_open = false;
  library.add_form.playlist_job_busy = false;
}

void open_add_dialog(LibraryState& library) {
  library.add_form.add_window_open = true;
  library.add_form.add_error.reset();
}

void begin_rename(LibraryState& library) {
  if (!has_valid_selection(library)) return;
  // Editing happens on a copy, so cancel_rename only has to close the editor.
  library.rename_buffer = library.playlists[*library.selected_playlist].name;
  library.rename_active = true;
}

void commit_rename(LibraryState& library, platform::Platform& platform) {
  if (has_valid_selection(library)) rename_playlist(library, platform, *library.selected_playlist, library.rename_buffer);
  // Closes the editor even when the selection is no longer valid and nothing was renamed.
  library.rename_active = false;
}

void cancel_rename(LibraryState& library) { library.rename_active = false; }

std::optional<std::string> take_guide_row_url(LibraryState& library, platform::Platform& platform) {
  std::string url = trimmed(library.epg_url_buffer);
  if (url.empty()) return std::nullopt;
  // Storing the address needs a selected entry, but the address is returned either way. A blank
  // field returned earlier, so it never overwrites a stored address.
  if (has_valid_selection(library)) set_playlist_epg_url(library, platform, *library.selected_playlist, url);
  return url;
}

}  // namespace veld
