/*
 * Takes each address from waiting to started to finished. request stamps it with the current
 * round, end_round drops those with an older stamp, and start_waiting hands the front of order_ to
 * the runner while places are free. Jobs and queue meet in Shared, under its mutex; a job leaves
 * its result there for take_finished. Jobs co-own Shared, so one may end after the queue is gone.
 */
#include "services/logo_queue.h"

#include <utility>

namespace veld {

// Reports its result, or a failure when the runner drops it unrun, and
// frees its place under the limit either way.
class LogoQueue::FetchJob final : public platform::JobRunner::Job {
public:
  FetchJob(std::string url, Fetch fetch, std::shared_ptr<Shared> shared, std::uint64_t generation,
           std::shared_ptr<const DownloadCancel> cancel)
      : url_(std::move(url)), fetch_(std::move(fetch)), shared_(std::move(shared)), generation_(generation),
        cancel_(std::move(cancel)) {}
  ~FetchJob() override { finish(LogoFetchResult{}); }

  void run(platform::Processes& processes) override { finish(fetch_(url_, processes, cancel_)); }

private:
  void finish(LogoFetchResult result) {
    // The destructor's call stops here after a run, so a job lowers running once.
    if (done_) return;
    done_ = true;
    std::lock_guard lock(shared_->mutex);
    --shared_->running;
    if (shared_->generation == generation_) shared_->finished.push_back({std::move(url_), std::move(result)});
  }

  std::string url_;
  Fetch fetch_;
  std::shared_ptr<Shared> shared_;
  std::uint64_t generation_;
  std::shared_ptr<const DownloadCancel> cancel_;
  bool done_ = false;
};

LogoQueue::LogoQueue(platform::JobRunner& runner, Fetch fetch, std::size_t max_running)
    : runner_(runner), fetch_(std::move(fetch)), max_running_(max_running) {}

LogoQueue::~LogoQueue() { clear(); }

void LogoQueue::request(std::string_view url) {
  if (url.empty()) return;
  const std::string key(url);
  if (started_.contains(key)) return;
  if (const auto found = waiting_.find(key); found != waiting_.end()) {
    found->second->round = round_;
    // A splice keeps list iterators valid, so the one in waiting_ needs no update.
    order_.splice(order_.begin(), order_, found->second);
    return;
  }
  // Asked for A, B, C in one round, the list reads C, B, A and C starts first.
  order_.push_front({key, round_});
  waiting_.emplace(key, order_.begin());
}

void LogoQueue::end_round() {
  for (auto it = order_.begin(); it != order_.end();) {
    if (it->round == round_) {
      ++it;
      continue;
    }
    waiting_.erase(it->url);
    it = order_.erase(it);
  }
  ++round_;
  start_waiting();
}

std::vector<LogoFetched> LogoQueue::take_finished() {
  std::vector<LogoFetched> out;
  {
    std::lock_guard lock(shared_->mutex);
    out.swap(shared_->finished);
  }
  start_waiting();
  return out;
}

void LogoQueue::clear() {
  cancel_->request();
  cancel_ = std::make_shared<DownloadCancel>();
  order_.clear();
  waiting_.clear();
  started_.clear();
  // A job ending around now either has its result cleared below or sees the newer generation and
  // drops it.
  std::lock_guard lock(shared_->mutex);
  shared_->generation = ++generation_;
  shared_->finished.clear();
}

std::size_t LogoQueue::running() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->running;
}

void LogoQueue::start_waiting() {
  while (!order_.empty()) {
    {
      std::lock_guard lock(shared_->mutex);
      if (shared_->running >= max_running_) return;
      // The place is taken before the job starts; the lock is let go first, as an inline run locks
      // it again in finish.
      ++shared_->running;
    }
    std::string url = std::move(order_.front().url);
    waiting_.erase(url);
    order_.pop_front();
    started_.insert(url);
    // An inline runner finishes the job inside start().
    runner_.start(std::make_unique<FetchJob>(std::move(url), fetch_, shared_, generation_, cancel_));
  }
}

}  // namespace veld
