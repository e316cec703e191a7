#include "app/app_state.h"
#include "app/views.h"

#include <imgui.h>

namespace veld {

void show_status_line(AppState& state) { ImGui::TextUnformatted(state.status_message.c_str()); }

}  // namespace veld
