/*
 * Runs the main window: GLFW delivers events, ImGui builds each frame and OpenGL draws it.
 * run_shell sets these up in order, then loops: wait, hand over queued input, convert pixels to
 * points, update the state, draw, apply pending changes. The GLFW callbacks do little more than
 * queue input or note a wish, so a change of full screen, scale or font atlas takes effect between
 * frames. A FrameScheduler decides how long the loop sleeps. Glyph rebuilds run on a job that
 * shares the build and an atomic flag with the loop.
 */
#include "app/glfw_shell.h"

#include "app/app_state.h"
#include "app/frame.h"
#include "app/frame_scheduler.h"
#include "app/input_queue.h"
#include "app/retained_canvas.h"
#include "app/screen_geometry.h"
#include "services/window.h"
#include "platform/instance_lock.h"
#include "platform/native_parent.h"
#include "platform/platform.h"
#include "services/cache.h"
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
#include <atomic>
#include <cfloat>
#include <cstdio>
#include <functional>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace veld {
namespace {

using steady = std::chrono::steady_clock;

// OpenGL 1.2's; the system's headers may declare only OpenGL 1.1.
constexpr GLint clamp_to_edge = 0x812F;  // GL_CLAMP_TO_EDGE

// Borrows the window and must be destroyed before it. Requests made during a frame are stored in
// the pending_ fields or the scheduler, and the apply_ methods, called after drawing, carry them
// out.
class GlfwShell final : public Shell {
public:
  // GLFW takes plain function pointers, so the lambdas capture nothing and find the shell through
  // the window's user pointer, which is set before the first callback.
  GlfwShell(GLFWwindow* window, float pixels_per_point) : window_(window), pixels_per_point_(pixels_per_point) {
    glfwSetWindowUserPointer(window_, this);
    glfwSetCursorPosCallback(window_, [](GLFWwindow* w, double x, double y) {
      from(w).input_.push(InputEvent::pointer_move(x, y));
    });
    // Only leaving is queued; the next pointer move marks the pointer as inside again.
    glfwSetCursorEnterCallback(window_, [](GLFWwindow* w, int entered) {
      if (!entered) from(w).input_.push(InputEvent::pointer_leave());
    });
    glfwSetMouseButtonCallback(window_, [](GLFWwindow* w, int button, int action, int) {
      from(w).input_.push(InputEvent::button(button, action == GLFW_PRESS));
    });
    glfwSetScrollCallback(window_, [](GLFWwindow* w, double dx, double dy) {
      from(w).input_.push(InputEvent::wheel(dx, dy));
    });
    // A repeat is not queued, because the key is already down in KeysDown; it only brings a frame
    // in which the toolkit can notice how long the key was held.
    glfwSetKeyCallback(window_, [](GLFWwindow* w, int key, int, int action, int) {
      if (action == GLFW_REPEAT) {
        from(w).scheduler_.request_now();  // the toolkit repeats held keys itself
        return;
      }
      from(w).input_.push(InputEvent::key(key, action == GLFW_PRESS));
    });
    glfwSetCharCallback(window_, [](GLFWwindow* w, unsigned int c) { from(w).input_.push(InputEvent::character(c)); });
    glfwSetWindowFocusCallback(window_, [](GLFWwindow* w, int focused) {
      from(w).input_.push(InputEvent::focus(focused != 0));
    });
    // The handler is set after construction, so a refresh that comes earlier finds it empty and
    // just asks for a frame.
    glfwSetWindowRefreshCallback(window_, [](GLFWwindow* w) {
      if (from(w).contents_lost_) from(w).contents_lost_();
      from(w).scheduler_.request_now();
    });
    // Only noted here, since this can run in the middle of event handling; several changes before
    // the next frame leave the last one in force.
    glfwSetWindowContentScaleCallback(window_, [](GLFWwindow* w, float sx, float) {
      from(w).pending_scale_ = pixels_per_point_for(sx);
      from(w).scheduler_.request_now();
    });
  }
  // The user pointer is cleared last, so that no callback still installed can look the shell up
  // through null.
  ~GlfwShell() override {
    glfwSetCursorPosCallback(window_, nullptr);
    glfwSetCursorEnterCallback(window_, nullptr);
    glfwSetMouseButtonCallback(window_, nullptr);
    glfwSetScrollCallback(window_, nullptr);
    glfwSetKeyCallback(window_, nullptr);
    glfwSetCharCallback(window_, nullptr);
    glfwSetWindowFocusCallback(window_, nullptr);
    glfwSetWindowContentScaleCallback(window_, nullptr);
    glfwSetWindowRefreshCallback(window_, nullptr);
    glfwSetWindowUserPointer(window_, nullptr);
  }
  // The window holds this object's address, so a copy would not be the one receiving its events.
  GlfwShell(const GlfwShell&) = delete;
  GlfwShell& operator=(const GlfwShell&) = delete;

