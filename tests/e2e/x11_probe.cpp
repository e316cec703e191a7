// Small X11 companion for the end-to-end tests: finds a top-level window by
// its title, reports its size, and asks it to close the way a window manager
// does (WM_DELETE_WINDOW), since Xvfb runs without one.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Carries out one command per run against the X server and answers through stdout and the exit
// code: 0 for success, 1 for a failed command, 2 for bad usage or no display. A find polls the
// root's children until a title matches and prints that window's ID in decimal, which later
// geometry and close runs take as their argument.
bool has_title(Display* display, Window window, const char* title) {
  char* name = nullptr;
  bool match = false;
  if (XFetchName(display, window, &name) && name) {
    match = std::strcmp(name, title) == 0;
    XFree(name);
  }
  return match;
}

Window find_window(Display* display, const char* title) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(display, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes;
      // The title must match exactly, and a window that exists but is not yet mapped is passed
      // over, so find keeps waiting until it can be seen.
      if (has_title(display, children[i], title) && XGetWindowAttributes(display, children[i], &attributes) &&
          attributes.map_state == IsViewable)
        found = children[i];
    }
    if (children) XFree(children);
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: x11_probe find TITLE TIMEOUT_MS | geometry ID | close ID\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x11_probe: cannot open display\n");
    return 2;
  }
  const std::string command = argv[1];
  // Failure is the default: an unknown command, a find without its timeout and a find that runs
  // out of time all end with 1.
  int status = 1;
  if (command == "find" && argc >= 4) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[3]));
    while (std::chrono::steady_clock::now() < deadline) {
      if (Window w = find_window(display, argv[2])) {
        std::printf("%lu\n", w);
        status = 0;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  } else if (command == "geometry") {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, std::strtoul(argv[2], nullptr, 0), &attributes)) {
      std::printf("%d %d\n", attributes.width, attributes.height);
      status = 0;
    }
  } else if (command == "close") {
    const Window w = std::strtoul(argv[2], nullptr, 0);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes the data travel as longs, the form in which the protocol atom and the
    // timestamp are stored below.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // Success here means the event was sent, not that the window has closed; the program may still
    // take its time or refuse.
    status = XSendEvent(display, w, False, NoEventMask, &event) ? 0 : 1;
    XSync(display, False);
  }
  XCloseDisplay(display);
  return status;
}
