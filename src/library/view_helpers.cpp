#include "library/view_helpers.h"

#include "ui/widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace veld::library_view {

void add_space(float points) {
  // The next item is placed one item spacing below this one on its own.
  ImGui::Dummy(ImVec2(0.0f, std::max(0.0f, points - ImGui::GetStyle().ItemSpacing.y)));
}

void busy_row(std::string_view text) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float height = ImGui::GetFrameHeight();
  const float radius = ImGui::GetFontSize() * 0.42f;
  const ImVec2 text_size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  const ImVec2 pos = window->DC.CursorPos;
  const ImRect bb(pos, ImVec2(pos.x + 2.0f * radius + style.ItemInnerSpacing.x + text_size.x, pos.y + height));
  const std::string label = std::string(text) + "###busy_row";
  const ImGuiID id = window->GetID(label.c_str());
  ImGui::ItemSize(bb);
  if (!ImGui::ItemAdd(bb, id)) return;
  ui::announce_label(id, label.c_str());

  // A three-quarter ring turning about once a second.
  ImDrawList* draw = window->DrawList;
  const ImVec2 centre(pos.x + radius, pos.y + height * 0.5f);
  const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
  const int segments = 24;
  draw->PathClear();
  for (int i = 0; i <= segments; ++i) {
    const float a = start + static_cast<float>(i) / static_cast<float>(segments) * IM_PI * 1.5f;
    draw->PathLineTo(ImVec2(centre.x + std::cos(a) * radius, centre.y + std::sin(a) * radius));
  }
  draw->PathStroke(ImGui::GetColorU32(ImGuiCol_ButtonActive), 0, std::max(2.0f, radius * 0.3f));
  draw->AddText(ImVec2(pos.x + 2.0f * radius + style.ItemInnerSpacing.x, pos.y + (height - text_size.y) * 0.5f),
                ImGui::GetColorU32(ImGuiCol_Text), text.data(), text.data() + text.size());
}

void coloured_text(std::string_view text, ImU32 colour, float size) {
  ImGui::PushFont(ui::font_for_size(size));
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

}  // namespace veld::library_view
