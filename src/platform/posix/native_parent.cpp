// The X11 window id behind a GLFW window, for the video host window and the
// player's --wid. Part of the program only: the library never sees GLFW.
#include "platform/native_parent.h"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

veld::platform::NativeWindowHandle native_parent_handle(GLFWwindow* window) {
  return static_cast<veld::platform::NativeWindowHandle>(glfwGetX11Window(window));
}
