// For suites that run the real curl against the loopback server: a sandboxed
// platform whose processes are the real ones, and a poll loop for jobs.
#pragma once

#include "app/app_state.h"
#include "app/poll_jobs.h"
#include "fake_platform.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace veld::testing {

struct CurlPlatform {
  SandboxedPlatform fakes;
  platform::SystemProcesses processes;
  platform::Platform platform{fakes.environment,     processes,   fakes.child_windows, fakes.pipe_writer,
                              fakes.data_protection, fakes.clock, fakes.file_dialog,
                              platform::system_job_runner()};
};

// Polls like the frame loop until the playlist job's result was applied.
// False when nothing arrived within `limit` (a hang guard, not a timing).
inline bool wait_for_playlist_job(AppState& state, std::chrono::seconds limit = std::chrono::seconds(120)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (state.playlist_job) {
    poll_jobs(state);
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string library_fixtures() { return std::string(VELD_FIXTURES_DIR) + "/library"; }

}  // namespace veld::testing
