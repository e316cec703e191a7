// The system job runner: each job on its own thread, and the window told
// once a job has run and let go of what it held.
#include "platform/job_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace veld::platform {
namespace {

using namespace std::chrono_literals;

struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  bool job_destroyed = false;
  int notified = 0;
  bool destroyed_before_notice = false;
};

class RecordingJob final : public JobRunner::Job {
public:
  explicit RecordingJob(std::shared_ptr<Seen> seen) : seen_(std::move(seen)) {}
  ~RecordingJob() override {
    const std::lock_guard lock(seen_->mutex);
    seen_->job_destroyed = true;
  }
  void run(Processes&) override {}

private:
  std::shared_ptr<Seen> seen_;
};

TEST(ThreadJobRunner, TellsTheWindowAfterEachJobHasRunAndGone) {
  ThreadJobRunner runner;
  auto seen = std::make_shared<Seen>();
  runner.set_on_job_done([seen] {
    const std::lock_guard lock(seen->mutex);
    seen->destroyed_before_notice = seen->job_destroyed;
    ++seen->notified;
    seen->changed.notify_all();
  });
  runner.start(std::make_unique<RecordingJob>(seen));
  {
    std::unique_lock lock(seen->mutex);
    ASSERT_TRUE(seen->changed.wait_for(lock, 10s, [&] { return seen->notified == 1; }));
    EXPECT_TRUE(seen->destroyed_before_notice) << "the result's sender is gone before the window looks";
  }

  // Cleared: later jobs tell no one.
  runner.set_on_job_done({});
  auto second = std::make_shared<Seen>();
  runner.start(std::make_unique<RecordingJob>(second));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      const std::lock_guard lock(second->mutex);
      if (second->job_destroyed) break;
    }
    std::this_thread::sleep_for(5ms);
  }
  std::this_thread::sleep_for(20ms);
  const std::lock_guard lock(seen->mutex);
  EXPECT_EQ(seen->notified, 1);
}

}  // namespace
}  // namespace veld::platform
