// Changing what the running player does: volume, mute, next/previous entry.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <string_view>

namespace veld {

struct PlayerContext;

enum class StepDirection { Next, Previous };

// Sends one message over the player's control channel; dropped silently when
// no player listens.
void send_player_command(platform::Platform& platform, std::string_view text);
void set_volume(PlayerContext ctx, std::uint32_t level);
void toggle_mute(PlayerContext ctx);
// Plays the entry after/before the playing row in visible_items, wrapping;
// the first entry when nothing visible is playing.
void step_channel(PlayerContext ctx, StepDirection direction);

// The keyboard's volume steps: +5 saturating, and −5 floored at 0.
std::uint32_t volume_up_level(std::uint32_t volume);
std::uint32_t volume_down_level(std::uint32_t volume);

}  // namespace veld
