// Applies what background jobs sent, at the top of every frame.
#pragma once

#include <string_view>

namespace veld {

struct AppState;

// A job whose worker ended without sending a result.
inline constexpr std::string_view job_lost_message = "A tarefa terminou sem resultado (erro interno).";

// Frame steps 1 and 2: the playlist job, then the guide job. Never blocks.
void poll_jobs(AppState& state);

}  // namespace veld