  std::optional<platform::NativeWindowHandle> native_parent() const override {
    const platform::NativeWindowHandle handle = platform::native_parent_handle(window_);
    if (handle == 0) return std::nullopt;
    return handle;
  }
  // Several calls in one frame leave the last wish standing; apply_fullscreen carries it out after
  // the frame is drawn.
  void set_fullscreen(bool fullscreen) override { pending_fullscreen_ = fullscreen; }
  void request_repaint() override { scheduler_.request_now(); }
  // The earliest deadline wins: requests for 500 ms and 33 ms from now bring a frame after 33 ms.
  // The frame must ask again if it wants another.
  void request_repaint_after(std::chrono::duration<float> delay) override {
    scheduler_.request_by(steady::now() + std::chrono::duration_cast<steady::duration>(delay));
  }
  float pixels_per_point() const override { return pixels_per_point_; }
  // Expects width * height * 4 bytes of tightly packed RGBA and a current OpenGL context. The
  // pixels are copied before it returns, and the caller owns the texture until destroy_texture; 0
  // means that none was made.
  std::uintptr_t create_texture(int width, int height, const std::uint8_t* rgba) override {
    if (width <= 0 || height <= 0 || !rgba) return 0;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0) return 0;
    // The texture bound before is put back at the end, so that a call in the middle of other
    // drawing does not change what that drawing samples.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, clamp_to_edge);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, clamp_to_edge);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return texture;
  }
  void destroy_texture(std::uintptr_t texture) override {
    const auto name = static_cast<GLuint>(texture);
    if (name != 0) glDeleteTextures(1, &name);
  }

  // Called when the window system lost the window's contents (an expose).
  void on_contents_lost(std::function<void()> call) { contents_lost_ = std::move(call); }

  // Waits for input unless a frame is due.
  void wait_for_next_frame() {
    // Events left over from an earlier share count as waiting input, so the loop does not sleep
    // while the queue still holds some.
    const FrameScheduler::Decision decision = scheduler_.next(steady::now(), !input_.empty());
    switch (decision.wait) {
      case FrameScheduler::Wait::None:
        // Polled even when a frame is due at once, so that new input and a close request are still
        // noticed while frames follow one another.
        glfwPollEvents();
        break;
      case FrameScheduler::Wait::Until:
        // The deadline can pass between the decision and this call, and GLFW rejects a negative
        // timeout: 0.2 ms late would give -0.0002 s, which becomes 0.001 s.
        glfwWaitEventsTimeout(std::max(1e-3, std::chrono::duration<double>(decision.until - steady::now()).count()));
        break;
      case FrameScheduler::Wait::ForEvents:
        // Sleeps without a limit; a finished job ends the wait through the empty event that
        // run_shell has it post.
        glfwWaitEvents();
        break;
    }
  }

