// Small drawing pieces shared by the library's views.
#pragma once

#include <imgui.h>

#include <string_view>

namespace veld::library_view {

// An empty vertical gap of `points` between the previous item and the next.
void add_space(float points);

// A spinner followed by `text` on one line, registered as one item whose
// label is the text, so it can be found like any widget.
void busy_row(std::string_view text);

// Text in the given colour and font size.
void coloured_text(std::string_view text, ImU32 colour, float size);

}  // namespace veld::library_view
