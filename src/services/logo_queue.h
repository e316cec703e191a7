// The queue of logo requests the channel browser makes: the newest request
// first, at most a few fetches running at a time, each address fetched once
// per catalog. Requests not renewed in a round (rows scrolled out of view)
// are dropped before they start. Used on the UI thread only; the fetches
// run as jobs of the runner it is given.
#pragma once

#include "platform/job_runner.h"
#include "services/download.h"
#include "services/logo_fetch.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace veld {

inline constexpr std::size_t max_running_logo_fetches = 4;

// One finished fetch, as the UI thread takes it.
struct LogoFetched {
  std::string url;
  LogoFetchResult result;
};

class LogoQueue {
public:
  // Runs on a job's thread: finds one logo. `cancel` is requested when the
  // queue is cleared or destroyed.
  using Fetch = std::function<LogoFetchResult(const std::string& url, platform::Processes& processes,
                                              const std::shared_ptr<const DownloadCancel>& cancel)>;

  LogoQueue(platform::JobRunner& runner, Fetch fetch, std::size_t max_running = max_running_logo_fetches);
  ~LogoQueue();
  LogoQueue(const LogoQueue&) = delete;
  LogoQueue& operator=(const LogoQueue&) = delete;

  // Asks for a logo in this round. An address already fetched, running or
  // given back is not asked again; one still waiting moves to the front.
  void request(std::string_view url);
  // Ends a round: waiting requests not made in it are dropped (they may be
  // made again later), then fetches start up to the limit.
  void end_round();
  // The fetches finished since the last call, in the order they finished;
  // starts waiting ones in their place.
  std::vector<LogoFetched> take_finished();
  // Forgets everything (the catalog changed): waiting requests go, running
  // fetches are cancelled and their results dropped. They still count
  // towards the limit until they end.
  void clear();
  // Lets an address be asked for again (its picture was let go).
  void forget(std::string_view url) { started_.erase(std::string(url)); }

  std::size_t waiting() const { return order_.size(); }
  std::size_t running() const;

private:
  struct Shared {
    std::mutex mutex;
    std::vector<LogoFetched> finished;
    std::size_t running = 0;
    std::uint64_t generation = 0;
  };
  class FetchJob;

  void start_waiting();

  platform::JobRunner& runner_;
  Fetch fetch_;
  std::size_t max_running_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::shared_ptr<DownloadCancel> cancel_ = std::make_shared<DownloadCancel>();
  std::uint64_t generation_ = 0;
  std::uint64_t round_ = 0;
  // Waiting requests, newest first, with the round each was last made in.
  struct Waiting {
    std::string url;
    std::uint64_t round = 0;
  };
  std::list<Waiting> order_;
  std::unordered_map<std::string, std::list<Waiting>::iterator> waiting_;
  // Addresses started in this generation: never asked again.
  std::unordered_set<std::string> started_;
};

}  // namespace veld