  // Hands this frame's share of the queued input to the toolkit. Called after
  // the backend's new frame, which reads the live pointer and buttons: those
  // are replaced by the queued state, so a release that arrived with its
  // press is seen a frame later.
  void feed_input() {
    ImGuiIO& io = ImGui::GetIO();
    const std::vector<InputEvent> events = input_.take_frame();
    // Told only when something was taken; otherwise each frame would earn two more and the loop
    // would never rest.
    if (!events.empty()) scheduler_.input_taken();
    for (const InputEvent& e : events) {
      switch (e.kind) {
        case InputEvent::Kind::PointerMove:
          pointer_ = ImVec2(static_cast<float>(e.x), static_cast<float>(e.y));
          pointer_state_ = PointerState::Inside;
          break;
        case InputEvent::Kind::PointerLeave:
          pointer_state_ = PointerState::Outside;
          break;
        case InputEvent::Kind::Button:
          if (e.code >= 0 && e.code < IM_ARRAYSIZE(buttons_down_)) buttons_down_[e.code] = e.down;
          break;
        case InputEvent::Kind::Wheel:
          // Summed, since one share may hold several wheel events: two steps of 1 scroll by 2.
          io.MouseWheelH += static_cast<float>(e.x);
          io.MouseWheel += static_cast<float>(e.y);
          break;
        case InputEvent::Kind::Key:
          // GLFW reports a key it does not know as -1, which the lower bound keeps out of the
          // array.
          if (e.code >= 0 && e.code < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[e.code] = e.down;
          break;
        case InputEvent::Kind::Char:
          io.AddInputCharacter(static_cast<unsigned int>(e.code));
          break;
        case InputEvent::Kind::Focus:
          io.AddFocusEvent(e.down);
          // Losing focus lets go of every button, so that a drag does not go on if its release is
          // not delivered here.
          if (!e.down) std::fill(std::begin(buttons_down_), std::end(buttons_down_), false);
          break;
      }
    }
    // Modifiers come from the queued key states rather than the live keyboard, so a shortcut is
    // seen with the modifiers that belong to its own place in the queue.
    io.KeyCtrl = io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
    io.KeyShift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT];
    io.KeyAlt = io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT];
#ifdef _WIN32
    io.KeySuper = false;
#else
    io.KeySuper = io.KeysDown[GLFW_KEY_LEFT_SUPER] || io.KeysDown[GLFW_KEY_RIGHT_SUPER];
#endif
    // Written in full each frame over the backend's live reading; buttons beyond the tracked ones
    // read as up.
    for (int i = 0; i < IM_ARRAYSIZE(io.MouseDown); ++i)
      io.MouseDown[i] = i < IM_ARRAYSIZE(buttons_down_) && buttons_down_[i];
    // Until the pointer first moves, the backend's reading of it stands.
    if (pointer_state_ == PointerState::Inside) io.MousePos = pointer_;
    // This is the toolkit's value for no pointer, so nothing stays hovered; convert_to_points
    // recognises it and leaves it alone.
    if (pointer_state_ == PointerState::Outside) io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
  }

  // A new content scale (the window went to another monitor, or the
  // monitor's setting changed), taken between frames: fonts are baked again
  // for it and the video rectangle follows on the next frame.
  void apply_content_scale(const WindowOptions& options) {
    if (!pending_scale_) return;
    const float scale = *pending_scale_;
    pending_scale_.reset();
    // Moving between monitors of equal scale ends here, without the cost of baking the fonts.
    if (scale == pixels_per_point_) return;
    pixels_per_point_ = scale;
    // A job still running keeps its own reference to the build, so it can finish; its result is
    // simply not installed.
    atlas_build_.reset();  // built for the old scale; this build takes every wanted glyph
    // The texture belongs to the old atlas, so it goes before the fonts are rebuilt and a new one
    // is uploaded after.
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ui::build_fonts(ImGui::GetIO(), ui::default_font_sources(), scale);
    ImGui_ImplOpenGL3_CreateFontsTexture();
    // The limits are in pixels and grow with the scale: a minimum of 800 at scale 1.5 becomes
    // 1200.
    glfwSetWindowSizeLimits(window_, static_cast<int>(options.min_width * scale),
                            static_cast<int>(options.min_height * scale), GLFW_DONT_CARE, GLFW_DONT_CARE);
    scheduler_.request_now();
  }

  // Characters new to the atlas (a catalog or a guide put in use, a field
  // typed into): the atlas is built again with them on a job, while the old
  // one keeps drawing, and put in its place between frames; the picture kept
  // from before is then drawn anew.
  void apply_new_glyphs(platform::JobRunner& jobs) {
    // Works in steps over several frames: one call starts a build, later ones return at once until
    // its job has ended, and the next installs or drops it. At most one build is tracked at a
    // time.
    ImGuiIO& io = ImGui::GetIO();
    if (atlas_build_) {
      // The flag is read before the build is touched, so this thread does not ask for the result
      // while the job may still be working on it.
      if (!*atlas_build_ended_) return;
      if (atlas_build_->done()) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        atlas_build_->install(io);
        ImGui_ImplOpenGL3_CreateFontsTexture();
        if (contents_lost_) contents_lost_();
        scheduler_.request_now();
      }
      // Dropped whether installed or not; after a failed build, the next call checks the atlas
      // again and may start another.
      atlas_build_.reset();
      return;
    }
    if (!ui::fonts_outdated(*io.Fonts)) return;
    atlas_build_ = ui::AtlasBuild::start_for(io);
    if (!atlas_build_) return;
    // A new flag for each build: a job abandoned by a scale change still sets its own old flag and
    // cannot make a newer build look ended.
    atlas_build_ended_ = std::make_shared<std::atomic<bool>>(false);
    // Ends the build whether it ran or the runner could not start it.
    struct BuildJob final : platform::JobRunner::Job {
      std::shared_ptr<ui::AtlasBuild> build;
      std::shared_ptr<std::atomic<bool>> ended;
      void run(platform::Processes&) override { build->run(); }
      ~BuildJob() override { *ended = true; }
    };
    // Both fields must be filled before the job can be destroyed, since its destructor writes
    // through the flag.
    auto job = std::make_unique<BuildJob>();
    job->build = atlas_build_;
    job->ended = atlas_build_ended_;
    jobs.start(std::move(job));
  }

  // Full screen is switched between frames, never in the middle of one, on
  // the monitor that holds the window's centre.
  void apply_fullscreen() {
    if (!pending_fullscreen_) return;
    const bool want = *pending_fullscreen_;
    pending_fullscreen_.reset();
    // The window itself says whether it is full screen: GLFW gives it a monitor only then.
    const bool is = glfwGetWindowMonitor(window_) != nullptr;
    if (want == is) return;
    if (want) {
      // Saved before the switch, both to restore the window later and because
      // monitor_under_window_centre computes from these fields.
      glfwGetWindowPos(window_, &windowed_x_, &windowed_y_);
      glfwGetWindowSize(window_, &windowed_w_, &windowed_h_);
      GLFWmonitor* monitor = monitor_under_window_centre();
      const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
      // Without a monitor or its mode the window stays as it is, and the wish, already cleared, is
      // not tried again.
      if (!mode) return;
      // Using the monitor's current mode fills the screen without changing its resolution.
      glfwSetWindowMonitor(window_, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    } else {
      glfwSetWindowMonitor(window_, nullptr, windowed_x_, windowed_y_, windowed_w_, windowed_h_, 0);
    }
    scheduler_.request_now();
  }

private:
  // Unknown lasts until the first move or leave is taken from the queue.
  enum class PointerState { Unknown, Inside, Outside };

  static GlfwShell& from(GLFWwindow* window) { return *static_cast<GlfwShell*>(glfwGetWindowUserPointer(window)); }

  // Needs the windowed position and size just saved by apply_fullscreen. A window at x 1900 and
  // 400 wide has its centre at 2100, which lies on the second of two 1920-wide monitors side by
  // side.
  GLFWmonitor* monitor_under_window_centre() const {
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    std::vector<ScreenRect> rects;
    // Kept in step with rects: a monitor without a mode is skipped in both, so the chosen index
    // fits this list and not GLFW's own.
    std::vector<GLFWmonitor*> usable;
    for (int i = 0; monitors && i < count; ++i) {
      const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
      if (!mode) continue;
      ScreenRect rect;
      glfwGetMonitorPos(monitors[i], &rect.x, &rect.y);
      rect.width = mode->width;
      rect.height = mode->height;
      rects.push_back(rect);
      usable.push_back(monitors[i]);
    }
    const std::optional<std::size_t> chosen =
        monitor_holding(rects, windowed_x_ + windowed_w_ / 2, windowed_y_ + windowed_h_ / 2);
    // A centre that no monitor holds falls back to the primary one, which is null when no monitor
    // is connected.
    return chosen ? usable[*chosen] : glfwGetPrimaryMonitor();
  }

  GLFWwindow* window_;
  float pixels_per_point_;
  FrameScheduler scheduler_;
  InputQueue input_;
  // Kept between frames, since the queue reports changes only and a held button sends nothing
  // more.
  bool buttons_down_[InputQueue::max_buttons] = {};
  ImVec2 pointer_{-FLT_MAX, -FLT_MAX};
  PointerState pointer_state_ = PointerState::Unknown;
  std::optional<float> pending_scale_;
  std::function<void()> contents_lost_;
  std::shared_ptr<ui::AtlasBuild> atlas_build_;
  std::shared_ptr<std::atomic<bool>> atlas_build_ended_;
  std::optional<bool> pending_fullscreen_;
  // Meaningful only once the window has gone full screen; until then they are zero.
  int windowed_x_ = 0, windowed_y_ = 0, windowed_w_ = 0, windowed_h_ = 0;
};

