// The X11 window id behind a GLFW window, for the video host window and the
// player's --wid. Part of the program only: the library never sees GLFW.
#include "platform/native_parent.h"

#include <X11/Xlib.h>

// GLFW 3.3's native-access header also pulls in the XRandR headers, which
// only its monitor functions need; the one function used here is declared as
// that header declares it, so building needs no XRandR development files.
extern "C" Window glfwGetX11Window(GLFWwindow* window);

namespace veld::platform {

NativeWindowHandle native_parent_handle(GLFWwindow* window) {
  return static_cast<NativeWindowHandle>(glfwGetX11Window(window));
}

}  // namespace veld::platform
