// Per-user folders, resolved from an Environment. One implementation per OS:
// the Windows names (APPDATA, LOCALAPPDATA, USERPROFILE) map to the XDG folders
// and HOME on Linux.
#pragma once

#include "platform/environment.h"

#include <filesystem>
#include <optional>

namespace veld::platform {

// Folder that holds "veldhome" (APPDATA; $XDG_DATA_HOME, else
// $HOME/.local/share). Absent when neither is set.
std::optional<std::filesystem::path> roaming_data_root(const Environment& env);

// The application's data folder "veldhome" in that root (not created here).
inline std::optional<std::filesystem::path> app_data_folder(const Environment& env) {
  auto root = roaming_data_root(env);
  if (!root) return std::nullopt;
  return *root / "veldhome";
}

// Folder that holds "Veld/bin" for a private player copy (LOCALAPPDATA; the
// same folder as roaming_data_root on Linux). Absent when unknown.
std::optional<std::filesystem::path> local_data_root(const Environment& env);

// The user's home folder (USERPROFILE; $HOME). Absent when unset.
std::optional<std::filesystem::path> home_folder(const Environment& env);

// Where the player's control channel lives: the Windows named pipe, or a Unix
// socket "veld_mpv_pipe" in $XDG_RUNTIME_DIR, else in a 0700 folder of our own
// under the temporary folder (created here, refused if another user owns it).
std::filesystem::path player_ipc_path(const Environment& env);

// Removes the file at `endpoint` when, without following a link, it is a
// socket: a killed player leaves its socket behind. Anything else at that
// path is left alone. A named pipe leaves no file: nothing to do on Windows.
void remove_player_socket(const std::filesystem::path& endpoint);

// Creates `folder` (and its parents) when missing, the folder itself closed
// to other users; an existing one of ours that others may enter is closed
// too. Never follows a link at `folder`. On Windows the per-user profile is
// private already: the folder is only created.
void make_private_folder(const std::filesystem::path& folder);

// Closes a regular file of ours that others may read or write (0600); a
// link, another user's file or anything else is left alone. Nothing to do
// on Windows.
void make_private_file(const std::filesystem::path& file);

}  // namespace veld::platform
