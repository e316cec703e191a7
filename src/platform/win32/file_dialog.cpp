// The open-file dialog on Windows: GetOpenFileNameW with the one playlist
// filter, owned by the active window of the calling thread so it is modal to
// the program. No title and no start folder: the system's defaults.
#include "platform/file_dialog.h"

#include "platform/win32/wide.h"

#include <commdlg.h>

namespace veld::platform {
namespace {

// Pairs of display name and patterns, ended by an empty name.
constexpr wchar_t filter[] = L"Playlists M3U\0*.m3u;*.m3u8\0";
// Room for long paths, which MAX_PATH would cut off.
constexpr DWORD buffer_size = 32768;

}  // namespace

std::optional<std::filesystem::path> SystemFileDialog::choose_playlist_file() {
  std::wstring buffer(buffer_size, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = ::GetActiveWindow();
  dialog.lpstrFilter = filter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = buffer_size;
  // OFN_NOCHANGEDIR: the data files may be relative to the working folder,
  // which the dialog would otherwise move to the chosen file's folder.
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
  // False both when the user cancels and when no dialog can be shown.
  if (!::GetOpenFileNameW(&dialog)) return std::nullopt;
  if (const auto end = buffer.find(L'\0'); end != std::wstring::npos) buffer.resize(end);
  if (buffer.empty()) return std::nullopt;
  return std::filesystem::path(buffer);
}

}  // namespace veld::platform
