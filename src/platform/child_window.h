// The native child window that hosts the player's video inside the main
// window. Coordinates are physical pixels relative to the parent's client area.
#pragma once

#include "platform/native_window.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veld::platform {

class ChildWindows {
public:
  virtual ~ChildWindows() = default;
  // A black child window of `parent`, created hidden. Absent on failure.
  virtual std::optional<NativeWindowHandle> create(NativeWindowHandle parent) = 0;
  virtual void show(NativeWindowHandle window) = 0;
  virtual void hide(NativeWindowHandle window) = 0;
  virtual void move(NativeWindowHandle window, int x, int y, int width, int height) = 0;
  virtual void destroy(NativeWindowHandle window) = 0;
};

// X11 on Linux (its own display connection), Win32 on Windows. Every
// operation is silent on failure.
std::unique_ptr<ChildWindows> make_system_child_windows();

// Player options this kind of window needs, and environment variables the
// player must not see, for the video to land in it and for input over it to
// stay ours. Empty where the window needs nothing.
std::vector<std::string> player_embedding_options();
std::vector<std::string> player_embedding_unset_environment();

}  // namespace veld::platform
