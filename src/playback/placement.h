// What the central area shows, and where the video window goes: the derived
// overlay screen, and the conversion of the area's rectangle to pixels.
#pragma once

#include "platform/child_window.h"

#include <cstdint>

namespace veld {

struct PixelRect;
struct PlaybackState;
struct PlayerContext;

// Tested in this order: a failure text; with no player, a film played to its
// end or nothing; a player not yet playing (in its first two seconds, or
// until it reports playback); a player (the video window shows it).
enum class PlayerScreen { Failure, Finished, Connecting, Video, Idle };
PlayerScreen player_screen(PlayerContext ctx);

// Truncation toward zero to a signed 32-bit value; out-of-range values
// saturate and NaN gives 0.
std::int32_t to_pixels(float value);

// The rectangle from (left, top) to (right, bottom) in points, in physical
// pixels at `pixels_per_point`.
PixelRect pixel_rect(float left, float top, float right, float bottom, float pixels_per_point);

// Places the host window over `area`: hidden while the video is covered,
// shown once a running attempt plays, moved only when
// the rectangle changed since the last move.
void place_player_window(PlayerContext ctx, const PixelRect& area);

// Whether a window the video would cover is open: the add-playlist dialog or
// the guide window, both in the middle of the screen, where a native video
// window would be drawn over them.
bool video_covered(PlayerContext ctx);

// Shows or hides the host window, asking the system only when that differs
// from what it was last told: asking again every frame makes it blink.
void set_player_window_visible(PlaybackState& playback, platform::ChildWindows& windows, bool visible);

}  // namespace veld
