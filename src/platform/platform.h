// Everything the application reaches of the operating system, in one place.
// The application holds one Platform reference; tests hand in fakes.
#pragma once

#include "platform/child_window.h"
#include "platform/clock.h"
#include "platform/data_protection.h"
#include "platform/environment.h"
#include "platform/file_dialog.h"
#include "platform/job_runner.h"
#include "platform/pipe_writer.h"
#include "platform/player_link.h"
#include "platform/process.h"

#include <memory>

namespace veld::platform {

struct Platform {
  Environment& environment;
  Processes& processes;
  ChildWindows& child_windows;
  PipeWriter& pipe_writer;
  DataProtection& data_protection;
  Clock& clock;
  FileDialog& file_dialog;
  JobRunner& jobs;
  // Lasting two-way connections to the player; null where the platform has
  // none, and the player is then judged by its process alone.
  PlayerLinks* player_links = nullptr;
};

// The real implementations, owned together.
class SystemPlatform {
public:
  SystemPlatform();
  ~SystemPlatform();
  SystemPlatform(const SystemPlatform&) = delete;
  SystemPlatform& operator=(const SystemPlatform&) = delete;

  Platform& platform() { return platform_; }

private:
  SystemEnvironment environment_;
  SystemProcesses& processes_ = system_processes();
  std::unique_ptr<ChildWindows> child_windows_;
  SystemPipeWriter pipe_writer_;
  SystemPlayerLinks player_links_;
  std::unique_ptr<SystemDataProtection> data_protection_;
  SystemClock& clock_ = system_clock();
  SystemFileDialog file_dialog_;
  ThreadJobRunner& jobs_ = system_job_runner();
  Platform platform_;
};

}  // namespace veld::platform
