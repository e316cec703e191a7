// The instance lock as flock(2) on the file: released when the last
// descriptor of the open file goes, so a killed process never leaves it held.
// The descriptor is close-on-exec, so no child keeps the lock alive.
#include "platform/instance_lock.h"

#include <cerrno>
#include <charconv>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veld::platform {

InstanceLock::InstanceLock(const std::filesystem::path& file) : file_(file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    state_ = errno == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
    ::close(fd);
    return;
  }
  handle_ = fd;
  state_ = State::Held;
}

InstanceLock::~InstanceLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

void InstanceLock::publish_window(NativeWindowHandle window) {
  if (state_ != State::Held) return;
  const int fd = static_cast<int>(handle_);
  const std::string text = std::to_string(window) + "\n";
  if (::ftruncate(fd, 0) != 0) return;
  [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
}

std::optional<NativeWindowHandle> InstanceLock::published_window() const {
  const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  char buffer[32] = {};
  const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (got <= 0) return std::nullopt;
  NativeWindowHandle window = 0;
  const auto [end, error] = std::from_chars(buffer, buffer + got, window);
  if (error != std::errc() || end == buffer || window <= 0) return std::nullopt;
  return window;
}

bool raise_window(NativeWindowHandle window) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  // A window that is gone makes the server answer with an error, which must
  // not end this process: the check goes through attributes first.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const Window target = static_cast<Window>(window);
  XWindowAttributes attributes{};
  const bool exists = XGetWindowAttributes(display, target, &attributes) != 0;
  if (exists) {
    XMapRaised(display, target);
    // Window managers that follow the desktop conventions also focus it.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // from an application
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
  }
  XCloseDisplay(display);
  return exists;
}

void show_notice_box(std::string_view, std::string_view) {}

}  // namespace veld::platform
