#include "playback/supervision.h"

#include "app/app_state.h"
#include "app/shell.h"

namespace veld {

void supervise_player(AppState& state) {
  if (!state.player_process) return;
  // A player that ended is forgotten; relaunching and reporting arrive with
  // the playback module.
  if (state.platform.processes.try_wait(state.player_process->process)) state.player_process.reset();
}

void ensure_player_window(AppState& state, const Shell& shell) {
  if (state.player_window) return;
  if (auto parent = shell.native_parent()) state.player_window = state.platform.child_windows.create(*parent);
}

}  // namespace veld
