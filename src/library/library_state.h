// The registered playlists, the selection, the rename editor, the remove
// confirmation, the add dialog and its jobs: the playlist download and the
// file dialog.
#pragma once

#include "library/playlist_entry.h"
#include "library/remote.h"
#include "services/jobs.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace veld {

// What the file dialog's job sends: the chosen file, absent when the user
// cancelled.
using FileDialogJobResult = std::variant<std::optional<std::filesystem::path>, JobFailure>;

struct AddPlaylistForm {
  int add_mode = 0;        // 0 M3U playlist, 1 Xtream Codes
  int add_m3u_source = 0;  // 0 local file, 1 web address
  std::string add_name;
  std::optional<std::filesystem::path> add_local_file;
  std::string add_web_url;
  bool add_xtream_has_full_url = false;
  std::string add_xtream_url;
  std::string add_xtream_host;
  std::string add_xtream_user;
  std::string add_xtream_password;
  std::optional<std::string> add_error;
  bool add_window_open = false;
  bool playlist_job_busy = false;
  bool file_dialog_busy = false;  // the file dialog is open; it outlasts a closed add dialog
};

struct LibraryState {
  std::vector<PlaylistEntry> playlists;
  std::optional<std::size_t> selected_playlist;
  // What the registry file held that gives no entry, written back with it.
  std::vector<KeptRegistryLine> kept_registry_lines;
  std::string rename_buffer;
  std::string epg_url_buffer;
  bool rename_active = false;
  // The entry "🗑 Remover" asks about while its confirmation is open.
  std::optional<std::size_t> remove_confirmation;
  AddPlaylistForm add_form;
  std::optional<OneShotReceiver<PlaylistJobResult>> playlist_job;
  std::optional<OneShotReceiver<FileDialogJobResult>> file_dialog_job;
  // Set by start-up for what the registry file held that could not be read
  // or opened, and by a save that could not protect a URL; the frame moves it
  // to the status line.
  std::optional<std::string> registry_warning;
  // The newest playlist job's cancel request.
  std::shared_ptr<DownloadCancel> playlist_job_cancel;
};

}  // namespace veld
