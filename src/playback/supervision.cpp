#include "playback/supervision.h"

#include "playback/playback_state.h"
#include "platform/os_error.h"
#include "playback/launch.h"
#include "playback/placement.h"
#include "text/text.h"

#include <algorithm>
#include <variant>

namespace veld {

std::optional<float> attempt_age_seconds(const PlaybackState& playback, const platform::Clock& clock) {
  if (!playback.attempt_started_at) return std::nullopt;
  const auto elapsed = clock.monotonic_now() - *playback.attempt_started_at;
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - secs);
  return static_cast<float>(secs.count()) + static_cast<float>(nanos.count()) / 1e9f;
}

const CatalogItem* playing_entry(const PlaybackState& playback) {
  return playback.now_playing ? &*playback.now_playing : nullptr;
}

std::string_view playing_name(const PlaybackState& playback) {
  if (const CatalogItem* item = playing_entry(playback)) return item->name;
  return fallback_channel_name;
}

std::optional<std::size_t> playing_row(const PlaybackState& playback, const Catalog& items) {
  if (!playback.now_playing || !playback.playing_item || *playback.playing_item >= items.size()) return std::nullopt;
  if (items[*playback.playing_item].url() != playback.now_playing->url) return std::nullopt;
  return playback.playing_item;
}

void find_playing_row(PlaybackState& playback, CatalogState& catalog) {
  if (!playback.now_playing) return;
  std::optional<std::size_t> row = playing_row(playback, catalog.items);
  if (!row) row = catalog.items.find_url(playback.now_playing->url);
  playback.playing_item = row;
  catalog.highlighted_item = row;
}

void supervise_player(PlayerContext ctx) {
  if (!ctx.playback.player_process) return;
  platform::Platform& os = ctx.platform;

  const platform::ExitQuery query = os.processes.query_exit(ctx.playback.player_process->process);
  if (const auto* error = std::get_if<platform::QueryError>(&query)) {
    ctx.playback.player_error = text::fill(monitor_error_text, {platform::os_error_text(error->code)});
    return;
  }

  if (std::get<std::optional<int>>(query)) {
    // Any exit code counts as a failed attempt, 0 included.
    ctx.playback.player_process.reset();
    set_player_window_visible(ctx.playback, os.child_windows, false);
    if (ctx.playback.attempt >= max_attempts) {
      const std::string name(playing_name(ctx.playback));
      ctx.playback.player_error = text::fill(failure_text, {name});
      ctx.window.status_message = text::fill(failure_status, {name});
    } else {
      ++ctx.playback.attempt;
      // The player's own copy: the catalog on screen may be another one now.
      if (ctx.playback.now_playing) launch_player(ctx);
    }
    return;
  }

  const std::optional<float> age = attempt_age_seconds(ctx.playback, os.clock);
  if (age && *age > playing_threshold_s) {
    ctx.playback.player_error.reset();
    if (!video_covered(ctx)) set_player_window_visible(ctx.playback, os.child_windows, true);
    if (const CatalogItem* item = playing_entry(ctx.playback))
      ctx.window.status_message = text::fill(playing_status, {item->name});
  }
}

void ensure_player_window(PlaybackState& playback, platform::ChildWindows& windows, const Shell& shell) {
  if (playback.player_window) return;
  const auto parent = shell.native_parent();
  if (!parent) return;
  if (auto window = windows.create(*parent)) {
    playback.player_window = window;
    playback.player_window_shown.reset();
    set_player_window_visible(playback, windows, false);
  }
}

}  // namespace veld
