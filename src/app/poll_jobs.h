// Applies what background jobs sent, at the top of every frame.
#pragma once

#include "services/jobs.h"

namespace veld {

struct AppState;

// The playlist job, the guide job, then the file dialog's job, first thing
// in every frame. Never blocks.
void poll_jobs(AppState& state);

}  // namespace veld
