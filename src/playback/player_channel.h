// The lasting link to a running player and what it has told: the observed
// properties and the events of the current file. The link is connected,
// written and read from the frame, never waiting for the player.
#pragma once

#include "platform/platform.h"
#include "platform/player_link.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace veld {

struct PlaybackState;

struct PlayerFacts {
  bool file_loaded = false;
  // playback-restart after file-loaded: the picture runs.
  bool started = false;
  // end-file's reason ("eof", "error", …), or "error" when the loadfile
  // itself was refused. A redirect to other entries is no end.
  std::optional<std::string> end_reason;
  bool paused = false;
  bool seekable = false;
  bool core_idle = false;
  bool paused_for_cache = false;
  std::optional<double> time_pos;
  std::optional<double> duration;
  std::optional<double> cache_percent;
};

struct PlayerChannel {
  // Absent until the player's channel answers, and after it broke.
  std::unique_ptr<platform::PlayerLink> link;
  bool connected_once = false;
  // The player was started idle: the address goes by loadfile once the
  // channel answers, and the player's events judge the attempt.
  bool idle_start = false;
  std::chrono::steady_clock::time_point spawned_at{};
  std::string address;            // for the loadfile
  std::optional<double> start_at;  // where that file starts
  std::string incoming;           // what came after the last full line
  std::uint64_t next_request_id = 1;
  std::optional<std::uint64_t> load_request;
  // When the loadfile went out; absent while it waits.
  std::optional<std::chrono::steady_clock::time_point> loaded_at;
  PlayerFacts facts;
};

// A line longer than this is dropped, without being held.
inline constexpr std::size_t max_player_line = 1 << 20;

// Connects when not yet connected (then states the mute and observes the
// properties), after an idle start loads the address unless a resume offer
// still waits for the user, writes what waits,
// reads what came and applies each full line: the facts, and the volume and
// mute shown in the bar, which follow the player's own.
void drain_player_channel(PlaybackState& playback, platform::Platform& platform);

// Applies one line the player sent.
void apply_player_line(PlaybackState& playback, std::string_view line);

// Sends a command over the lasting link; false when none is connected.
bool send_over_link(PlaybackState& playback, std::string_view text);

}  // namespace veld
