// One-shot channels between a background job and the UI thread, and the
// starting of such a job through the platform's job runner.
#pragma once

#include "platform/job_runner.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace veld {

// A job's failure, as the text the user is shown.
struct JobFailure {
  std::string message;
};

// A job whose worker ended without sending a result.
inline constexpr std::string_view job_lost_message = "A tarefa terminou sem resultado (erro interno).";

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

namespace detail {
template <typename Result, typename Body>
class ChannelJob final : public platform::JobRunner::Job {
public:
  ChannelJob(Body body, OneShotSender<Result> sender) : body_(std::move(body)), sender_(std::move(sender)) {}
  void run(platform::Processes& processes) override { body_(std::move(sender_), processes); }

private:
  Body body_;
  OneShotSender<Result> sender_;
};
}  // namespace detail

// Starts a job: a fresh channel replaces whatever `slot` held (an older job's
// result will be dropped when it tries to send), then `runner` runs
// `body(sender, processes)`. The body owns copies of everything it needs and
// uses only the process layer it is given. Busy flags are the starters'
// business. A job the runner cannot start drops the sender unsent, which the
// frame sees as a closed channel and applies as a failure.
template <typename Result, typename Body>
void start_job(std::optional<OneShotReceiver<Result>>& slot, platform::JobRunner& runner, Body body) {
  auto [sender, receiver] = make_one_shot<Result>();
  slot = std::move(receiver);  // the older receiver, if any, goes
  runner.start(std::make_unique<detail::ChannelJob<Result, Body>>(std::move(body), std::move(sender)));
}

// A job of the same kind that returns its result: `body(processes)`.
template <typename Result, typename Body>
void start_returning_job(std::optional<OneShotReceiver<Result>>& slot, platform::JobRunner& runner, Body body) {
  start_job(slot, runner, [body = std::move(body)](OneShotSender<Result> sender, platform::Processes& processes) mutable {
    sender.send(body(processes));
  });
}

}  // namespace veld
