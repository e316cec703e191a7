// What the central area shows, and where the video window goes: the derived
// overlay screen, and the conversion of the area's rectangle to pixels.
#pragma once

#include <cstdint>

namespace veld {

struct PixelRect;
struct PlayerContext;

// Tested in this order: a failure text; a player in its first two seconds;
// a player (the video window shows it); nothing.
enum class PlayerScreen { Failure, Connecting, Video, Idle };
PlayerScreen player_screen(PlayerContext ctx);

// Truncation toward zero to a signed 32-bit value; out-of-range values
// saturate and NaN gives 0.
std::int32_t to_pixels(float value);

// The rectangle from (left, top) to (right, bottom) in points, in physical
// pixels at `pixels_per_point`.
PixelRect pixel_rect(float left, float top, float right, float bottom, float pixels_per_point);

// Places the host window over `area`: hidden while the add-playlist window or
// the guide window is open, shown once a running attempt is past its first
// two seconds, moved only when the rectangle changed since the last move.
void place_player_window(PlayerContext ctx, const PixelRect& area);

}  // namespace veld
