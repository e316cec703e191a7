// The logo request queue: newest request first, a few fetches at a time,
// each address once, requests of rows gone from view dropped.
#include "fake_platform.h"
#include "services/logo_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace veld {
namespace {

using testing::FakeProcesses;
using testing::InlineJobRunner;

// The returned function keeps a pointer to this object, so a Recorder must be declared before the
// queue that uses it and outlive it. Addresses are noted when a fetch runs, not when it is
// requested.
struct Recorder {
  std::vector<std::string> fetched;
  LogoQueue::Fetch fetch() {
    return [this](const std::string& url, platform::Processes&, const std::shared_ptr<const DownloadCancel>&) {
      fetched.push_back(url);
      return LogoFetchResult{std::filesystem::path("/logos") / url, LogoOrigin::downloaded};
    };
  }
};

std::vector<std::string> urls_of(const std::vector<LogoFetched>& done) {
  std::vector<std::string> out;
  for (const LogoFetched& f : done) out.push_back(f.url);
  return out;
}

TEST(LogoQueue, NewestFirstFourAtATimeEachAddressOnce) {
  FakeProcesses processes;
  InlineJobRunner runner(processes);
  // Held jobs count as started but do not run until run_held(), which lets the test look at the
  // queue while fetches are under way.
  runner.hold = true;
  Recorder recorder;
  LogoQueue queue(runner, recorder.fetch());
  for (const char* url : {"a", "b", "c", "d", "e", "f"}) queue.request(url);
  // The order is now b, f, e, d, c, a: the first four start and c and a wait. The empty address
  // that follows adds nothing to either count.
  queue.request("b");  // asked again: moves to the front, still one request
  queue.request("");
  queue.end_round();
  EXPECT_EQ(runner.started, 4);
  EXPECT_EQ(queue.running(), 4u);
  EXPECT_EQ(queue.waiting(), 2u);
  runner.run_held();
  EXPECT_EQ(recorder.fetched, (std::vector<std::string>{"b", "f", "e", "d"}));

  // Rows still on screen ask again: what runs or ran is not asked twice.
  for (const char* url : {"a", "b", "c", "d", "e", "f"}) queue.request(url);
  // Collecting results also frees their places and starts waiting requests, so c and a bring the
  // started count from 4 to 6 before the round ends.
  const std::vector<LogoFetched> first = queue.take_finished();
  EXPECT_EQ(urls_of(first), (std::vector<std::string>{"b", "f", "e", "d"}));
  EXPECT_EQ(first[0].result.file, std::filesystem::path("/logos/b"));
  EXPECT_EQ(runner.started, 6);
  runner.run_held();
  queue.end_round();
  EXPECT_EQ(urls_of(queue.take_finished()), (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(runner.started, 6);
  EXPECT_EQ(queue.running(), 0u);
  EXPECT_EQ(queue.waiting(), 0u);
}

TEST(LogoQueue, RequestsOfRowsGoneFromViewAreDropped) {
  FakeProcesses processes;
  InlineJobRunner runner(processes);
  runner.hold = true;
  Recorder recorder;
  // With one fetch at a time, the recorded order is exactly the order in which the queue chose.
  LogoQueue queue(runner, recorder.fetch(), 1);
  for (const char* url : {"a", "b", "c"}) queue.request(url);
  queue.end_round();  // c starts; a and b wait
  queue.request("a");
  queue.request("z");
  // z is newer than a, so it goes first once c is done; c still holds the only place, which leaves
  // two waiting.
  queue.end_round();  // b was not asked again
  EXPECT_EQ(queue.waiting(), 2u);
  // Each pass runs the held job, and collecting it starts the next: c, then z, then a.
  for (int i = 0; i < 3; ++i) {
    runner.run_held();
    queue.take_finished();
  }
  EXPECT_EQ(recorder.fetched, (std::vector<std::string>{"c", "z", "a"}));
  // A dropped request may be made again.
  queue.request("b");
  queue.end_round();
  runner.run_held();
  EXPECT_EQ(urls_of(queue.take_finished()), std::vector<std::string>{"b"});
}

TEST(LogoQueue, ClearingDropsResultsAndWaitingRequests) {
  FakeProcesses processes;
  InlineJobRunner runner(processes);
  runner.hold = true;
  // Filled as the fetches run, not as they start: c and b take the first two slots, x the third.
  std::vector<std::shared_ptr<const DownloadCancel>> cancels;
  LogoQueue watched(runner, [&](const std::string& url, platform::Processes&,
                                const std::shared_ptr<const DownloadCancel>& cancel) {
    cancels.push_back(cancel);
    return LogoFetchResult{std::filesystem::path(url), LogoOrigin::downloaded};
  }, 2);
  for (const char* url : {"a", "b", "c"}) watched.request(url);
  watched.end_round();
  watched.clear();  // a new catalog
  EXPECT_EQ(watched.waiting(), 0u);
  EXPECT_EQ(watched.running(), 2u) << "running fetches count until they end";
  watched.request("x");
  watched.end_round();
  EXPECT_EQ(runner.started, 2) << "no third fetch while two still run";
  // Both old fetches run only now, after the clear, so their cancel object is already set when
  // they see it. They ignore it and report a download, so it is the queue that must discard their
  // results.
  runner.run_held();
  ASSERT_EQ(cancels.size(), 2u);
  EXPECT_TRUE(cancels[0]->requested());
  EXPECT_TRUE(watched.take_finished().empty());
  EXPECT_EQ(runner.started, 3);  // x started in their place
  runner.run_held();
  EXPECT_FALSE(cancels[2]->requested());
  EXPECT_EQ(urls_of(watched.take_finished()), std::vector<std::string>{"x"});
  // The same address in the new catalog is fetched again.
  watched.clear();
  // Without the clear, an address already fetched would not be fetched again, as the first test
  // shows.
  watched.request("x");
  watched.end_round();
  EXPECT_EQ(runner.started, 4);
  // Destroying the job unrun must still free its place and deliver a result for x; otherwise the
  // running count would never return to 0.
  runner.held.clear();  // a job the runner drops unrun ends as a failure
  watched.end_round();
  EXPECT_EQ(watched.running(), 0u);
  EXPECT_EQ(urls_of(watched.take_finished()), std::vector<std::string>{"x"});
}

TEST(LogoQueue, RealThreadsNeverRunMoreThanFour) {
  // Changed from several worker threads at once, hence atomic; declared before the queue because
  // its fetch function refers to them.
  std::atomic<int> now{0}, most{0}, finished{0};
  LogoQueue queue(platform::system_job_runner(), [&](const std::string& url, platform::Processes&,
                                                     const std::shared_ptr<const DownloadCancel>&) {
    const int running = ++now;
    int seen = most.load();
    // Raises the maximum without losing a higher one. If running is 3 and another thread stores 4
    // first, the exchange fails, seen becomes 4 and the loop ends.
    while (running > seen && !most.compare_exchange_weak(seen, running)) {}
    // Keeps each fetch open long enough for others to overlap it; instant fetches could hide a
    // broken limit.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    --now;
    ++finished;
    return LogoFetchResult{std::filesystem::path(url), LogoOrigin::downloaded};
  });
  for (int i = 0; i < 16; ++i) queue.request("http://127.0.0.1/l/" + std::to_string(i) + ".png");
  queue.end_round();
  std::vector<LogoFetched> all;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // a hang guard
  // One round queues all 16, but only four may run at once, so the loop must keep collecting for
  // the rest to start.
  while (all.size() < 16 && std::chrono::steady_clock::now() < deadline) {
    for (LogoFetched& f : queue.take_finished()) all.push_back(std::move(f));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(all.size(), 16u);
  EXPECT_LE(most.load(), 4);
}

}  // namespace
}  // namespace veld
