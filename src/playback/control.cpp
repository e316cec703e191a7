/*
 * Turns volume, mute, channel-step, pause and seek requests into player messages, and formats
 * playback time and cache fill for display. Volume and mute are stored in PlaybackState before
 * sending, so launch_player can start a later player at the same level. Their messages fall back
 * to the pipe writer when the link does not take them, while pause and seek use the link alone and
 * pass seek_available first. Channel steps send nothing here and go through play_item instead.
 */
#include "playback/control.h"

#include "playback/playback_state.h"
#include "platform/paths.h"
#include "playback/launch.h"
#include "playback/player_contract.h"
#include "playback/supervision.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace veld {

void send_player_command(platform::Platform& platform, std::string_view text) {
  platform.pipe_writer.send(platform::player_ipc_path(platform.environment), text);
}

namespace {

// Over the lasting link when one is connected, else a connection of its own.
void tell_player(PlayerContext ctx, std::string_view text) {
  if (!send_over_link(ctx.playback, text)) send_player_command(ctx.platform, text);
}

}  // namespace

void set_volume(PlayerContext ctx, std::uint32_t level) {
  ctx.playback.volume = std::min<std::uint32_t>(level, 100);
  const bool was_muted = ctx.playback.muted;
  // Setting a level also unmutes, so the unmute message has to go out along with the new volume.
  ctx.playback.muted = false;
  if (was_muted) tell_player(ctx, mute_message(false));
  tell_player(ctx, volume_message(ctx.playback.volume));
}

void toggle_mute(PlayerContext ctx) {
  const bool was_muted = ctx.playback.muted;
  ctx.playback.muted = !was_muted;
  tell_player(ctx, mute_message(ctx.playback.muted));
  // Muting leaves the stored level alone: at 40 it sends 0, and unmuting sends 40 again. The
  // volume is needed besides the flag because launch_player starts a muted player at volume 0.
  tell_player(ctx, volume_message(was_muted ? ctx.playback.volume : 0));
}

void step_channel(PlayerContext ctx, StepDirection direction) {
  const auto& visible = ctx.catalog.visible_items;
  if (visible.empty()) return;
  std::size_t target = visible.front();
  if (const auto row = playing_row(ctx.playback, ctx.catalog.items)) {
    // The visible list holds indices into items, so the playing row is searched by value; a row
    // that is filtered out leaves the first visible entry as target.
    const auto it = std::find(visible.begin(), visible.end(), *row);
    if (it != visible.end()) {
      const auto p = static_cast<std::size_t>(it - visible.begin());
      // With three visible entries, Next from position 2 gives 0 and Previous from 0 gives 2.
      if (direction == StepDirection::Next)
        target = visible[p + 1 == visible.size() ? 0 : p + 1];
      else
        target = visible[p == 0 ? visible.size() - 1 : p - 1];
    }
  }
  play_item(ctx, target);
}

bool seek_available(const PlaybackState& playback) {
  if (!playback.channel || !playback.channel->link || !playback.player_process) return false;
  if (!playback.now_playing || playback.now_playing->kind == ContentKind::Live) return false;
  // The channel was checked above; an end reason rules out seeking even though the player had
  // started.
  const PlayerFacts& facts = playback.channel->facts;
  return facts.started && facts.seekable && !facts.end_reason;
}

void toggle_pause(PlayerContext ctx) {
  if (!seek_available(ctx.playback)) return;
  send_over_link(ctx.playback, pause_message(!ctx.playback.channel->facts.paused));
}

void seek_by(PlayerContext ctx, double seconds) {
  if (seek_available(ctx.playback)) send_over_link(ctx.playback, seek_message(seconds, true));
}

void seek_to(PlayerContext ctx, double seconds) {
  // Only the lower end is clamped here; the duration is not consulted.
  if (seek_available(ctx.playback)) send_over_link(ctx.playback, seek_message(std::max(seconds, 0.0), false));
}

std::string playback_time_text(double seconds) {
  // NaN, infinities and negatives become 0 before the cast, which is undefined for values an
  // integer cannot hold. 3725.9 is cut to 3725 and gives "1:02:05".
  const auto total = static_cast<long long>(std::isfinite(seconds) && seconds > 0 ? seconds : 0.0);
  const long long hours = total / 3600, minutes = total / 60 % 60, secs = total % 60;
  const auto two = [](long long v) { return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)}; };
  if (hours > 0) return std::to_string(hours) + ":" + two(minutes) + ":" + two(secs);
  return std::to_string(minutes) + ":" + two(secs);
}

std::optional<int> buffering_percent(const PlaybackState& playback) {
  if (!playback.channel || !playback.player_process) return std::nullopt;
  const PlayerFacts& facts = playback.channel->facts;
  if (!facts.started || !facts.paused_for_cache) return std::nullopt;
  // An unreported fill counts as 0, and fractions are cut, so 99.9 shows as 99.
  return static_cast<int>(std::clamp(facts.cache_percent.value_or(0.0), 0.0, 100.0));
}

std::uint32_t volume_up_level(std::uint32_t volume) {
  // Compared before adding, since the unsigned sum would wrap to a small level. There is no cap at
  // 100: 98 gives 103, which set_volume cuts to 100.
  return volume > std::numeric_limits<std::uint32_t>::max() - 5 ? std::numeric_limits<std::uint32_t>::max()
                                                               : volume + 5;
}

std::uint32_t volume_down_level(std::uint32_t volume) { return volume < 5 ? 0 : volume - 5; }

}  // namespace veld
