#include "playback/control.h"

#include "app/app_state.h"
#include "platform/paths.h"
#include "playback/launch.h"
#include "playback/player_contract.h"

#include <algorithm>
#include <limits>

namespace veld {

void send_player_command(AppState& state, std::string_view text) {
  state.platform.pipe_writer.send(platform::player_ipc_path(state.platform.environment), text);
}

void set_volume(AppState& state, std::uint32_t level) {
  state.volume = std::min<std::uint32_t>(level, 100);
  const bool was_muted = state.muted;
  state.muted = false;
  if (was_muted) send_player_command(state, mute_message(false));
  send_player_command(state, volume_message(state.volume));
}

void toggle_mute(AppState& state) {
  const bool was_muted = state.muted;
  state.muted = !was_muted;
  send_player_command(state, mute_message(state.muted));
  send_player_command(state, volume_message(was_muted ? state.volume : 0));
}

void step_channel(AppState& state, StepDirection direction) {
  const auto& visible = state.visible_items;
  if (visible.empty()) return;
  std::size_t target = visible.front();
  if (state.playing_item) {
    const auto it = std::find(visible.begin(), visible.end(), *state.playing_item);
    if (it != visible.end()) {
      const auto p = static_cast<std::size_t>(it - visible.begin());
      if (direction == StepDirection::Next)
        target = visible[p + 1 == visible.size() ? 0 : p + 1];
      else
        target = visible[p == 0 ? visible.size() - 1 : p - 1];
    }
  }
  play_item(state, target);
}

std::uint32_t volume_up_level(std::uint32_t volume) {
  return volume > std::numeric_limits<std::uint32_t>::max() - 5 ? std::numeric_limits<std::uint32_t>::max()
                                                               : volume + 5;
}

std::uint32_t volume_down_level(std::uint32_t volume) { return volume < 5 ? 0 : volume - 5; }

}  // namespace veld