void set_window_icon(GLFWwindow* window, std::span<const unsigned char> png) {
  int width = 0, height = 0, channels = 0;
  // The 4 forces RGBA, the layout GLFWimage requires, whatever the file holds; GLFW copies the
  // pixels, so they can be freed straight after.
  unsigned char* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 4);
  if (!pixels) return;  // no icon, nothing reported
  GLFWimage image{width, height, pixels};
  glfwSetWindowIcon(window, 1, &image);
  stbi_image_free(pixels);
}

// The toolkit works in points; on a scaled monitor the backend's pixel
// figures are turned into points and the framebuffer scale carries the rest.
void convert_to_points(float pixels_per_point) {
  // Must run after feed_input and before ImGui::NewFrame. At scale 1.5 a 1920x1080 window becomes
  // 1280x720 points with a framebuffer scale of 1.5, which multiplies back to 1920x1080. The
  // backend writes the display figures anew each frame, so the division does not build up.
  if (pixels_per_point == 1.0f) return;
  ImGuiIO& io = ImGui::GetIO();
  const float framebuffer_scale = io.DisplayFramebufferScale.x * pixels_per_point;
  io.DisplaySize = ImVec2(io.DisplaySize.x / pixels_per_point, io.DisplaySize.y / pixels_per_point);
  io.DisplayFramebufferScale = ImVec2(framebuffer_scale, framebuffer_scale);
  // Dividing the no-pointer value would turn it into an ordinary far-off position, hence the test.
  if (io.MousePos.x != -FLT_MAX) io.MousePos = ImVec2(io.MousePos.x / pixels_per_point, io.MousePos.y / pixels_per_point);
}

}  // namespace

