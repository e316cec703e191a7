// The contents of the panels and floating windows, one function each.
#pragma once

#include "app/frame_requests.h"

namespace veld {

class Shell;
struct AppState;

void show_playlist_bar(AppState& state, Shell& shell, FrameRequests& requests);
void show_fullscreen_toggle(AppState& state, Shell& shell);
void show_status_line(AppState& state);
void show_fullscreen_bar(AppState& state, Shell& shell);
void show_channel_browser(AppState& state, FrameRequests& requests);
void show_player_view(AppState& state, Shell& shell);
// The top of the side panel in full screen, above the channel browser.
void show_fullscreen_menu_header(AppState& state, Shell& shell);
void show_fullscreen_nav_row(AppState& state);
void show_add_playlist_form(AppState& state);
void show_guide_window(AppState& state);
// The guide URL row of the guide window, drawn by the library.
void show_guide_url_row(AppState& state);

}  // namespace veld
