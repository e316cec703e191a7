// The native handle of the program's main window, to parent the video host
// window. Implemented per OS; linked into the program only.
#pragma once

#include "platform/native_window.h"

struct GLFWwindow;

// The X11 window id (Linux) or HWND value (Windows) of `window`; 0 when the
// window system has none.
veld::platform::NativeWindowHandle native_parent_handle(GLFWwindow* window);
