// When the window shell draws the next frame: at once when the frame asked
// for it, by a deadline when one was set, otherwise only after input — and
// then once more, so hover and focus settle after the event.
#pragma once

#include <chrono>
#include <optional>

namespace veld {

class FrameScheduler {
public:
  using Clock = std::chrono::steady_clock;

  enum class Wait { None, Until, ForEvents };
  struct Decision {
    Wait wait = Wait::ForEvents;
    Clock::time_point until{};  // for Wait::Until
  };

  void request_now() { now_ = true; }
  void request_by(Clock::time_point at) {
    if (!by_ || at < *by_) by_ = at;
  }

  // Called once before each frame: how to wait for it. Consumes the requests.
  Decision next(Clock::time_point now) {
    Decision decision;
    if (now_ || settle_frames_ > 0) {
      decision.wait = Wait::None;
      if (settle_frames_ > 0 && !now_) --settle_frames_;
    } else if (by_) {
      decision = *by_ > now ? Decision{Wait::Until, *by_} : Decision{Wait::None, {}};
      settle_frames_ = 1;
    } else {
      decision.wait = Wait::ForEvents;
      settle_frames_ = 1;
    }
    now_ = false;
    by_.reset();
    return decision;
  }

private:
  bool now_ = true;  // the first frame
  int settle_frames_ = 0;
  std::optional<Clock::time_point> by_;
};

}  // namespace veld
