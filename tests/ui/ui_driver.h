// Headless UI driver: runs the real frame update on a toolkit context with no
// window and no GPU (the font atlas is built, nothing is rendered), with fake
// Platform and Shell. It sees every item of every frame through the toolkit's
// test hooks and drives the mouse and keyboard like a user.
#pragma once

#include "app/app_state.h"
#include "services/window.h"
#include "fake_platform.h"
#include "ui/keys.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veld::testing {

class FakeShell final : public Shell {
public:
  std::optional<platform::NativeWindowHandle> parent = 4242;
  std::vector<bool> fullscreen_commands;
  int repaint_requests = 0;                                 // this frame
  std::optional<std::chrono::duration<float>> repaint_after;  // this frame
  float ppp = 1.0f;

  std::optional<platform::NativeWindowHandle> native_parent() const override { return parent; }
  void set_fullscreen(bool value) override { fullscreen_commands.push_back(value); }
  void request_repaint() override { ++repaint_requests; }
  void request_repaint_after(std::chrono::duration<float> delay) override {
    if (!repaint_after || delay < *repaint_after) repaint_after = delay;
  }
  float pixels_per_point() const override { return ppp; }
  // Textures are numbers; `textures` holds those alive with their sizes.
  struct Texture {
    int width = 0, height = 0;
  };
  std::map<std::uintptr_t, Texture> textures;
  std::uintptr_t next_texture = 1;
  int textures_made = 0;
  bool refuse_textures = false;
  std::uintptr_t create_texture(int width, int height, const std::uint8_t*) override {
    if (refuse_textures) return 0;
    ++textures_made;
    textures[next_texture] = {width, height};
    return next_texture++;
  }
  void destroy_texture(std::uintptr_t texture) override { textures.erase(texture); }
};

// One item the toolkit registered during the last frame.
struct SeenItem {
  ImGuiID id = 0;
  std::string label;  // as passed to the widget, "##"/"###" parts included
  ImRect rect;
  std::string window;  // name of the window it belongs to
};

struct KeyMods {
  bool ctrl = false, shift = false, alt = false, super = false;
};

class UiDriver {
public:
  explicit UiDriver(ImVec2 display_size = ImVec2(1120, 680));
  ~UiDriver();
  UiDriver(const UiDriver&) = delete;
  UiDriver& operator=(const UiDriver&) = delete;

  SandboxedPlatform& fakes() { return fakes_; }
  // Runs child processes through `processes` instead of the fake (for
  // example the real ones, to run curl), and jobs on the system's runner
  // unless use_jobs chose another. Call before the first state().
  void use_processes(platform::Processes& processes);
  // Runs jobs on `jobs` instead of at once on the calling thread (for
  // example the system's runner, each job on a thread of its own). Call
  // before the first state().
  void use_jobs(platform::JobRunner& jobs);
  FakeShell& shell() { return shell_; }
  // Builds AppState (the start-up sequence) on first use.
  AppState& state();

  // Widgets drawn after the real update in every frame, in a window of
  // their own (for example a text field to give keyboard focus to).
  void set_extra_ui(std::function<void()> draw) { extra_ui_ = std::move(draw); }

  // One frame: new frame, update, end of frame. Records the items.
  void frame();
  void frames(int count);

  const std::vector<SeenItem>& items() const { return items_; }
  // By visible label ("▶ Play"), full label ("Play##x") or stable id ("###x").
  const SeenItem* find(std::string_view label) const;
  const SeenItem& get(std::string_view label) const;  // fails the test when absent
  ImGuiWindow* window(std::string_view name) const;

  void move_mouse(ImVec2 pos);
  void click(std::string_view label);
  void click_at(ImVec2 pos);
  void double_click(std::string_view label);
  void drag(ImVec2 from, ImVec2 to);
  void type(std::string_view text);
  // Down in one frame, up in the next.
  void press(int key, KeyMods mods = {});

  // Advances both the toolkit's clock and the fake monotonic clock.
  void advance(std::chrono::milliseconds time);

private:
  void record_item(ImGuiContext* ctx, const ImRect& rect, ImGuiID id);
  void record_label(ImGuiID id, const char* label);
  friend void ::ImGuiTestEngineHook_ItemAdd(ImGuiContext*, const ImRect&, ImGuiID);
  friend void ::ImGuiTestEngineHook_ItemInfo(ImGuiContext*, ImGuiID, const char*, ImGuiItemStatusFlags);

  SandboxedPlatform fakes_;
  void choose_platform();
  platform::Processes* processes_ = nullptr;  // null: the fake's
  platform::JobRunner* jobs_ = nullptr;       // null: the fake's inline runner
  std::optional<platform::Platform> platform_with_processes_;
  FakeShell shell_;
  std::unique_ptr<AppState> state_;
  ImGuiContext* context_ = nullptr;
  std::function<void()> extra_ui_;
  std::vector<SeenItem> items_, recording_;
  float pending_delta_ = 1.0f / 60.0f;
};

}  // namespace veld::testing
