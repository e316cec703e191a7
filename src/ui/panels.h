// Docked panels on top of the toolkit's windows: top and bottom bars that
// span the width and take their contents' height, a resizable side panel at
// the left, and a central panel that fills what is left. Panels claim screen
// space in the order they are shown.
#pragma once

#include <imgui.h>

#include <functional>
#include <span>

namespace veld::ui {

struct SidePanelOptions {
  float default_width = 390.0f;
  float min_width = 300.0f;
  float max_width = 540.0f;
};

class PanelLayout {
public:
  // Starts a frame's layout over the whole display.
  PanelLayout();

  // `margin` is the inner margin on every side.
  void top_panel(const char* id, float margin, const std::function<void()>& content);
  void bottom_panel(const char* id, float margin, const std::function<void()>& content);
  // Resizable from its right edge, with a separator line there.
  void side_panel(const char* id, const SidePanelOptions& options, const std::function<void()>& content);
  void central_panel(const char* id, const std::function<void()>& content);

  // Space not yet claimed by a panel, in points.
  ImVec2 free_min() const { return min_; }
  ImVec2 free_max() const { return max_; }

private:
  ImVec2 min_, max_;
};

// The flags every panel window shares: fixed, undecorated, never raised
// above the floating windows.
inline constexpr ImGuiWindowFlags panel_window_flags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;

// A full-screen rectangle painted over the panels and under the floating
// windows; it takes no input. The floating windows named in `above` that
// exist are kept above it, in the order they already have among themselves.
void paint_backdrop(const char* id, ImU32 colour, std::span<const char* const> above = {});

// Begins a floating window anchored at the centre of the screen (not movable,
// not collapsible, no close button). Pair with ImGui::End().
struct CentredWindowOptions {
  ImVec2 size;          // fixed size, or the default size when resizable
  bool resizable = false;
  ImVec2 min_size{0, 0};
  bool raise = false;   // draw above everything painted so far (the backdrop)
};
bool begin_centred_window(const char* title, const CentredWindowOptions& options);

// Begins a window at the centre of the screen, sized to its content, without
// a title bar, over a full-screen backdrop of `backdrop_colour` that takes the
// clicks and the wheel meant for every window under it. Begin it after every
// other window of the frame. Pair with ImGui::End().
bool begin_modal_window(const char* title, const char* backdrop_id, ImU32 backdrop_colour);

}  // namespace veld::ui
