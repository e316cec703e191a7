// The per-frame update of the main window, on the current ImGui context.
#pragma once

namespace veld {

class Shell;
struct AppState;

// Ids of the fixed panels and layers.
inline constexpr const char* top_panel_id = "##top_panel";
inline constexpr const char* status_panel_id = "##status_panel";
inline constexpr const char* fullscreen_bar_id = "fullscreen_bottom_bar";
inline constexpr const char* side_panel_id = "##side_panel";
inline constexpr const char* central_panel_id = "##central_panel";
inline constexpr const char* backdrop_layer_id = "##modal_backdrop";
inline constexpr const char* add_window_title = "➕ Adicionar Nova Playlist";
inline constexpr const char* guide_window_title = "📅 Guia de Programação EPG (Grade de TV)";

// Called between ImGui::NewFrame and ImGui::Render.
void update(AppState& state, Shell& shell);

}  // namespace veld
