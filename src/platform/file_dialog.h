// The native "open file" dialog with the "Playlists M3U" filter
// (*.m3u, *.m3u8). It blocks until the user answers.
#pragma once

#include <filesystem>
#include <optional>

namespace veld::platform {

class FileDialog {
public:
  virtual ~FileDialog() = default;
  // Absent when the user cancels or no dialog can be shown.
  virtual std::optional<std::filesystem::path> choose_playlist_file() = 0;
};

// zenity on Linux, GetOpenFileNameW on Windows.
class SystemFileDialog final : public FileDialog {
public:
  std::optional<std::filesystem::path> choose_playlist_file() override;
};

}  // namespace veld::platform
