// One-shot channels between a detached worker thread and the UI thread, and
// the messages the two job kinds send.
#pragma once

#include "guide/programme.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

namespace veld {

struct PlaylistJobSuccess {
  std::string name;
  std::string file_path;
  std::optional<std::string> source_url;
};
struct JobFailure {
  std::string message;
};
using PlaylistJobResult = std::variant<PlaylistJobSuccess, JobFailure>;
using GuideJobResult = std::variant<ProgrammeGuide, JobFailure>;

namespace detail {
template <typename T>
struct OneShotState {
  std::mutex mutex;
  std::optional<T> value;
  bool sender_gone = false;
};
}  // namespace detail

// What try_receive saw.
enum class ReceiveStatus { Empty, Ready, Closed };

template <typename T>
class OneShotSender;

// The UI thread's end. Destroying it makes the worker's send fail silently.
template <typename T>
class OneShotReceiver {
public:
  // Non-blocking. Ready: `out` holds the message. Closed: the worker ended
  // without sending.
  ReceiveStatus try_receive(std::optional<T>& out) {
    std::lock_guard lock(state_->mutex);
    if (state_->value) {
      out = std::move(state_->value);
      state_->value.reset();
      return ReceiveStatus::Ready;
    }
    return state_->sender_gone ? ReceiveStatus::Closed : ReceiveStatus::Empty;
  }

private:
  template <typename U>
  friend std::pair<OneShotSender<U>, OneShotReceiver<U>> make_one_shot();
  explicit OneShotReceiver(std::shared_ptr<detail::OneShotState<T>> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::OneShotState<T>> state_;
};

// The worker's end; sends at most once. Dropping it unsent closes the channel.
template <typename T>
class OneShotSender {
public:
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&&) = delete;
  OneShotSender(const OneShotSender&) = delete;
  ~OneShotSender() {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      state_->sender_gone = true;
    }
  }
  // False when the receiver is gone (replaced by a newer job, or the program
  // is closing); the message is then dropped.
  bool send(T value) {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    const bool receiver_alive = state_.use_count() > 1;
    if (receiver_alive && !state_->sender_gone) state_->value = std::move(value);
    state_->sender_gone = true;
    return receiver_alive;
  }

private:
  template <typename U>
  friend std::pair<OneShotSender<U>, OneShotReceiver<U>> make_one_shot();
  explicit OneShotSender(std::shared_ptr<detail::OneShotState<T>> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::OneShotState<T>> state_;
};

template <typename T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot() {
  auto state = std::make_shared<detail::OneShotState<T>>();
  return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

// Starts a job: a fresh channel replaces whatever `slot` held (an older job's
// result will be dropped when it tries to send), then a detached worker runs
// `body(sender)`. The body owns copies of everything it needs. Busy flags are
// the starters' business. When no thread can be created the sender is dropped
// unsent, which the frame sees as a closed channel and applies as a failure.
template <typename Result, typename Body>
void start_job(std::optional<OneShotReceiver<Result>>& slot, Body body) {
  auto [sender, receiver] = make_one_shot<Result>();
  slot = std::move(receiver);  // the older receiver, if any, goes
  try {
    std::thread([body = std::move(body), sender = std::move(sender)]() mutable { body(std::move(sender)); }).detach();
  } catch (const std::system_error&) {
  }
}

}  // namespace veld
