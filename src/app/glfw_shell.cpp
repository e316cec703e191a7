#include "app/glfw_shell.h"

#include "app/app_state.h"
#include "app/frame.h"
#include "app/frame_scheduler.h"
#include "services/window.h"
#include "platform/native_parent.h"
#include "platform/platform.h"
#include "ui/fonts.h"
#include "ui/theme.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace veld {
namespace {

using steady = std::chrono::steady_clock;

class GlfwShell final : public Shell {
public:
  GlfwShell(GLFWwindow* window, float pixels_per_point) : window_(window), pixels_per_point_(pixels_per_point) {}

  std::optional<platform::NativeWindowHandle> native_parent() const override {
    const platform::NativeWindowHandle handle = platform::native_parent_handle(window_);
    if (handle == 0) return std::nullopt;
    return handle;
  }
  void set_fullscreen(bool fullscreen) override { pending_fullscreen_ = fullscreen; }
  void request_repaint() override { scheduler_.request_now(); }
  void request_repaint_after(std::chrono::duration<float> delay) override {
    scheduler_.request_by(steady::now() + std::chrono::duration_cast<steady::duration>(delay));
  }
  float pixels_per_point() const override { return pixels_per_point_; }

  // Waits for input unless a frame is due.
  void wait_for_next_frame() {
    const FrameScheduler::Decision decision = scheduler_.next(steady::now());
    switch (decision.wait) {
      case FrameScheduler::Wait::None:
        glfwPollEvents();
        break;
      case FrameScheduler::Wait::Until:
        glfwWaitEventsTimeout(std::max(1e-3, std::chrono::duration<double>(decision.until - steady::now()).count()));
        break;
      case FrameScheduler::Wait::ForEvents:
        glfwWaitEvents();
        break;
    }
  }

  // Full screen is switched between frames, never in the middle of one.
  void apply_fullscreen() {
    if (!pending_fullscreen_) return;
    const bool want = *pending_fullscreen_;
    pending_fullscreen_.reset();
    const bool is = glfwGetWindowMonitor(window_) != nullptr;
    if (want == is) return;
    if (want) {
      glfwGetWindowPos(window_, &windowed_x_, &windowed_y_);
      glfwGetWindowSize(window_, &windowed_w_, &windowed_h_);
      GLFWmonitor* monitor = glfwGetPrimaryMonitor();
      const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
      if (!mode) return;
      glfwSetWindowMonitor(window_, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    } else {
      glfwSetWindowMonitor(window_, nullptr, windowed_x_, windowed_y_, windowed_w_, windowed_h_, 0);
    }
    scheduler_.request_now();
  }

private:
  GLFWwindow* window_;
  float pixels_per_point_;
  FrameScheduler scheduler_;
  std::optional<bool> pending_fullscreen_;
  int windowed_x_ = 0, windowed_y_ = 0, windowed_w_ = 0, windowed_h_ = 0;
};

void set_window_icon(GLFWwindow* window, std::span<const unsigned char> png) {
  int width = 0, height = 0, channels = 0;
  unsigned char* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 4);
  if (!pixels) return;  // no icon, nothing reported
  GLFWimage image{width, height, pixels};
  glfwSetWindowIcon(window, 1, &image);
  stbi_image_free(pixels);
}

// The toolkit works in points; on a scaled monitor the backend's pixel
// figures are turned into points and the framebuffer scale carries the rest.
void convert_to_points(float pixels_per_point) {
  if (pixels_per_point == 1.0f) return;
  ImGuiIO& io = ImGui::GetIO();
  const float framebuffer_scale = io.DisplayFramebufferScale.x * pixels_per_point;
  io.DisplaySize = ImVec2(io.DisplaySize.x / pixels_per_point, io.DisplaySize.y / pixels_per_point);
  io.DisplayFramebufferScale = ImVec2(framebuffer_scale, framebuffer_scale);
  if (io.MousePos.x != -FLT_MAX) io.MousePos = ImVec2(io.MousePos.x / pixels_per_point, io.MousePos.y / pixels_per_point);
}

}  // namespace

int run_shell(const WindowOptions& options) {
  if (!glfwInit()) return 0;

  float scale = 1.0f;
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
    float sx = 1.0f, sy = 1.0f;
    glfwGetMonitorContentScale(monitor, &sx, &sy);
    scale = std::max(1.0f, sx);
  }

  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_FALSE);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_name.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_name.c_str());
  GLFWwindow* window = glfwCreateWindow(static_cast<int>(options.width * scale), static_cast<int>(options.height * scale),
                                        options.title.c_str(), nullptr, nullptr);
  if (!window) {
    glfwTerminate();
    return 0;
  }
  glfwSetWindowSizeLimits(window, static_cast<int>(options.min_width * scale),
                          static_cast<int>(options.min_height * scale), GLFW_DONT_CARE, GLFW_DONT_CARE);
  set_window_icon(window, options.icon_png);
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing is persisted on the program's behalf
  io.LogFilename = nullptr;
  ui::apply_dark_theme(ImGui::GetStyle());
  ui::build_fonts(io, ui::default_font_sources(), scale);
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 130");

  {
    platform::SystemPlatform system;
    GlfwShell shell(window, scale);
    auto state = std::make_unique<AppState>(system.platform());

    while (!glfwWindowShouldClose(window)) {
      shell.wait_for_next_frame();
      if (glfwWindowShouldClose(window)) break;
      ImGui_ImplOpenGL3_NewFrame();
      ImGui_ImplGlfw_NewFrame();
      convert_to_points(scale);
      ImGui::NewFrame();
      update(*state, shell);
      ImGui::Render();
      int fb_width = 0, fb_height = 0;
      glfwGetFramebufferSize(window, &fb_width, &fb_height);
      glViewport(0, 0, fb_width, fb_height);
      glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
      glfwSwapBuffers(window);
      shell.apply_fullscreen();
    }
    state.reset();  // terminates the player and destroys its window first
  }

  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}

}  // namespace veld
