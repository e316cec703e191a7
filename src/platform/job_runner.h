// Work that must not run on the UI thread: downloads, parses of large files,
// freeing what a frame would stall on. The system runner gives each job a
// detached thread of its own; tests hand in a runner that runs the job at once.
#pragma once

#include "platform/process.h"

#include <functional>
#include <memory>
#include <mutex>

namespace veld::platform {

class JobRunner {
public:
  // One unit of work. It owns copies of everything it needs and is given the
  // process layer it may use on the runner's thread.
  class Job {
  public:
    virtual ~Job() = default;
    virtual void run(Processes& processes) = 0;
  };

  virtual ~JobRunner() = default;
  // Never blocks the caller on the job. When the job cannot be started it is
  // destroyed unrun, which its owner must treat as a failure.
  virtual void start(std::unique_ptr<Job> job) = 0;
};

// Each job on a detached thread of its own, with the never-destroyed system
// process layer: a job may outlive whatever started it, the window included.
class ThreadJobRunner final : public JobRunner {
public:
  void start(std::unique_ptr<Job> job) override;

  // Called on a job's thread after each job has run and let go of what it
  // held, so that its result (or its end without one) is there to be seen.
  // The window sets it to wake its loop; empty for nothing. Once this
  // returns, the previous one is never called again.
  void set_on_job_done(std::function<void()> notify);

private:
  struct Notify {
    std::mutex mutex;
    std::function<void()> call;
  };
  std::shared_ptr<Notify> notify_ = std::make_shared<Notify>();
};

// The one system runner, never destroyed.
ThreadJobRunner& system_job_runner();

}  // namespace veld::platform
