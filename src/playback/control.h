// Changing what the running player does: volume, mute, next/previous entry,
// and for a film or episode pause and seek.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veld {

struct PlaybackState;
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

// The step of the ±10 s buttons and keys.
inline constexpr double seek_step_s = 10.0;
inline constexpr std::string_view buffering_label = "⏳ Carregando… {}%";

// Whether the playing film or episode can be paused and sought: the player
// reports it playing and seekable over its lasting link. Never for a live
// channel.
bool seek_available(const PlaybackState& playback);
void toggle_pause(PlayerContext ctx);
void seek_by(PlayerContext ctx, double seconds);
void seek_to(PlayerContext ctx, double seconds);
// "m:ss" below an hour, else "h:mm:ss"; negative counts as 0.
std::string playback_time_text(double seconds);
// The cache's fill while the player waits for it after playback started;
// absent while it does not wait.
std::optional<int> buffering_percent(const PlaybackState& playback);

// The keyboard's volume steps: +5 saturating, and −5 floored at 0.
std::uint32_t volume_up_level(std::uint32_t volume);
std::uint32_t volume_down_level(std::uint32_t volume);

}  // namespace veld
