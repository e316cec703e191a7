// The native handle of the program's main window, to parent the video host
// window. Implemented per OS; linked into the program only.
#pragma once

#include "platform/native_window.h"

struct GLFWwindow;

namespace veld::platform {

// The X11 window id (Linux) or HWND value (Windows) of `window`; 0 when the
// window system has none.
NativeWindowHandle native_parent_handle(GLFWwindow* window);

}  // namespace veld::platform
