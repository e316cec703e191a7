// The native handle of the program's main window, to parent the video host
// window. Implemented per OS; linked into the program only.
#pragma once

#include "platform/native_window.h"

struct GLFWwindow;

namespace veld::platform {

// The X11 window id (Linux) or HWND value (Windows) of `window`; 0 when the
// window system has none.
NativeWindowHandle native_parent_handle(GLFWwindow* window);

// Whether the window's back buffer can be shown a rectangle at a time
// without a swap (GLX_MESA_copy_sub_buffer), so it keeps its contents from
// frame to frame. The window's context must be current.
bool can_present_regions(GLFWwindow* window);
// Shows that rectangle of the back buffer (pixels, origin at the bottom
// left, as OpenGL counts); only where can_present_regions said so.
void present_region(GLFWwindow* window, int x, int y, int width, int height);

}  // namespace veld::platform
