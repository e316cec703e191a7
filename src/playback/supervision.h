// Watching the player from the frame, without ever waiting on it. A player
// started idle is judged by what it reports over its link: playing once its
// file has loaded and its playback has started, failed when the file ends
// or the process exits (a film played to its end ends the session
// instead). A player without that link is judged by its process: still
// running two seconds after its launch counts as playing, an exit is a
// failed attempt. Failed attempts are relaunched up to the third. Also what
// it plays, and where that is in the catalog on screen.
#pragma once

#include "catalog/catalog_state.h"
#include "platform/child_window.h"
#include "platform/clock.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace veld {

class Shell;
struct PlaybackState;
struct PlayerContext;

inline constexpr std::uint32_t max_attempts = 3;
inline constexpr float playing_threshold_s = 2.0f;
inline constexpr std::string_view fallback_channel_name = "Canal";
inline constexpr std::string_view monitor_error_text = "Erro ao monitorar player: {}";
inline constexpr std::string_view failure_text =
    "Não foi possível conectar ao canal '{}'.\n\nFalha após 3 tentativas.\nO link expirou ou o servidor está offline.";
inline constexpr std::string_view failure_status = "❌ Erro: Falha de conexão em '{}' após 3 tentativas.";
inline constexpr std::string_view playing_status = "▶ Reproduzindo: {}";
inline constexpr std::string_view finished_status = "⏹ Fim de '{}'";
// An idle player whose channel does not answer this soon is ended, and the
// attempt is made again with the address on the command line.
inline constexpr std::chrono::seconds idle_answer_limit{3};
// An attempt whose playback has not started this long after its launch has
// failed: the player's network timeout (6 s) and a margin.
inline constexpr std::chrono::seconds start_limit{10};
// An attempt that played this long earns a fresh sequence of attempts.
inline constexpr std::chrono::seconds fresh_attempts_after{30};
// An end of file this far before a known duration is a drop, not the end.
inline constexpr double end_margin_s = 30.0;

// Asks once whether the player has exited and moves the attempt sequence on
// (relaunch, failure texts, or the playing status).
void supervise_player(PlayerContext ctx);

// Creates the hidden host window for the video once the main window exists;
// a failed creation is tried again next frame.
void ensure_player_window(PlaybackState& playback, platform::ChildWindows& windows, const Shell& shell);

// Whether the attempt is judged by the player's reports (an idle start).
bool judged_by_events(const PlaybackState& playback);
// Whether the running attempt plays: by the reports when it is judged by
// them, else once it is past its first two seconds.
bool attempt_playing(const PlaybackState& playback, const platform::Clock& clock);

// Seconds since the latest launch (whole seconds plus nanoseconds / 10^9, as
// a float); absent when no attempt was started.
std::optional<float> attempt_age_seconds(const PlaybackState& playback, const platform::Clock& clock);

// The player's own copy of what it plays; null when nothing was played.
const CatalogItem* playing_entry(const PlaybackState& playback);
// Its name, or "Canal" without one.
std::string_view playing_name(const PlaybackState& playback);
// playing_item, when that row of `items` holds the played address.
std::optional<std::size_t> playing_row(const PlaybackState& playback, const Catalog& items);
// For a catalog just applied: the played item's row is found again by its
// address (the row it had, when it still holds it, else the first) and
// becomes the highlighted one; without such a row nothing is marked. Nothing
// changes when nothing was played.
void find_playing_row(PlaybackState& playback, CatalogState& catalog);

}  // namespace veld
