// The open-file dialog on Windows: GetOpenFileNameW with the one playlist
// filter. It runs on a job's thread, owned by the window that was active on
// the UI thread when the chooser was made, so it stays modal to the program
// (the system disables the owner while the dialog is open) and the program's
// window keeps drawing. No title and no start folder: the system's defaults.
#include "platform/file_dialog.h"

#include "platform/win32/wide.h"

#include <commdlg.h>
#include <objbase.h>

namespace veld::platform {
namespace {

// Pairs of display name and patterns, ended by an empty name.
constexpr wchar_t filter[] = L"Playlists M3U\0*.m3u;*.m3u8\0";
// Room for long paths, which MAX_PATH would cut off.
constexpr DWORD buffer_size = 32768;

std::optional<std::filesystem::path> show_dialog(HWND owner) {
  std::wstring buffer(buffer_size, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = buffer_size;
  // OFN_NOCHANGEDIR: the data files may be relative to the working folder,
  // which the dialog would otherwise move, for every thread, to the chosen
  // file's folder.
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
  // False both when the user cancels and when no dialog can be shown.
  if (!::GetOpenFileNameW(&dialog)) return std::nullopt;
  if (const auto end = buffer.find(L'\0'); end != std::wstring::npos) buffer.resize(end);
  if (buffer.empty()) return std::nullopt;
  return std::filesystem::path(buffer);
}

}  // namespace

FileDialog::Chooser SystemFileDialog::playlist_file_chooser() {
  // A worker thread has no active window of its own: the owner is taken here.
  const HWND owner = ::GetActiveWindow();
  return [owner]() -> std::optional<std::filesystem::path> {
    // The dialog's folder views are shell COM objects, which want a
    // single-threaded apartment on the thread that shows them; a job's
    // thread starts with none.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    auto chosen = show_dialog(owner);
    if (SUCCEEDED(com)) ::CoUninitialize();
    return chosen;
  };
}

}  // namespace veld::platform
