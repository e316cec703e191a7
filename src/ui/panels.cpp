/*
 * Divides the main viewport's work area into bars, a side panel and a centre, and stacks backdrops
 * and centred windows over them. PanelLayout holds the rectangle still free between min_ and max_;
 * each panel cuts its share off, so the order of calls decides the layout and the central panel,
 * which takes the rest, comes last. The rectangle only shrinks, so each frame needs a new
 * PanelLayout. The overlay functions work through ImGui's display order instead: whatever is
 * brought to the front last in a frame ends up on top.
 */
#include "ui/panels.h"

#include <imgui_internal.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace veld::ui {
namespace {

// Height a bar needs for what it drew in the previous frame.
float bar_height(const char* id, float margin) {
  // Must run before this frame's Begin of the same window, which resets the cursor. A bar
  // therefore follows a change in its content one frame late, and on its first frame is sized for
  // a single row of widgets.
  const ImGuiWindow* window = ImGui::FindWindowByName(id);
  // The window's cursor still describes what it drew in the last frame.
  const float content =
      window ? window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y : ImGui::GetFrameHeight();
  // Content 24 high with a margin of 6 gives 36; content 4 high with a margin of 4 would give 12
  // and is held at 20.
  return std::max(20.0f, content + 2.0f * margin);
}

enum class Edge { None, Top, Bottom };

// Bars and the side panel are the raised chrome around the darker centre; a
// hairline marks where a bar meets the rest.
void panel_window(const char* id, ImVec2 pos, ImVec2 size, ImVec2 padding, const std::function<void()>& content,
                  bool chrome = true, Edge hairline = Edge::None) {
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(chrome ? ImGuiCol_MenuBarBg : ImGuiCol_WindowBg));
  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  // ImGui's default minimum window size of 32 would stretch a bar only 20 high over its neighbour.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
  const bool open = ImGui::Begin(id, nullptr, panel_window_flags);
  // Begin has already taken these values; popping them before content runs keeps them from
  // reaching child windows and popups opened there. The counts must match the pushes above.
  ImGui::PopStyleVar(4);
  ImGui::PopStyleColor();
  if (hairline != Edge::None) {
    const float y = hairline == Edge::Top ? pos.y + 0.5f : pos.y + size.y - 0.5f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The whole panel replaces the window's own clip rectangle, which can leave out padding at the
    // sides, so the line runs from edge to edge.
    draw->PushClipRect(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    draw->AddLine(ImVec2(pos.x, y), ImVec2(pos.x + size.x, y), ImGui::GetColorU32(ImGuiCol_Separator));
    draw->PopClipRect();
  }
  if (open) content();
  // ImGui requires End even when Begin returned false, so only content is conditional.
  ImGui::End();
}

// A window over the whole display painted with `colour`, above everything
// painted so far.
void viewport_fill(const char* id, ImU32 colour, ImGuiWindowFlags flags) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::Begin(id, nullptr,
               flags | ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
  ImGui::PopStyleVar(3);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // This happens on every call, so a window meant to stay above the fill has to be raised after
  // it.
  ImGui::BringWindowToDisplayFront(window);
  window->DrawList->PushClipRectFullScreen();
  window->DrawList->AddRectFilled(viewport->Pos, ImVec2(viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y),
                                  colour, 0.0f);
  window->DrawList->PopClipRect();
  ImGui::End();
}

}  // namespace

PanelLayout::PanelLayout() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  min_ = viewport->WorkPos;
  max_ = ImVec2(viewport->WorkPos.x + viewport->WorkSize.x, viewport->WorkPos.y + viewport->WorkSize.y);
}

// The height is limited to what is left, so min_.y never passes max_.y here. With 0 to 720 free, a
// bar of 36 leaves 36 to 720.
void PanelLayout::top_panel(const char* id, float margin, const std::function<void()>& content) {
  const float height = std::min(bar_height(id, margin), max_.y - min_.y);
  panel_window(id, min_, ImVec2(max_.x - min_.x, height), ImVec2(margin, margin), content, true, Edge::Bottom);
  min_.y += height;
}

// Measured up from the bottom of the free area, so a second bottom panel sits above the first.
void PanelLayout::bottom_panel(const char* id, float margin, const std::function<void()>& content) {
  const float height = std::min(bar_height(id, margin), max_.y - min_.y);
  panel_window(id, ImVec2(min_.x, max_.y - height), ImVec2(max_.x - min_.x, height), ImVec2(margin, margin),
               content, true, Edge::Top);
  max_.y -= height;
}

