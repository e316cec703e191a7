// The native window around the frame: GLFW + OpenGL 3, Dear ImGui's backends,
// and the repaint policy (block on events unless a frame was asked for).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace veld {

struct WindowOptions {
  std::string title;
  std::string app_name;
  float width = 0, height = 0;          // inner size, logical points
  float min_width = 0, min_height = 0;  // logical points
  std::span<const unsigned char> icon_png;
};

// The lock that keeps one instance per user, in the data folder.
inline constexpr std::string_view instance_lock_file_name = "veld.lock";
inline constexpr std::string_view already_running_raised_message =
    "⚠ O Veld já está aberto: a janela dele foi trazida para a frente.";
inline constexpr std::string_view already_running_message = "⚠ O Veld já está aberto em outra janela.";

// Unless another instance runs (then it says so and returns 0 at once),
// opens the window, builds AppState once the rendering context exists, runs
// frames until the window closes, then destroys AppState and the window.
// Returns the process exit status: 0, also when no window could be opened.
int run_shell(const WindowOptions& options);

}  // namespace veld
