#include "playback/supervision.h"

#include "app/app_state.h"
#include "app/shell.h"
#include "platform/os_error.h"
#include "playback/launch.h"
#include "text/text.h"

#include <variant>

namespace veld {

std::optional<float> attempt_age_seconds(const AppState& state) {
  if (!state.attempt_started_at) return std::nullopt;
  const auto elapsed = state.platform.clock.monotonic_now() - *state.attempt_started_at;
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - secs);
  return static_cast<float>(secs.count()) + static_cast<float>(nanos.count()) / 1e9f;
}

std::string_view playing_name(const AppState& state) {
  if (state.playing_item && *state.playing_item < state.items.size()) return state.items[*state.playing_item].name;
  return fallback_channel_name;
}

void supervise_player(AppState& state) {
  if (!state.player_process) return;
  platform::Platform& os = state.platform;

  const platform::ExitQuery query = os.processes.query_exit(state.player_process->process);
  if (const auto* error = std::get_if<platform::QueryError>(&query)) {
    state.player_error = text::fill(monitor_error_text, {platform::os_error_text(error->code)});
    return;
  }

  if (std::get<std::optional<int>>(query)) {
    // Any exit code counts as a failed attempt, 0 included.
    state.player_process.reset();
    if (state.player_window) os.child_windows.hide(*state.player_window);
    if (state.attempt >= max_attempts) {
      const std::string name(playing_name(state));
      state.player_error = text::fill(failure_text, {name});
      state.status_message = text::fill(failure_status, {name});
    } else {
      ++state.attempt;
      if (state.playing_item) launch_player(state, *state.playing_item);
    }
    return;
  }

  const std::optional<float> age = attempt_age_seconds(state);
  if (age && *age > playing_threshold_s) {
    state.player_error.reset();
    if (state.player_window && !state.add_form.add_window_open) os.child_windows.show(*state.player_window);
    if (state.playing_item && *state.playing_item < state.items.size())
      state.status_message = text::fill(playing_status, {state.items[*state.playing_item].name});
  }
}

void ensure_player_window(AppState& state, const Shell& shell) {
  if (state.player_window) return;
  const auto parent = shell.native_parent();
  if (!parent) return;
  if (auto window = state.platform.child_windows.create(*parent)) {
    state.platform.child_windows.hide(*window);
    state.player_window = window;
  }
}

}  // namespace veld
