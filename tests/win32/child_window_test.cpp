// The video host window against real windows: a top-level window of the
// test is the parent, and the child is inspected through user32. Wine draws
// on an X server, so without DISPLAY (an Xvfb in the test runs) these skip.
#include "platform/child_window.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace veld::platform {
namespace {

HWND window_of(NativeWindowHandle handle) {
  return reinterpret_cast<HWND>(static_cast<std::intptr_t>(handle));
}

NativeWindowHandle handle_of(HWND window) {
  return static_cast<NativeWindowHandle>(reinterpret_cast<std::intptr_t>(window));
}

class Win32ChildWindow : public ::testing::Test {
protected:
  void SetUp() override {
    wchar_t display[2];
    if (GetEnvironmentVariableW(L"DISPLAY", display, 2) == 0 &&
        GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
      GTEST_SKIP() << "no DISPLAY for wine's windows";
    }
    WNDCLASSW parent_class{};
    parent_class.lpfnWndProc = DefWindowProcW;
    parent_class.hInstance = GetModuleHandleW(nullptr);
    parent_class.lpszClassName = L"VeldTestParent";
    RegisterClassW(&parent_class);  // fails harmlessly when already registered
    parent_ = CreateWindowExW(0, L"VeldTestParent", L"Veld test", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              50, 50, 640, 480, nullptr, nullptr, parent_class.hInstance, nullptr);
    // Wine keeps the display driver its wineserver started with: a server
    // of this prefix that started without DISPLAY has none (wineserver -k).
    ASSERT_NE(parent_, nullptr) << "no window: error " << GetLastError();
  }
  void TearDown() override {
    if (parent_ != nullptr) DestroyWindow(parent_);
  }

  // The window's rectangle in its parent's client coordinates.
  RECT placement(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    MapWindowPoints(HWND_DESKTOP, parent_, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  }

  HWND parent_ = nullptr;
};

TEST_F(Win32ChildWindow, CreateShowMoveHideDestroy) {
  auto windows = make_system_child_windows();
  const auto created = windows->create(handle_of(parent_));
  ASSERT_TRUE(created.has_value());
  const HWND window = window_of(*created);
  EXPECT_EQ(GetAncestor(window, GA_PARENT), parent_);
  wchar_t name[32] = {};
  GetClassNameW(window, name, 32);
  EXPECT_EQ(_wcsicmp(name, L"STATIC"), 0);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  EXPECT_EQ(style & (WS_CHILD | WS_CLIPSIBLINGS), static_cast<DWORD>(WS_CHILD | WS_CLIPSIBLINGS));
  EXPECT_FALSE(IsWindowVisible(window));
  const RECT initial = placement(window);
  EXPECT_EQ(initial.left, 0);
  EXPECT_EQ(initial.top, 0);
  EXPECT_EQ(initial.right - initial.left, 100);
  EXPECT_EQ(initial.bottom - initial.top, 100);

  windows->show(*created);
  EXPECT_TRUE(IsWindowVisible(window));

  windows->move(*created, 10, 20, 320, 180);
  const RECT moved = placement(window);
  EXPECT_EQ(moved.left, 10);
  EXPECT_EQ(moved.top, 20);
  EXPECT_EQ(moved.right - moved.left, 320);
  EXPECT_EQ(moved.bottom - moved.top, 180);

  windows->hide(*created);
  EXPECT_FALSE(IsWindowVisible(window));

  windows->destroy(*created);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(Win32ChildWindow, AMissingParentFailsCreateAndDeadWindowsAreSilent) {
  auto windows = make_system_child_windows();
  const auto created = windows->create(handle_of(parent_));
  ASSERT_TRUE(created.has_value());
  // The parent goes first, as when the main window closes before the player.
  DestroyWindow(parent_);
  const HWND gone = parent_;
  parent_ = nullptr;
  EXPECT_FALSE(IsWindow(window_of(*created)));
  windows->show(*created);
  windows->move(*created, 1, 1, 10, 10);
  windows->hide(*created);
  windows->destroy(*created);

  EXPECT_EQ(windows->create(handle_of(gone)), std::nullopt);
  EXPECT_EQ(windows->create(0), std::nullopt);
}

TEST(Win32ChildWindowOptions, ThePlayerNeedsNothingExtraOnWindows) {
  EXPECT_TRUE(player_embedding_options().empty());
  EXPECT_TRUE(player_embedding_unset_environment().empty());
}

}  // namespace
}  // namespace veld::platform
