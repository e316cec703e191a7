/*
 * Runs one Xvfb child process and learns its display number through a pipe. start() hands the
 * write end to the child, reads up to the newline and keeps the digits as ":N"; a failure leaves
 * its reason in problem_ instead. stop() sends SIGTERM, waits up to five seconds before
 * terminating, and does nothing when no server is held.
 */
#include "x_server.h"

#include <chrono>
#include <csignal>
#include <thread>
#include <variant>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace veld::testing {

using platform::ProcessHandle;
using platform::ProcessOptions;
using platform::SpawnError;

void XServer::start() {
  int report[2];
  if (::pipe(report) != 0) {
    problem_ = "no pipe";
    return;
  }
  // Only the write end is meant for Xvfb.
  ::fcntl(report[0], F_SETFD, FD_CLOEXEC);
  auto result = processes_.spawn(ProcessOptions{
      "Xvfb",
      {"-displayfd", std::to_string(report[1]), "-noreset", "-nolisten", "tcp", "-screen", "0", "640x480x24"},
      {},
      true,  // dies with the test even when the test crashes
      {}});
  ::close(report[1]);
  if (auto* error = std::get_if<SpawnError>(&result)) {
    ::close(report[0]);
    problem_ = "Xvfb cannot be started (errno " + std::to_string(error->code) + ")";
    return;
  }
  server_ = std::get<ProcessHandle>(result);

  std::string number;
  pollfd ready{report[0], POLLIN, 0};
  char c = 0;
  // Ten seconds is the limit for each byte, not for the whole report. If Xvfb exits early, read()
  // returns 0 and ends the loop, which needs this process's own write end closed first.
  while (::poll(&ready, 1, 10000) == 1 && ::read(report[0], &c, 1) == 1 && c != '\n') {
    number += c;
  }
  ::close(report[0]);
  if (c != '\n' || number.empty()) {
    problem_ = "Xvfb did not report a display";
    stop();
    return;
  }
  name_ = ":" + number;
}

void XServer::stop() {
  if (!server_) return;
  ::kill(static_cast<pid_t>(server_->id), SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!processes_.try_wait(*server_)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      processes_.terminate(*server_);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  server_.reset();
}

}  // namespace veld::testing
