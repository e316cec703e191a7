#include "playback/placement.h"

#include "playback/playback_state.h"
#include "playback/supervision.h"

#include <cmath>
#include <limits>

namespace veld {

PlayerScreen player_screen(PlayerContext ctx) {
  if (ctx.playback.player_error) return PlayerScreen::Failure;
  if (!ctx.playback.player_process) return PlayerScreen::Idle;
  const std::optional<float> age = attempt_age_seconds(ctx.playback, ctx.platform.clock);
  if (age && *age <= playing_threshold_s) return PlayerScreen::Connecting;
  return PlayerScreen::Video;
}

std::int32_t to_pixels(float value) {
  using limits = std::numeric_limits<std::int32_t>;
  if (std::isnan(value)) return 0;
  // 2^31 is exact as a float; INT32_MAX is not.
  if (value >= 2147483648.0f) return limits::max();
  if (value <= -2147483648.0f) return limits::min();
  return static_cast<std::int32_t>(value);
}

PixelRect pixel_rect(float left, float top, float right, float bottom, float pixels_per_point) {
  return PixelRect{to_pixels(left * pixels_per_point), to_pixels(top * pixels_per_point),
                   to_pixels((right - left) * pixels_per_point), to_pixels((bottom - top) * pixels_per_point)};
}

void place_player_window(PlayerContext ctx, const PixelRect& area) {
  if (!ctx.playback.player_window) return;
  platform::ChildWindows& windows = ctx.platform.child_windows;
  const platform::NativeWindowHandle window = *ctx.playback.player_window;
  // A native window would cover the dialog, or the guide window, which is as
  // much in the middle of the screen.
  if (ctx.dialog_open || ctx.guide_window_open) {
    windows.hide(window);
    return;
  }
  if (ctx.playback.player_process && !ctx.playback.player_error) {
    const std::optional<float> age = attempt_age_seconds(ctx.playback, ctx.platform.clock);
    if (!age || *age > playing_threshold_s) windows.show(window);
  }
  if (!ctx.playback.player_rect || *ctx.playback.player_rect != area) {
    ctx.playback.player_rect = area;
    windows.move(window, area.x, area.y, area.width, area.height);
  }
}

}  // namespace veld
