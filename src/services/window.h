// The main window as the features see it: what they can ask of the window
// around them (the program passes the GLFW window, tests a recording fake),
// and the state the window shows around every feature.
#pragma once

#include "platform/native_window.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
  // A texture of straight RGBA pixels, rows top to bottom, for drawing an
  // image; 0 when none could be made. Each is freed by destroy_texture.
  virtual std::uintptr_t create_texture(int width, int height, const std::uint8_t* rgba) = 0;
  virtual void destroy_texture(std::uintptr_t texture) = 0;
};

inline constexpr std::string_view initial_status_message = "Nenhuma lista selecionada.";

struct WindowState {
  std::string status_message{initial_status_message};
  bool fullscreen = false;
  bool fullscreen_list_visible = false;
  bool focus_search_requested = false;
  // The search box had keyboard focus in the last frame drawn.
  bool search_field_active = false;
  // The catalog and guide generations whose characters the fonts were given.
  std::uint64_t glyphs_catalog_generation = ~std::uint64_t{0};
  std::uint64_t glyphs_guide_generation = ~std::uint64_t{0};
};

// Full screen on or off: the flag and the window together.
inline void set_fullscreen(WindowState& window, Shell& shell, bool value) {
  window.fullscreen = value;
  shell.set_fullscreen(value);
}

}  // namespace veld
