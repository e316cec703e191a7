// The registered playlists, the selection, the rename editor, the add dialog
// and the playlist download job.
#pragma once

#include "library/playlist_entry.h"
#include "library/remote.h"
#include "services/jobs.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veld {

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
};

struct LibraryState {
  std::vector<PlaylistEntry> playlists;
  std::optional<std::size_t> selected_playlist;
  std::string rename_buffer;
  std::string epg_url_buffer;
  bool rename_active = false;
  AddPlaylistForm add_form;
  std::optional<OneShotReceiver<PlaylistJobResult>> playlist_job;
  // The newest playlist job's cancel request.
  std::shared_ptr<DownloadCancel> playlist_job_cancel;
};

}  // namespace veld
