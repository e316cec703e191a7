// The X11 window id behind a GLFW window, for the video host window and the
// player's --wid. Part of the program only: the library never sees GLFW.
#include "platform/native_parent.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstring>

// GLFW 3.3's native-access header also pulls in the XRandR headers, which
// only its monitor functions need; the one function used here is declared as
// that header declares it, so building needs no XRandR development files.
extern "C" Window glfwGetX11Window(GLFWwindow* window);
extern "C" Display* glfwGetX11Display();
extern "C" GLXWindow glfwGetGLXWindow(GLFWwindow* window);

namespace veld::platform {

NativeWindowHandle native_parent_handle(GLFWwindow* window) {
  return static_cast<NativeWindowHandle>(glfwGetX11Window(window));
}

namespace {

using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);

CopySubBuffer copy_sub_buffer() {
  static const CopySubBuffer copy = []() -> CopySubBuffer {
    Display* display = glfwGetX11Display();
    if (display == nullptr) return nullptr;
    const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    if (extensions == nullptr || std::strstr(extensions, "GLX_MESA_copy_sub_buffer") == nullptr) return nullptr;
    return reinterpret_cast<CopySubBuffer>(
        glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
  }();
  return copy;
}

}  // namespace

bool can_present_regions(GLFWwindow* window) {
  return copy_sub_buffer() != nullptr && glfwGetGLXWindow(window) != 0;
}

void present_region(GLFWwindow* window, int x, int y, int width, int height) {
  if (const CopySubBuffer copy = copy_sub_buffer()) copy(glfwGetX11Display(), glfwGetGLXWindow(window), x, y, width, height);
}

}  // namespace veld::platform
