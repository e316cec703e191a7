#include "library/view_helpers.h"

#include <imgui.h>

#include <algorithm>

namespace veld::library_view {

void add_space(float points) {
  // The next item is placed one item spacing below this one on its own.
  ImGui::Dummy(ImVec2(0.0f, std::max(0.0f, points - ImGui::GetStyle().ItemSpacing.y)));
}

}  // namespace veld::library_view
