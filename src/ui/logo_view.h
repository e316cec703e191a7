// Channel logos as the views draw them: the picture fitted into a square,
// or, while it loads or when there is none, a placeholder of the name's
// initial on a rounded square of a colour the name gives.
#pragma once

#include "services/logo_shelf.h"

#include <imgui.h>

#include <optional>
#include <string_view>

namespace veld::ui {

// The placeholder's colour for `name`: the same name, the same colour.
ImU32 placeholder_colour(std::string_view name);

// Draws in the square of `side` points at `min` (screen points) the logo
// `url` names, its aspect kept and centred, when `shelf` has it (asking for
// it otherwise), else the placeholder for `name`. No item.
void draw_logo(ImVec2 min, float side, std::optional<std::string_view> url, std::string_view name, LogoShelf* shelf);

}  // namespace veld::ui
