/*
 * Works out which screen the central area shows and keeps the native video window in step with it.
 * player_screen only reads the state, while place_player_window turns the same state into hide,
 * show and move calls. It records in player_window_shown and player_rect what the window was last
 * told, so calling it with nothing changed asks nothing of the system.
 */
#include "playback/placement.h"

#include "playback/playback_state.h"
#include "playback/supervision.h"

#include <cmath>
#include <limits>

namespace veld {

PlayerScreen player_screen(PlayerContext ctx) {
  if (ctx.playback.player_error) return PlayerScreen::Failure;
  if (!ctx.playback.player_process) return ctx.playback.finished ? PlayerScreen::Finished : PlayerScreen::Idle;
  if (!attempt_playing(ctx.playback, ctx.platform.clock)) return PlayerScreen::Connecting;
  return PlayerScreen::Video;
}

std::int32_t to_pixels(float value) {
  using limits = std::numeric_limits<std::int32_t>;
  // NaN fails both comparisons below, so without this test it would reach the cast, which is
  // undefined for it.
  if (std::isnan(value)) return 0;
  // 2^31 is exact as a float; INT32_MAX is not.
  if (value >= 2147483648.0f) return limits::max();
  if (value <= -2147483648.0f) return limits::min();
  return static_cast<std::int32_t>(value);
}

PixelRect pixel_rect(float left, float top, float right, float bottom, float pixels_per_point) {
  // Width and height are truncated from the differences, not from the rounded edges: left 0.6 and
  // right 2.4 at scale 1 give x 0 and width 1.
  return PixelRect{to_pixels(left * pixels_per_point), to_pixels(top * pixels_per_point),
                   to_pixels((right - left) * pixels_per_point), to_pixels((bottom - top) * pixels_per_point)};
}

bool video_covered(PlayerContext ctx) { return ctx.dialog_open || ctx.guide_window_open; }

void set_player_window_visible(PlaybackState& playback, platform::ChildWindows& windows, bool visible) {
  // An absent player_window_shown equals neither true nor false, so the first request goes
  // through.
  if (!playback.player_window || playback.player_window_shown == visible) return;
  if (visible)
    windows.show(*playback.player_window);
  else
    windows.hide(*playback.player_window);
  playback.player_window_shown = visible;
}

void place_player_window(PlayerContext ctx, const PixelRect& area) {
  if (!ctx.playback.player_window) return;
  platform::ChildWindows& windows = ctx.platform.child_windows;
  if (video_covered(ctx)) {
    // Returning before the move leaves player_rect as it was, so an area changed meanwhile is
    // applied once the cover is gone.
    set_player_window_visible(ctx.playback, windows, false);
    return;
  }
  if (ctx.playback.player_process && !ctx.playback.player_error && attempt_playing(ctx.playback, ctx.platform.clock))
    set_player_window_visible(ctx.playback, windows, true);
  if (!ctx.playback.player_rect || *ctx.playback.player_rect != area) {
    ctx.playback.player_rect = area;
    windows.move(*ctx.playback.player_window, area.x, area.y, area.width, area.height);
  }
}

}  // namespace veld
