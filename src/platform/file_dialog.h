// The native "open file" dialog with the "Playlists M3U" filter
// (*.m3u, *.m3u8). The dialog waits for the user, so the program asks for it
// on the UI thread and shows it from a job.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace veld::platform {

class FileDialog {
public:
  // Shows the dialog and blocks until the user answers: the chosen file,
  // absent when the user cancels or no dialog can be shown. It owns all it
  // needs, so it may run on any thread and outlive the FileDialog, the
  // window included.
  using Chooser = std::function<std::optional<std::filesystem::path>()>;

  virtual ~FileDialog() = default;
  // Called on the UI thread; never blocks.
  virtual Chooser playlist_file_chooser() = 0;
};

// zenity on Linux, GetOpenFileNameW on Windows (owned by the window active
// on the UI thread when the chooser is made, so it stays modal to it).
class SystemFileDialog final : public FileDialog {
public:
  Chooser playlist_file_chooser() override;
};

}  // namespace veld::platform
