// An X server of the test's own: an Xvfb on a free display, for tests that
// need real windows (the video host window, the file dialog).
#pragma once

#include "platform/process.h"

#include <optional>
#include <string>

namespace veld::testing {

// Xvfb picks a free display number itself (-displayfd) and reports it once it
// accepts connections, so tests never race another server. -noreset: by
// default the server resets when its last client leaves, and a test that
// connects during that reset is refused. Start from the main thread: the
// server dies with the thread that started it, even when the test crashes.
class XServer {
public:
  void start();
  // SIGTERM lets Xvfb remove its socket and lock file; SIGKILL would not.
  void stop();

  const std::string& name() const { return name_; }  // ":N"
  const std::string& problem() const { return problem_; }  // why it is not running
  bool running() const { return server_.has_value(); }

private:
  platform::SystemProcesses processes_;
  std::optional<platform::ProcessHandle> server_;
  std::string name_;
  std::string problem_;
};

}  // namespace veld::testing
