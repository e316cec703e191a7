// What the frame can ask of the window around it. The program passes the
// GLFW window; tests pass a recording fake.
#pragma once

#include "platform/native_window.h"

#include <chrono>
#include <optional>

namespace veld {

class Shell {
public:
  virtual ~Shell() = default;
  // The main window's native handle, once the window exists.
  virtual std::optional<platform::NativeWindowHandle> native_parent() const = 0;
  virtual void set_fullscreen(bool fullscreen) = 0;
  // Draw the next frame at once instead of waiting for input.
  virtual void request_repaint() = 0;
  // Draw a frame no later than `delay` from now even without input.
  virtual void request_repaint_after(std::chrono::duration<float> delay) = 0;
  // Physical pixels per toolkit point.
  virtual float pixels_per_point() const = 0;
};

}  // namespace veld
