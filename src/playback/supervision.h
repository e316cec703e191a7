// Watching the player process from the frame, without ever waiting on it.
#pragma once

namespace veld {

class Shell;
struct AppState;

void supervise_player(AppState& state);
// Creates the hidden host window for the video once the main window exists.
void ensure_player_window(AppState& state, const Shell& shell);

}  // namespace veld