void PanelLayout::side_panel(const char* id, const SidePanelOptions& options, const std::function<void()>& content) {
  // Storage and key belong to the window that is current here, before the panel begins. The lambda
  // writes through the same pair, so the width persists only if callers use the same window and ID
  // stack every frame.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID width_key = ImGui::GetID(id);
  const float available = max_.x - min_.x;
  float width = storage->GetFloat(width_key, options.default_width);
  width = std::clamp(width, options.min_width, options.max_width);
  // Applied after the clamp, so a narrow display may push the panel below min_width. The stored
  // value stays: 320 is drawn as 250 when only 250 is free, and returns once there is room.
  width = std::min(width, available);

  const ImVec2 pos = min_;
  const ImVec2 size(width, max_.y - min_.y);
  panel_window(id, pos, size, ImGui::GetStyle().WindowPadding, [&] {
    content();
    // The right edge: a separator line and a grip to drag the width.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect outer = window->Rect();
    constexpr float grip = 6.0f;
    // Without intersecting the content's clip, the grip can be hovered and drawn right up to the
    // panel's edge.
    ImGui::PushClipRect(outer.Min, outer.Max, false);
    const ImRect grip_rect(ImVec2(outer.Max.x - grip, outer.Min.y), outer.Max);
    const ImGuiID grip_id = window->GetID("##side_panel_resize");
    ImGui::ItemAdd(grip_rect, grip_id, nullptr, ImGuiItemFlags_NoNav);
    bool hovered = false, held = false;
    // FlattenChildren lets the grip react even where a child window made by content covers it.
    ImGui::ButtonBehavior(grip_rect, grip_id, &hovered, &held, ImGuiButtonFlags_FlattenChildren);
    if (hovered || held) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    // The edge follows the pointer, keeping where it was grabbed.
    const ImGuiID grab_key = window->GetID("##side_panel_grab");
    const float pointer_x = ImGui::GetIO().MousePos.x;
    // With the edge at 300 and the pointer at 297 this keeps 3, so moving to 347 puts the edge at
    // 350, and the press itself causes no jump.
    if (ImGui::IsItemActivated()) storage->SetFloat(grab_key, outer.Max.x - pointer_x);
    if (held) {
      const float dragged = pointer_x + storage->GetFloat(grab_key) - pos.x;
      // This frame's window already has its size, so the new width shows from the next frame on.
      storage->SetFloat(width_key, std::clamp(dragged, options.min_width, options.max_width));
    }
    const ImU32 line = ImGui::GetColorU32(held || hovered ? ImGuiCol_SeparatorActive : ImGuiCol_Separator);
    window->DrawList->AddLine(ImVec2(outer.Max.x - 0.5f, outer.Min.y), ImVec2(outer.Max.x - 0.5f, outer.Max.y), line);
    ImGui::PopClipRect();
  });
  min_.x += width;
}

void PanelLayout::central_panel(const char* id, const std::function<void()>& content) {
  panel_window(id, min_, ImVec2(std::max(0.0f, max_.x - min_.x), std::max(0.0f, max_.y - min_.y)),
               ImGui::GetStyle().WindowPadding, content, false);
  min_ = max_;
}

void paint_backdrop(const char* id, ImU32 colour, std::span<const char* const> above) {
  // NoInputs lets clicks through to the panels beneath, unlike the backdrop of begin_modal_window.
  viewport_fill(id, colour, ImGuiWindowFlags_NoInputs);
  // Raised from the lowest to the highest, so their own order stays.
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  // Positions in g.Windows run from back to front and shift with every raise, so all are collected
  // first. Windows at 5 and 3 are raised as 3, then 5, leaving the former 5 on top.
  std::vector<std::pair<int, ImGuiWindow*>> raised;
  for (const char* name : above)
    if (ImGuiWindow* floating = ImGui::FindWindowByName(name))
      raised.emplace_back(g.Windows.index_from_ptr(g.Windows.find(floating)), floating);
  std::sort(raised.begin(), raised.end());
  for (const auto& [order, floating] : raised) ImGui::BringWindowToDisplayFront(floating);
}

bool begin_centred_window(const char* title, const CentredWindowOptions& options) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
  if (options.resizable) {
    ImGui::SetNextWindowSize(options.size, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(options.min_size, ImVec2(FLT_MAX, FLT_MAX));
  } else {
    ImGui::SetNextWindowSize(options.size, ImGuiCond_Always);
    flags |= ImGuiWindowFlags_NoResize;
  }
  const bool open = ImGui::Begin(title, nullptr, flags);
  if (options.raise) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  return open;
}

// The backdrop accepts input and so keeps clicks from the windows below it. It is filled first and
// the dialog raised afterwards, since each moves to the front in turn. The caller ends the dialog
// with ImGui::End even when this returns false.
bool begin_modal_window(const char* title, const char* backdrop_id, ImU32 backdrop_colour) {
  // A click on the backdrop focuses it, which must not raise it over the window.
  viewport_fill(backdrop_id, backdrop_colour, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBringToFrontOnFocus);
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  const bool open = ImGui::Begin(title, nullptr,
                                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_AlwaysAutoResize);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  return open;
}

}  // namespace veld::ui
