// The X11 video host window against a real X server, an Xvfb of the test's
// own, inspected through a second connection.
#include "platform/child_window.h"

#include "test_support.h"
#include "x_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <X11/Xlib.h>

namespace veld::platform {
namespace {

using platform_test::eventually;
using testing::XServer;

XServer server;

class X11ChildWindow : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    server.start();
    if (server.running()) ::setenv("DISPLAY", server.name().c_str(), 1);
  }
  static void TearDownTestSuite() { server.stop(); }

  void SetUp() override {
    if (!server.running()) GTEST_SKIP() << server.problem();
    display_ = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display_, nullptr);
    parent_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 400, 300, 0, 0, 0);
    XMapWindow(display_, parent_);
    XSync(display_, False);
  }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  bool is_child_of_parent(NativeWindowHandle window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, parent_, &root, &parent, &children, &count) == 0) return false;
    bool found = false;
    for (unsigned i = 0; i < count; ++i) found = found || children[i] == static_cast<Window>(window);
    if (children != nullptr) XFree(children);
    return found;
  }

  std::optional<XWindowAttributes> attributes(NativeWindowHandle window) {
    // The window may be gone; keep the default handler from ending the test.
    auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes result{};
    const bool ok = XGetWindowAttributes(display_, static_cast<Window>(window), &result) != 0;
    XSetErrorHandler(previous);
    return ok ? std::optional(result) : std::nullopt;
  }

  bool map_state_is(NativeWindowHandle window, int state) {
    return eventually([&] {
      auto a = attributes(window);
      return a && a->map_state == state;
    });
  }

  Display* display_ = nullptr;
  Window parent_ = 0;
};

TEST_F(X11ChildWindow, CreateShowMoveHideDestroy) {
  auto windows = make_system_child_windows();
  const auto window = windows->create(static_cast<NativeWindowHandle>(parent_));
  ASSERT_TRUE(window.has_value());
  EXPECT_TRUE(is_child_of_parent(*window));
  auto created = attributes(*window);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->map_state, IsUnmapped);
  EXPECT_EQ(created->x, 0);
  EXPECT_EQ(created->y, 0);

  windows->show(*window);
  EXPECT_TRUE(map_state_is(*window, IsViewable));

  windows->move(*window, 10, 20, 320, 180);
  EXPECT_TRUE(eventually([&] {
    auto a = attributes(*window);
    return a && a->x == 10 && a->y == 20 && a->width == 320 && a->height == 180;
  }));
  // A collapsed layout gives zero sizes, which X refuses; they become 1.
  windows->move(*window, 0, 0, 0, -5);
  EXPECT_TRUE(eventually([&] {
    auto a = attributes(*window);
    return a && a->width == 1 && a->height == 1;
  }));

  windows->hide(*window);
  EXPECT_TRUE(map_state_is(*window, IsUnmapped));

  windows->destroy(*window);
  EXPECT_TRUE(eventually([&] { return !is_child_of_parent(*window) && !attributes(*window); }));
}

TEST_F(X11ChildWindow, ErrorsAreSilentAndCreateReportsAMissingParent) {
  auto windows = make_system_child_windows();
  EXPECT_EQ(windows->create(static_cast<NativeWindowHandle>(parent_) + 0x7fff), std::nullopt);

  const auto window = windows->create(static_cast<NativeWindowHandle>(parent_));
  ASSERT_TRUE(window.has_value());
  // The parent dies first, as when the main window goes before the player.
  XDestroyWindow(display_, parent_);
  XSync(display_, False);
  windows->show(*window);
  windows->move(*window, 1, 1, 10, 10);
  windows->hide(*window);
  windows->destroy(*window);

  // Still alive, and those failures do not count against the next create.
  const Window other = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 50, 50,
                                           0, 0, 0);
  XSync(display_, False);
  parent_ = other;
  const auto next = windows->create(static_cast<NativeWindowHandle>(other));
  ASSERT_TRUE(next.has_value());
  EXPECT_TRUE(is_child_of_parent(*next));
}

TEST(X11ChildWindowWithoutServer, CreateIsAbsentWhenNoDisplayCanBeOpened) {
  const char* saved = std::getenv("DISPLAY");
  const std::string previous = saved ? saved : "";
  ::unsetenv("DISPLAY");
  auto windows = make_system_child_windows();
  EXPECT_EQ(windows->create(1), std::nullopt);
  windows->show(1);  // no connection: nothing happens
  if (saved) ::setenv("DISPLAY", previous.c_str(), 1);
}

}  // namespace
}  // namespace veld::platform
