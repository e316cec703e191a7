// The program's look: ImGui's dark colours deepened towards black, one blue
// accent for whatever is interactive or selected, rounded corners and roomier
// spacing. Sizes are in points; a caller working in physical pixels scales the
// style afterwards (ImGuiStyle::ScaleAllSizes).
#pragma once

#include "imgui.h"

namespace veld::ui {

// Overwrites the colours and the size settings it tunes; the others keep the
// values `style` had.
void apply_dark_theme(ImGuiStyle& style);

}  // namespace veld::ui
