// Small layout pieces shared by the library's views.
#pragma once

namespace veld::library_view {

// An empty vertical gap of `points` between the previous item and the next.
void add_space(float points);

}  // namespace veld::library_view
