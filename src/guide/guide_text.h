// Text of the guide's views at a given size and colour. Each text is also
// announced to the toolkit's item hooks with itself as the label, as widgets
// announce theirs, so what the views show can be found by the UI driver.
#pragma once

#include "ui/widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <string_view>

namespace veld::guide_view {

inline ImVec4 rgb(int r, int g, int b) { return ImVec4(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, 1.0f); }

inline void announce_last_text(std::string_view text) {
  [[maybe_unused]] ImGuiContext& g = *GImGui;
  if (!g.TestEngineHookItems) return;  // nobody listens: the program itself
  const std::string label(text);
  [[maybe_unused]] const ImGuiID id = ImGui::GetID(label.c_str());
  IMGUI_TEST_ENGINE_ITEM_ADD(g.LastItemData.Rect, id);
  ui::announce_label(id, label.c_str());
}

// `wrap`: wraps at the right edge of the content region.
inline void sized_text(std::string_view text, float size, ImVec4 colour, bool wrap = false) {
  ImGui::PushFont(ui::font_for_size(size));
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  if (wrap) ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (wrap) ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
  announce_last_text(text);
}

}  // namespace veld::guide_view
