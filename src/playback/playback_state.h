// The player: its host window, the running process and its attempts, the
// failure screen and the volume.
#pragma once

#include "catalog/catalog_state.h"
#include "platform/native_window.h"
#include "platform/platform.h"
#include "playback/player_channel.h"
#include "playback/player_session.h"
#include "playback/resume.h"
#include "services/window.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veld {

struct PixelRect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct PlaybackState {
  std::optional<platform::NativeWindowHandle> player_window;
  // What the host window was last told: shown or hidden; absent before that.
  std::optional<bool> player_window_shown;
  std::optional<PlayerSession> player_process;
  // What the player plays: its own copy of the item, so that relaunches and
  // the texts that name it never depend on the list on screen. Absent until
  // something is played.
  std::optional<CatalogItem> now_playing;
  // Its row in the catalog on screen, found again by URL whenever another
  // catalog is applied; absent when that catalog does not hold it.
  std::optional<std::size_t> playing_item;
  std::uint32_t attempt = 1;
  std::optional<std::chrono::steady_clock::time_point> attempt_started_at;
  std::optional<std::string> player_error;
  std::uint32_t volume = 100;
  bool muted = false;
  std::optional<PixelRect> player_rect;
  // The lasting link of the current attempt and what the player told on it;
  // made by every launch, absent when the platform has no such links.
  std::optional<PlayerChannel> channel;
  // The next launch gives the address on the command line: the idle player
  // of this attempt did not answer in time.
  bool address_on_command_line = false;
  // Where the next launch starts the file (a film picked up again).
  std::optional<double> start_at;
  // When the current attempt started playing, by the player's own account.
  std::optional<std::chrono::steady_clock::time_point> playing_since;
  // A film or episode played to its end: the session is over.
  bool finished = false;
  // The seek slider's position while it is dragged; the seek goes out when
  // it is let go.
  std::optional<double> seek_drag;
  // Where films were left, read from the data folder on first use.
  std::optional<ResumePoints> resume_points;
  // The playlist the played item came from, the position last reported in
  // it and its duration: what the session's end remembers.
  std::string playing_playlist;
  std::optional<double> last_position;
  std::optional<double> last_duration;
  // "Continue from" offered while the attempt connects: the file is loaded
  // once the user picks, or at `until` from where it was left.
  struct ResumeOffer {
    double seconds = 0;
    std::chrono::steady_clock::time_point until;
  };
  std::optional<ResumeOffer> resume_offer;
  // The failure screen's alternatives: one scan of the catalog per failure,
  // not one per frame (a scan of a very large list takes a noticeable time).
  struct AlternativesMemo {
    std::uint64_t catalog_generation = 0;
    std::size_t failed = 0;
    const void* items = nullptr;
    std::size_t item_count = 0;
    std::vector<std::size_t> found;
  };
  std::optional<AlternativesMemo> alternatives_memo;
};

// What playing reaches beyond the player's own state: the system, the
// catalog it plays from (a played item becomes the highlighted one), the
// window's status line and full-screen flags, and whether a window covers the
// video. The application makes one from its state for each call.
struct PlayerContext {
  platform::Platform& platform;
  PlaybackState& playback;
  CatalogState& catalog;
  WindowState& window;
  bool dialog_open = false;        // the add-playlist dialog
  bool guide_window_open = false;
  // The location of the playlist on screen, which scopes resume positions.
  std::string_view playlist_location{};
};

}  // namespace veld
