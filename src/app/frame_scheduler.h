// When the window shell draws the next frame: at once when the frame asked
// for it, by a deadline when one was set, otherwise only after input. After a
// wait for events, one more frame lets hover and focus settle (a resize, say). Input is handed over a
// frame's worth at a time, so frames follow one another while input waits,
// and two more follow the last frame that took any: one to act on a click
// whose release came in that frame, one to draw what the click changed.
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

  // The frame about to be drawn takes input events.
  void input_taken() { settle_frames_ = frames_after_input; }

  // Called once before each frame: how to wait for it. Consumes the requests.
  // `input_waiting`: events are queued that no frame has taken yet.
  Decision next(Clock::time_point now, bool input_waiting = false) {
    Decision decision;
    if (input_waiting) {
      decision.wait = Wait::None;
    } else if (now_ || settle_frames_ > 0) {
      decision.wait = Wait::None;
      if (settle_frames_ > 0 && !now_) --settle_frames_;
    } else if (by_) {
      // A frame that comes by its deadline needs no settling; one that input
      // brings earlier gets the frames after input.
      decision = *by_ > now ? Decision{Wait::Until, *by_} : Decision{Wait::None, {}};
    } else {
      decision.wait = Wait::ForEvents;
      settle_frames_ = 1;
    }
    now_ = false;
    by_.reset();
    return decision;
  }

private:
  static constexpr int frames_after_input = 2;

  bool now_ = true;  // the first frame
  int settle_frames_ = 0;
  std::optional<Clock::time_point> by_;
};

}  // namespace veld
