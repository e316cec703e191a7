// The video host window on Windows: a "STATIC" child of the main window,
// created hidden and placed by the player view. The window belongs to the
// thread that creates it, the UI thread, whose message loop serves it.
// Every call is silent on failure: a window that died with its parent is
// simply no longer there.
#include "platform/child_window.h"

#include "platform/win32/wide.h"

#include <algorithm>
#include <cstdint>

namespace veld::platform {
namespace {

HWND window_of(NativeWindowHandle handle) {
  return reinterpret_cast<HWND>(static_cast<std::intptr_t>(handle));
}

class Win32ChildWindows final : public ChildWindows {
public:
  std::optional<NativeWindowHandle> create(NativeWindowHandle parent) override {
    const HWND window =
        ::CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                          100, 100, window_of(parent), nullptr, nullptr, nullptr);
    if (window == nullptr) return std::nullopt;
    ::ShowWindow(window, SW_HIDE);
    return static_cast<NativeWindowHandle>(reinterpret_cast<std::intptr_t>(window));
  }

  void show(NativeWindowHandle window) override { ::ShowWindow(window_of(window), SW_SHOW); }

  void hide(NativeWindowHandle window) override { ::ShowWindow(window_of(window), SW_HIDE); }

  void move(NativeWindowHandle window, int x, int y, int width, int height) override {
    ::MoveWindow(window_of(window), x, y, std::max(width, 0), std::max(height, 0), TRUE);
  }

  void destroy(NativeWindowHandle window) override { ::DestroyWindow(window_of(window)); }
};

}  // namespace

std::unique_ptr<ChildWindows> make_system_child_windows() {
  return std::make_unique<Win32ChildWindows>();
}

// On Windows the player embeds into the window handle it is given with no
// further options, and no variable of ours steers it elsewhere.
std::vector<std::string> player_embedding_options() { return {}; }

std::vector<std::string> player_embedding_unset_environment() { return {}; }

}  // namespace veld::platform
