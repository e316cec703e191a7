// Starting playback: the one entry every user action goes through, one
// connection attempt of the external player, and the clean-up at exit.
#pragma once

#include "platform/environment.h"
#include "platform/platform.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace veld {

struct PlaybackState;
struct PlayerContext;

inline constexpr std::string_view connecting_status = "Conectando ao canal '{}' (Tentativa {} de 3)...";
inline constexpr std::string_view start_error_text = "Erro ao iniciar player: {}";
inline constexpr std::string_view start_error_status = "Erro: {}";

// How long "continue from" waits for the user before it continues.
inline constexpr std::chrono::seconds resume_offer_time{5};
inline constexpr std::string_view resume_label = "▶ Continuar de {}";
inline constexpr std::string_view from_start_label = "⏮ Do início";

// Plays items[index] from attempt 1: the player keeps its own copy of the
// item and its row is highlighted. An index outside items does nothing at
// all (a running player keeps running).
void play_item(PlayerContext ctx, std::size_t index);

// Ends what plays for good: a film's position is remembered (or forgotten
// when it was seen to the end) and the positions are saved.
void end_session(PlayerContext ctx);

// Plays the player's own copy again from attempt 1, highlighting its row when
// the catalog on screen holds it; nothing when nothing was played.
void replay(PlayerContext ctx);

// The row after the played episode that is an episode of the same category;
// absent for a live channel or a film, or at the category's end.
std::optional<std::size_t> next_episode(PlayerContext ctx);

// One connection attempt of the player's own copy with the current attempt
// number: stops a running player first (without waiting for it), then, with
// an item to play, starts the player embedded in the hidden host window. With
// lasting links the player starts idle and gets the address over its channel
// (unless the last idle start did not answer); without, the address is its
// last argument. A failed start fills player_error and the status line;
// nothing is retried.
void launch_player(PlayerContext ctx);

// At exit: terminates a running player (without waiting), destroys its
// window, and removes the socket file a player of this run leaves behind.
void end_playback(PlaybackState& playback, platform::Platform& platform);

// The player program to run: a private copy in "bin" beside the executable,
// beside the executable, in the per-user "Veld/bin" folder, else the bare name
// left to the program search path.
std::string find_player_executable(const platform::Environment& env);

}  // namespace veld
