// The video host window on X11: a plain black child of the GLFW window, made
// on a display connection of our own so GLFW's event handling is untouched.
// The server may reject requests on a window that died with its parent or
// its player; those errors are swallowed instead of ending the program.
// Xlib reports an error through the process-wide handler while the connection
// that received it is being read, which only happens inside our own calls; the
// handler is set again at each of them because GLFW 3.3 resets it to Xlib's
// default (which exits) whenever it has used its own.
#include "platform/child_window.h"

#include <algorithm>
#include <atomic>

#include <X11/Xlib.h>

namespace veld::platform {
namespace {

// The connection of the last error seen; create uses it to tell a failure.
std::atomic<Display*> last_error_display{nullptr};

int ignore_x_error(Display* display, XErrorEvent*) {
  last_error_display.store(display);
  return 0;
}

class X11ChildWindows final : public ChildWindows {
public:
  X11ChildWindows() = default;
  X11ChildWindows(const X11ChildWindows&) = delete;
  X11ChildWindows& operator=(const X11ChildWindows&) = delete;

  ~X11ChildWindows() override {
    if (!ready()) return;
    Display* expected = display_;
    last_error_display.compare_exchange_strong(expected, nullptr);
    XCloseDisplay(display_);
  }

  std::optional<NativeWindowHandle> create(NativeWindowHandle parent) override {
    if (!connect() || !ready()) return std::nullopt;
    // Errors still due for earlier requests must not count against this one.
    XSync(display_, False);
    last_error_display.store(nullptr);
    const unsigned long black = BlackPixel(display_, DefaultScreen(display_));
    const Window window = XCreateSimpleWindow(display_, static_cast<Window>(parent), 0, 0,
                                              100, 100, 0, black, black);
    // A parent that does not exist is reported by this round trip.
    XSync(display_, False);
    if (window == None || last_error_display.load() == display_) return std::nullopt;
    return static_cast<NativeWindowHandle>(window);
  }

  void show(NativeWindowHandle window) override {
    if (!ready()) return;
    XMapWindow(display_, static_cast<Window>(window));
    XFlush(display_);
  }

  void hide(NativeWindowHandle window) override {
    if (!ready()) return;
    XUnmapWindow(display_, static_cast<Window>(window));
    XFlush(display_);
  }

  void move(NativeWindowHandle window, int x, int y, int width, int height) override {
    if (!ready()) return;
    // X rejects a zero size with BadValue.
    XMoveResizeWindow(display_, static_cast<Window>(window), x, y,
                      static_cast<unsigned>(std::max(width, 1)),
                      static_cast<unsigned>(std::max(height, 1)));
    XFlush(display_);
  }

  void destroy(NativeWindowHandle window) override {
    if (!ready()) return;
    XDestroyWindow(display_, static_cast<Window>(window));
    XFlush(display_);
  }

private:
  bool ready() {
    if (display_ == nullptr) return false;
    XSetErrorHandler(ignore_x_error);
    return true;
  }

  bool connect() {
    if (display_ != nullptr) return true;
    display_ = XOpenDisplay(nullptr);
    return display_ != nullptr;
  }

  Display* display_ = nullptr;
};

}  // namespace

std::unique_ptr<ChildWindows> make_system_child_windows() {
  return std::make_unique<X11ChildWindows>();
}

// Without a video output named, mpv falls back (no GPU, as under Xvfb) to one
// that ignores --wid and opens a window of its own. X11 gives key and pointer
// events to the window under the pointer: mpv must pass them on, or Veld's
// shortcuts and clicks die over the video.
std::vector<std::string> player_embedding_options() {
  return {"--vo=gpu,x11", "--input-vo-keyboard=no", "--input-cursor=no"};
}

// Under XWayland mpv would prefer Wayland and ignore the X11 window id.
std::vector<std::string> player_embedding_unset_environment() { return {"WAYLAND_DISPLAY"}; }

}  // namespace veld::platform
