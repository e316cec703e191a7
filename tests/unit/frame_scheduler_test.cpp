#include "app/frame_scheduler.h"

#include <gtest/gtest.h>

namespace veld {
namespace {

using namespace std::chrono_literals;
using Wait = FrameScheduler::Wait;

TEST(FrameScheduler, BlocksUnlessAFrameIsDueAndSettlesOnceAfterInput) {
  const FrameScheduler::Clock::time_point t0{};
  FrameScheduler s;
  // The first frame is drawn at once; nothing asked afterwards: wait for input.
  EXPECT_EQ(s.next(t0).wait, Wait::None);
  EXPECT_EQ(s.next(t0).wait, Wait::ForEvents);
  // The frame after an event is followed by exactly one more, then blocking.
  EXPECT_EQ(s.next(t0).wait, Wait::None);
  EXPECT_EQ(s.next(t0).wait, Wait::ForEvents);

  // Continuous while asked every frame.
  s.request_now();
  EXPECT_EQ(s.next(t0).wait, Wait::None);
  s.request_now();
  EXPECT_EQ(s.next(t0).wait, Wait::None);
  EXPECT_EQ(s.next(t0).wait, Wait::None);  // the settle frame
  EXPECT_EQ(s.next(t0).wait, Wait::ForEvents);
}

TEST(FrameScheduler, DeadlinesWakeTheLoopWithoutInput) {
  const FrameScheduler::Clock::time_point t0{};
  FrameScheduler s;
  s.next(t0);
  // The earliest of several deadlines wins.
  s.request_by(t0 + 500ms);
  s.request_by(t0 + 200ms);
  s.request_by(t0 + 900ms);
  const auto d = s.next(t0);
  EXPECT_EQ(d.wait, Wait::Until);
  EXPECT_EQ(d.until, t0 + 200ms);
  // A frame that came by its deadline is not followed by another: an
  // animation asking every 33 ms gets 30 frames a second, not 60.
  EXPECT_EQ(s.next(t0 + 200ms).wait, Wait::ForEvents);
  // A deadline already passed draws at once; requests are consumed.
  s.request_by(t0 + 100ms);
  EXPECT_EQ(s.next(t0 + 300ms).wait, Wait::None);
  EXPECT_EQ(s.next(t0 + 300ms).wait, Wait::ForEvents);
}

TEST(FrameScheduler, DrawsWhileInputWaitsAndTwoFramesAfterTheLastInput) {
  const FrameScheduler::Clock::time_point t0{};
  FrameScheduler s;
  s.next(t0);
  EXPECT_EQ(s.next(t0).wait, Wait::ForEvents);
  // A quick click: the frame after the wait takes the press, the release
  // still waits, so the next frame comes at once and takes it.
  s.input_taken();
  EXPECT_EQ(s.next(t0, true).wait, Wait::None);
  s.input_taken();
  // Two frames with no new input: one acts on the click, one draws it.
  EXPECT_EQ(s.next(t0, false).wait, Wait::None);
  EXPECT_EQ(s.next(t0, false).wait, Wait::None);
  EXPECT_EQ(s.next(t0, false).wait, Wait::ForEvents);
  // Input arriving during those frames starts the count again.
  s.input_taken();
  EXPECT_EQ(s.next(t0).wait, Wait::None);
  s.input_taken();
  EXPECT_EQ(s.next(t0).wait, Wait::None);
  EXPECT_EQ(s.next(t0).wait, Wait::None);
  EXPECT_EQ(s.next(t0).wait, Wait::ForEvents);
}

}  // namespace
}  // namespace veld
