#include "app/app_state.h"
#include "app/views.h"

namespace veld {

// The playlist selector and its actions land with the playlist library.
void show_playlist_bar(AppState&, Shell&, FrameRequests&) {}
void show_add_playlist_form(AppState&) {}
void show_guide_url_row(AppState&) {}

}  // namespace veld
