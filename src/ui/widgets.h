// Small pieces every view uses: a font size for a scope, and naming an item
// to the toolkit's test hooks.
#pragma once

#include "ui/fonts.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace veld::ui {

// The baked font of `size` for the lifetime of the value.
struct FontScope {
  explicit FontScope(float size) : font(font_for_size(size)) { ImGui::PushFont(font); }
  ~FontScope() { ImGui::PopFont(); }
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;
  ImFont* font;
};

// Reports `label` for the item `id` to the toolkit's test hooks, for items
// whose text is drawn apart from the widget (or widgets that report none).
inline void announce_label([[maybe_unused]] ImGuiID id, [[maybe_unused]] const char* label) {
  [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads it
  IMGUI_TEST_ENGINE_ITEM_INFO(id, label, 0);
}

}  // namespace veld::ui
