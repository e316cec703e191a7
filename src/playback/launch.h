// Starting playback: the one entry every user action goes through.
#pragma once

#include <cstddef>

namespace veld {

struct AppState;

// Plays items[index] from attempt 1; an index outside items does nothing.
void play_item(AppState& state, std::size_t index);
// One connection attempt with the current attempt number.
void launch_player(AppState& state, std::size_t index);

}  // namespace veld
