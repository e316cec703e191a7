// The player's views: the central area under the embedded video (idle,
// connecting and failure screens), the full-screen control bar, the header
// and navigation row of the channel panel in full screen, and the
// full-screen toggle of the playlist bar. Their buttons act through the
// playback operations at once.
#pragma once

#include "guide/programme.h"
#include "playback/playback_state.h"
#include "services/window.h"

namespace veld {

void show_player_view(PlayerContext ctx, Shell& shell);
// Above the status line: pause and seek for a film or episode, and the
// buffering label; nothing at all when neither applies.
void show_playback_row(PlayerContext ctx);
// On the row of the item before it when it fits, else on a new row.
void show_fullscreen_toggle(WindowState& window, Shell& shell);
// `guide` names what is on the air on the playing channel.
void show_fullscreen_bar(PlayerContext ctx, Shell& shell, const ProgrammeGuide& guide);
// The top of the side panel in full screen, above the channel browser.
void show_fullscreen_menu_header(PlayerContext ctx, Shell& shell);
void show_fullscreen_nav_row(PlayerContext ctx);

}  // namespace veld
