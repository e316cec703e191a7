// The real platform: one instance of each system implementation, lent out as
// the Platform bundle of references.
#include "platform/platform.h"

#include "platform/paths.h"

#include <system_error>
#include <thread>

namespace veld::platform {
namespace {

// The data-protection key lives in the data folder beside the user's data,
// or in the working folder when there is no data folder, as those files do.
std::filesystem::path key_file_path(const Environment& environment) {
  constexpr const char* key_name = "veld.key";
  if (auto folder = app_data_folder(environment)) return *folder / key_name;
  return key_name;
}

}  // namespace

// One instance for the program's whole life, never destroyed, so that a
// detached worker may still use it while the program exits.
SystemProcesses& system_processes() {
  static auto* processes = new SystemProcesses();
  return *processes;
}

SystemClock& system_clock() {
  static auto* clock = new SystemClock();
  return *clock;
}

ThreadJobRunner& system_job_runner() {
  static auto* runner = new ThreadJobRunner();
  return *runner;
}

void ThreadJobRunner::start(std::unique_ptr<Job> job) {
  try {
    std::thread([job = std::move(job), notify = notify_]() mutable {
      job->run(system_processes());
      job.reset();
      const std::lock_guard lock(notify->mutex);
      if (notify->call) notify->call();
    }).detach();
  } catch (const std::system_error&) {
    // No thread: the job goes unrun with the lambda that would have held it.
  }
}

void ThreadJobRunner::set_on_job_done(std::function<void()> notify) {
  const std::lock_guard lock(notify_->mutex);
  notify_->call = std::move(notify);
}

SystemPlatform::SystemPlatform()
    : child_windows_(make_system_child_windows()),
      data_protection_(std::make_unique<SystemDataProtection>(key_file_path(environment_))),
      platform_{environment_, processes_,       *child_windows_, pipe_writer_,
                *data_protection_, clock_, file_dialog_, jobs_, &player_links_} {}

SystemPlatform::~SystemPlatform() = default;

}  // namespace veld::platform