// Sets up GLFW, the window, ImGui and the application state in that order and takes them down in
// reverse. Returns 0 on each path, a failed start included.
int run_shell(const WindowOptions& options) {
  // One instance per user: a second start brings the first one's window
  // forward and ends. Without a data folder there is nothing to share.
  std::optional<platform::InstanceLock> instance;
  // The lock object lives until this function returns, so it covers the whole run, shutdown
  // included.
  if (const std::optional<std::filesystem::path> folder = data_folder_path(platform::SystemEnvironment())) {
    instance.emplace(*folder / instance_lock_file_name);
    if (instance->state() == platform::InstanceLock::State::HeldElsewhere) {
      const std::optional<platform::NativeWindowHandle> first = instance->published_window();
      const bool raised = first && platform::raise_window(*first);
      const std::string_view notice = raised ? already_running_raised_message : already_running_message;
      // A string_view need not end in a null character, so its length is passed along.
      std::fprintf(stderr, "%.*s\n", static_cast<int>(notice.size()), notice.data());
      if (!raised) platform::show_notice_box(options.title, notice);
      return 0;
    }
  }

  if (!glfwInit()) return 0;

  // The window does not exist yet, so the primary monitor's scale sizes it; without a monitor it
  // stays 1.
  float scale = 1.0f;
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
    float sx = 1.0f, sy = 1.0f;
    glfwGetMonitorContentScale(monitor, &sx, &sy);
    scale = pixels_per_point_for(sx);
  }

  // OpenGL 3.0 goes with the GLSL version 130 given to the ImGui backend below; change them
  // together.
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  // GLFW must not scale the window as well, since the sizes below are already multiplied.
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
  // This is the handle a second start reads to bring this window forward.
  if (instance) instance->publish_window(platform::native_parent_handle(window));
  // The ImGui renderer, the texture calls and the limit query below all need this context to be
  // current.
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing is persisted on the program's behalf
  io.LogFilename = nullptr;
  ui::apply_dark_theme(ImGui::GetStyle());
  ui::build_fonts(io, ui::default_font_sources(), scale);
  // The shell delivers input itself (see GlfwShell::feed_input).
  ImGui_ImplGlfw_InitForOpenGL(window, false);
  ImGui_ImplOpenGL3_Init("#version 130");
  GLint max_texture_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_size);
  if (max_texture_size > 0) ui::set_max_texture_size(max_texture_size);

  {
    // This scope ends the shell, the state and the canvas while the window and its OpenGL context
    // still exist; the platform is declared first because the state keeps a reference to it.
    platform::SystemPlatform system;
    // A job that ends wakes the loop, which may be waiting for input.
    platform::system_job_runner().set_on_job_done([] { glfwPostEmptyEvent(); });
    GlfwShell shell(window, scale);
    // Construction runs the start-up sequence, which may already start jobs, so the wake-up for
    // finished jobs is set before it.
    auto state = std::make_unique<AppState>(system.platform());
    RetainedCanvas canvas(window);
    shell.on_contents_lost([&canvas] { canvas.forget(); });

    while (!glfwWindowShouldClose(window)) {
      shell.wait_for_next_frame();
      // A close request that arrived during the wait ends the loop without drawing another frame.
      if (glfwWindowShouldClose(window)) break;
      // The order matters: the backends write live readings, feed_input replaces them with queued
      // input, convert_to_points rescales the result, and only then does ImGui::NewFrame read it.
      ImGui_ImplOpenGL3_NewFrame();
      ImGui_ImplGlfw_NewFrame();
      shell.feed_input();
      convert_to_points(shell.pixels_per_point());
      ImGui::NewFrame();
      update(*state, shell);
      ImGui::Render();
      int fb_width = 0, fb_height = 0;
      glfwGetFramebufferSize(window, &fb_width, &fb_height);
      // Buffers are swapped only when the canvas says so; otherwise what is on screen stays.
      if (canvas.draw(*ImGui::GetDrawData(), fb_width, fb_height) == RetainedCanvas::Shown::swap)
        glfwSwapBuffers(window);
      shell.apply_fullscreen();
      shell.apply_content_scale(options);
      shell.apply_new_glyphs(platform::system_job_runner());
    }
    state.reset();  // terminates the player and destroys its window first
    // Posting an event needs GLFW running, so the hook is removed before glfwTerminate, as a job
    // may end later than the loop.
    platform::system_job_runner().set_on_job_done({});
  }

  // The renderer frees its OpenGL objects here, so it must go before the window takes the context
  // with it.
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}

}  // namespace veld
