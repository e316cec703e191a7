#include "app/app_state.h"
#include "app/views.h"

namespace veld {

// The video area and the full-screen controls land with playback.
void show_fullscreen_toggle(AppState&, Shell&) {}
void show_fullscreen_bar(AppState&, Shell&) {}
void show_player_view(AppState&, Shell&) {}

}  // namespace veld
