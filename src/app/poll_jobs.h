// Applies what background jobs sent, at the top of every frame.
#pragma once

#include "services/jobs.h"

namespace veld {

struct AppState;

// The playlist load, the playlist job, the guide job, then the file
// dialog's job, first thing in every frame. Never blocks.
void poll_jobs(AppState& state);

// The playlist load alone: applied when its result is there.
void poll_playlist_load(AppState& state);

}  // namespace veld
