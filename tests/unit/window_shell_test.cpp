/*
 * Checks how queued input is divided among frames, and how a screen point and a display scale
 * become a monitor index and a pixel ratio. Each input case goes through a fresh queue and comes
 * back as one word per frame, so a comparison covers both the grouping and the order of events.
 * The geometry cases pass plain numbers and open no window.
 */
#include "app/input_queue.h"
#include "app/screen_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veld {
namespace {

// One letter per event, so a frame's share reads as a word.
std::string describe(const std::vector<InputEvent>& events) {
  std::string out;
  for (const InputEvent& e : events) {
    // Positions, button numbers and key codes are dropped: "mm" shows that two moves share a
    // frame, not where they went.
    switch (e.kind) {
      case InputEvent::Kind::PointerMove: out += 'm'; break;
      case InputEvent::Kind::PointerLeave: out += 'l'; break;
      case InputEvent::Kind::Button: out += e.down ? 'P' : 'R'; break;
      case InputEvent::Kind::Wheel: out += 'w'; break;
      case InputEvent::Kind::Key: out += e.down ? 'K' : 'U'; break;
      case InputEvent::Kind::Char: out += 'c'; break;
      case InputEvent::Kind::Focus: out += 'f'; break;
    }
  }
  return out;
}

// Everything is pushed before the first frame is taken, so the splits come from the queue's rules
// and not from arrival times. The loop ends only if take_frame keeps removing events.
std::vector<std::string> frames_for(const std::vector<InputEvent>& events) {
  InputQueue queue;
  for (const InputEvent& e : events) queue.push(e);
  std::vector<std::string> frames;
  while (!queue.empty()) frames.push_back(describe(queue.take_frame()));
  return frames;
}

TEST(InputQueue, SplitsWhatMustBeSeenInSeparateFrames) {
  using E = InputEvent;
  struct Case {
    const char* what;
    std::vector<InputEvent> events;
    std::vector<std::string> frames;
  };
  // In the typed-letter case the release of 65 shares a frame with the press of 66, a different
  // key, while each character waits for the frame after its key press: K, c, UK, c.
  const std::vector<Case> cases = {
      {"a quick click: the press with the move, the release a frame later",
       {E::pointer_move(5, 5), E::button(0, true), E::button(0, false)},
       {"mP", "R"}},
      {"a double click", {E::button(0, true), E::button(0, false), E::button(0, true), E::button(0, false)},
       {"P", "R", "P", "R"}},
      {"moving on after a press waits for the next frame",
       {E::pointer_move(1, 1), E::button(0, true), E::pointer_move(9, 9)},
       {"mP", "m"}},
      {"two buttons at once go together", {E::button(0, true), E::button(1, true)}, {"PP"}},
      {"moves alone are merged into one frame", {E::pointer_move(1, 1), E::pointer_move(2, 2)}, {"mm"}},
      {"a quick key tap", {E::key(65, true), E::key(65, false)}, {"K", "U"}},
      {"a typed letter: key, character, release",
       {E::key(65, true), E::character('a'), E::key(65, false), E::key(66, true), E::character('b')},
       {"K", "c", "UK", "c"}},
      {"a wheel after a move waits", {E::pointer_move(1, 1), E::wheel(0, 1), E::wheel(0, 1)}, {"m", "ww"}},
      {"focus changes never hold anything back", {E::button(0, true), E::focus(false), E::button(0, false)},
       {"Pf", "R"}},
      {"codes out of range are still taken", {E::key(-1, true), E::key(-1, false)}, {"KU"}},
  };
  for (const Case& c : cases) EXPECT_EQ(frames_for(c.events), c.frames) << c.what;
}

TEST(ScreenGeometry, ChoosesTheMonitorThatHoldsThePoint) {
  // Each rectangle is x, y, width, height, with the right and bottom edges outside: the first ends
  // at x 1919, and 1920 belongs to the second.
  const std::vector<ScreenRect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}, {-1280, 200, 1280, 1024}};
  struct Case {
    int x, y;
    std::size_t monitor;
  };
  // The point (500, 1300) is about 220 pixels below the first monitor but 500 to the right of the
  // third, so index 0 wins.
  const Case cases[] = {
      {960, 540, 0}, {1919, 1079, 0}, {1920, 0, 1}, {3000, 1400, 1}, {-1, 500, 2},
      {500, 1300, 0},   // below every monitor: the nearest edge
      {5000, 100, 1},   // right of every monitor
      {-3000, 100, 2},  // far left
  };
  for (const Case& c : cases) {
    const std::optional<std::size_t> chosen = monitor_holding(monitors, c.x, c.y);
    // Stops the test before an empty optional is dereferenced below.
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, c.monitor) << c.x << "," << c.y;
  }
  EXPECT_FALSE(monitor_holding({}, 0, 0).has_value());
}

TEST(ScreenGeometry, PixelsPerPointNeverBelowOne) {
  EXPECT_EQ(pixels_per_point_for(2.0f), 2.0f);
  EXPECT_EQ(pixels_per_point_for(1.25f), 1.25f);
  EXPECT_EQ(pixels_per_point_for(0.5f), 1.0f);
  // This is NaN, which compares false with every number, so a lone "less than one" check would let
  // it through.
  EXPECT_EQ(pixels_per_point_for(0.0f / 0.0f), 1.0f);
  // A huge scale falls back to 1 and is not capped at some maximum.
  EXPECT_EQ(pixels_per_point_for(1e9f), 1.0f);
}

}  // namespace
}  // namespace veld
