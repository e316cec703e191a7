// The HWND behind a GLFW window, for the video host window and the player's
// --wid. Part of the program only: the library never sees GLFW.
#include "platform/native_parent.h"

#include <cstdint>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3native.h>

namespace veld::platform {

NativeWindowHandle native_parent_handle(GLFWwindow* window) {
  const HWND handle = glfwGetWin32Window(window);
  if (handle == nullptr) return 0;
  return static_cast<NativeWindowHandle>(reinterpret_cast<std::intptr_t>(handle));
}

// WGL has no way to show part of the back buffer: frames are swapped whole.
bool can_present_regions(GLFWwindow*) { return false; }
void present_region(GLFWwindow*, int, int, int, int) {}

}  // namespace veld::platform
