// Input events as the window system delivered them, handed to the toolkit a
// frame's worth at a time. A press and its release that arrive together (a
// quick click, a touchpad tap, a remote desktop) must be seen in separate
// frames, or the toolkit sees the button neither held nor clicked; the same
// goes for a key, and for the pointer moving on after a button changed.
#pragma once

#include <bitset>
#include <cstddef>
#include <deque>
#include <vector>

namespace veld {

struct InputEvent {
  enum class Kind { PointerMove, PointerLeave, Button, Wheel, Key, Char, Focus };
  Kind kind = Kind::PointerMove;
  double x = 0, y = 0;  // PointerMove: position; Wheel: offsets
  int code = 0;         // Button: button index; Key: key code; Char: code point
  bool down = false;    // Button, Key: pressed; Focus: focused

  static InputEvent pointer_move(double x, double y) { return {Kind::PointerMove, x, y, 0, false}; }
  static InputEvent pointer_leave() { return {Kind::PointerLeave, 0, 0, 0, false}; }
  static InputEvent button(int index, bool down) { return {Kind::Button, 0, 0, index, down}; }
  static InputEvent wheel(double dx, double dy) { return {Kind::Wheel, dx, dy, 0, false}; }
  static InputEvent key(int code, bool down) { return {Kind::Key, 0, 0, code, down}; }
  static InputEvent character(unsigned int code_point) {
    return {Kind::Char, 0, 0, static_cast<int>(code_point), false};
  }
  static InputEvent focus(bool focused) { return {Kind::Focus, 0, 0, 0, focused}; }
};

class InputQueue {
public:
  static constexpr int max_key_code = 512;
  static constexpr int max_buttons = 8;

  void push(const InputEvent& event) { events_.push_back(event); }
  bool empty() const { return events_.empty(); }
  std::size_t size() const { return events_.size(); }

  // The events for the next frame, oldest first: everything waiting up to the
  // first event that would change again what this frame already changed.
  std::vector<InputEvent> take_frame() {
    std::vector<InputEvent> taken;
    std::bitset<max_buttons> buttons;
    std::bitset<max_key_code> keys;
    bool moved = false, wheeled = false, typed = false;
    while (!events_.empty()) {
      const InputEvent& e = events_.front();
      const bool button_changed = buttons.any();
      const bool key_changed = keys.any();
      bool stop = false;
      switch (e.kind) {
        case InputEvent::Kind::PointerMove:
        case InputEvent::Kind::PointerLeave:
          stop = button_changed || wheeled || key_changed || typed;
          moved = true;
          break;
        case InputEvent::Kind::Button:
          stop = wheeled || (in_range(e.code, max_buttons) && buttons.test(static_cast<std::size_t>(e.code)));
          if (in_range(e.code, max_buttons)) buttons.set(static_cast<std::size_t>(e.code));
          break;
        case InputEvent::Kind::Wheel:
          stop = moved || button_changed;
          wheeled = true;
          break;
        case InputEvent::Kind::Key:
          stop = typed || button_changed || (in_range(e.code, max_key_code) && keys.test(static_cast<std::size_t>(e.code)));
          if (in_range(e.code, max_key_code)) keys.set(static_cast<std::size_t>(e.code));
          break;
        case InputEvent::Kind::Char:
          stop = key_changed || button_changed || moved || wheeled;
          typed = true;
          break;
        case InputEvent::Kind::Focus:
          break;
      }
      // A frame always takes at least one event, so the queue drains.
      if (stop && !taken.empty()) break;
      taken.push_back(e);
      events_.pop_front();
    }
    return taken;
  }

private:
  static bool in_range(int code, int limit) { return code >= 0 && code < limit; }

  std::deque<InputEvent> events_;
};

}  // namespace veld
