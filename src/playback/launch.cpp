#include "playback/launch.h"

#include "app/app_state.h"

namespace veld {

void play_item(AppState& state, std::size_t index) {
  if (index >= state.items.size()) return;
  state.highlighted_item = index;
  state.playing_item = index;
  state.attempt = 1;
  state.player_error.reset();
  launch_player(state, index);
}

void launch_player(AppState& state, std::size_t) {
  // The player itself is started once the playback module lands; a previous
  // player is never left running.
  if (state.player_process) {
    state.platform.processes.terminate(state.player_process->process);
    state.player_process.reset();
  }
}

}  // namespace veld
