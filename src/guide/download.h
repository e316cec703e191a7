// The programme guide download: a curl job into the cache, then the parse.
#pragma once

#include <string>

namespace veld {

struct AppState;

// Starts the guide job for `url` unless one is already running.
void start_guide_download(AppState& state, std::string url);

}  // namespace veld
