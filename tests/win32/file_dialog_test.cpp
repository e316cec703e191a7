// The open-file dialog answered as a user would: a helper thread finds it,
// reads its filter and its owner, then types a file name and confirms, or
// cancels. As in the program, the chooser is made on the thread of the
// active window and run on a thread of its own, while the window's thread
// keeps handling its messages. Like every window under wine it needs DISPLAY;
// without it the test skips.
#include "platform/file_dialog.h"
#include "platform/utf8_path.h"

#include "temp_dir.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <thread>

namespace veld::platform {
namespace {

using platform_test::eventually;
using testing::TempDir;

// Control ids of the system's open-file dialog.
constexpr int file_type_box = 0x470;  // cmb1
constexpr int file_name_box = 0x47C;  // cmb13
constexpr int file_name_edit = 0x480;  // edt1, in older layouts

HWND find_dialog() {
  struct Search {
    DWORD process = GetCurrentProcessId();
    HWND found = nullptr;
  } search;
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (owner == s->process && IsWindowVisible(window) && std::wstring(name) == L"#32770") {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

struct Answer {
  std::wstring file;        // typed and confirmed; empty: cancel
  std::wstring filter;      // the first filter's name, as shown
  HWND owner = nullptr;     // the dialog's owner window
  bool answered = false;
};

// Waits for the dialog on a thread of its own and answers it.
std::thread answer_dialog(Answer& answer) {
  return std::thread([&answer] {
    HWND dialog = nullptr;
    if (!eventually([&] { return (dialog = find_dialog()) != nullptr; }, std::chrono::seconds(20))) {
      return;
    }
    wchar_t text[64] = {};
    const HWND types = GetDlgItem(dialog, file_type_box);
    if (types != nullptr && SendMessageW(types, CB_GETLBTEXTLEN, 0, 0) < 64) {
      SendMessageW(types, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
    }
    answer.filter = text;
    answer.owner = GetWindow(dialog, GW_OWNER);
    if (answer.file.empty()) {
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    } else {
      const int box = GetDlgItem(dialog, file_name_box) != nullptr ? file_name_box : file_name_edit;
      SetDlgItemTextW(dialog, box, answer.file.c_str());
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      // A dialog that refused the name must not leave the test hanging.
      if (!eventually([&] { return !IsWindow(dialog); }, std::chrono::seconds(10))) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return;
      }
    }
    answer.answered = true;
  });
}

// Runs `choose` on a thread of its own, as a job does, handling this thread's
// messages meanwhile, as the program's frames do.
std::optional<std::filesystem::path> run_as_job(const FileDialog::Chooser& choose) {
  std::optional<std::filesystem::path> chosen;
  std::atomic<bool> done = false;
  std::thread job([&] {
    chosen = choose();
    done = true;
  });
  while (!done) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(10);
  }
  job.join();
  return chosen;
}

TEST(Win32FileDialog, ReturnsTheConfirmedFileAndNothingOnCancel) {
  wchar_t display[2];
  if (GetEnvironmentVariableW(L"DISPLAY", display, 2) == 0 &&
      GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
    GTEST_SKIP() << "no DISPLAY for wine's windows";
  }
  TempDir temp;
  const auto file = temp.path() / path_from_utf8("minha lista ção.m3u8");
  std::ofstream(file) << "#EXTM3U\n";
  // The program's window, active on this thread.
  const HWND window = CreateWindowExW(0, L"STATIC", L"Veld", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  SetForegroundWindow(window);
  SetActiveWindow(window);
  ASSERT_EQ(GetActiveWindow(), window);
  SystemFileDialog dialog;

  Answer pick;
  pick.file = file.native();
  auto picker = answer_dialog(pick);
  const auto chosen = run_as_job(dialog.playlist_file_chooser());
  picker.join();
  ASSERT_TRUE(pick.answered) << "no dialog appeared";
  EXPECT_EQ(pick.filter.substr(0, 13), L"Playlists M3U");
  EXPECT_EQ(pick.owner, window) << "the dialog is modal to the window it was asked from";
  ASSERT_TRUE(chosen.has_value());
  EXPECT_TRUE(std::filesystem::equivalent(*chosen, file)) << utf8_of(*chosen);
  EXPECT_EQ(chosen->filename(), file.filename());

  Answer cancel;
  auto canceller = answer_dialog(cancel);
  EXPECT_EQ(run_as_job(dialog.playlist_file_chooser()), std::nullopt);
  canceller.join();
  EXPECT_TRUE(cancel.answered);
  EXPECT_TRUE(IsWindowEnabled(window)) << "the owner is usable again once the dialog is gone";
  DestroyWindow(window);
}

}  // namespace
}  // namespace veld::platform
