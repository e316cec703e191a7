/*
 * Turns the keys pressed in one frame into changes to the application state and calls that act on
 * it. Rows run from top to bottom, each testing the whole set of presses against its own triggers,
 * so a later row sees what an earlier one changed. A match does not use a press up: the two rows
 * for F stay apart only because their modifiers exclude each other.
 */
#include "app/shortcuts.h"

#include "app/app_state.h"
#include "app/actions.h"
#include "catalog/personal_lists.h"
#include "playback/control.h"
#include "services/window.h"
#include "playback/launch.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace veld {
namespace {

// None wants all four modifiers released, Ctrl wants Ctrl held and accepts others beside it, and
// Any ignores modifiers.
enum class NeedsMods { Any, None, Ctrl };

struct Trigger {
  Key key;
  NeedsMods mods;
};

bool is_printable(Key key) {
  switch (key) {
    case Key::N: case Key::P: case Key::M: case Key::Slash:
    case Key::Plus: case Key::Equals: case Key::Minus: case Key::Space:
      return true;
    default:
      return false;
  }
}

// A key that goes into a text field instead while one has the keyboard. F
// does unless Ctrl is held: Ctrl+F focuses the search from any field.
bool typed_into_field(const KeyPress& press) {
  return is_printable(press.key) || (press.key == Key::F && !press.mods.ctrl);
}

// Only the sign of delta counts: the highlight moves one row and stops at either end without
// wrapping. With nothing highlighted, either direction picks the first visible item.
void move_highlight(AppState& state, int delta) {
  const auto& visible = state.visible_items;
  if (!state.highlighted_item) {
    if (!visible.empty()) state.highlighted_item = visible.front();
    return;
  }
  const auto it = std::find(visible.begin(), visible.end(), *state.highlighted_item);
  // A highlighted item that is not among the visible ones has no neighbours here, so the highlight
  // stays as it is.
  if (it == visible.end()) return;
  const auto p = static_cast<std::size_t>(it - visible.begin());
  if (delta > 0 && p + 1 < visible.size()) state.highlighted_item = visible[p + 1];
  if (delta < 0 && p > 0) state.highlighted_item = visible[p - 1];
}

}  // namespace

void apply_shortcuts(AppState& state, Shell& shell, const std::vector<KeyPress>& pressed, TextFocus focus) {
  const bool text_field_focused = focus != TextFocus::None;
  // True at most once per row, however many presses match: two ArrowDown presses in one frame move
  // the highlight by one row.
  const auto hit = [&](std::initializer_list<Trigger> triggers) {
    for (const KeyPress& press : pressed) {
      if (text_field_focused && typed_into_field(press)) continue;
      for (const Trigger& t : triggers) {
        if (press.key != t.key) continue;
        if (t.mods == NeedsMods::None && !press.mods.none()) continue;
        if (t.mods == NeedsMods::Ctrl && !press.mods.ctrl) continue;
        return true;
      }
    }
    return false;
  };
  // Re-read at each row: an earlier row of the same frame may change the mode.
  const auto list_navigation = [&] { return !state.fullscreen || state.fullscreen_list_visible; };

  if (hit({{Key::F11, NeedsMods::Any}})) set_fullscreen(state, shell, !state.fullscreen);
  if (hit({{Key::Tab, NeedsMods::Any}, {Key::M, NeedsMods::None}}) && state.fullscreen)
    state.fullscreen_list_visible = !state.fullscreen_list_visible;
  if (hit({{Key::F, NeedsMods::Ctrl}, {Key::Slash, NeedsMods::None}})) {
    if (state.fullscreen) state.fullscreen_list_visible = true;
    state.focus_search_requested = true;
  }
  // Each Escape undoes one layer: first the search text, then the list shown over full screen,
  // then full screen itself.
  if (hit({{Key::Escape, NeedsMods::Any}})) {
    if (!state.search_text.empty()) {
      state.search_text.clear();
      apply_list_filter(state);
    } else if (state.fullscreen && state.fullscreen_list_visible) {
      state.fullscreen_list_visible = false;
    } else if (state.fullscreen) {
      set_fullscreen(state, shell, false);
    }
  }
  if (hit({{Key::F, NeedsMods::None}}) && state.highlighted_item) toggle_favourite_item(state, *state.highlighted_item);
  if (hit({{Key::N, NeedsMods::None}, {Key::PageDown, NeedsMods::Any}})) step_channel(state, StepDirection::Next);
  if (hit({{Key::P, NeedsMods::None}, {Key::PageUp, NeedsMods::Any}})) step_channel(state, StepDirection::Previous);
  // Plus is often typed with Shift held, so modifiers are ignored here.
  if (hit({{Key::Plus, NeedsMods::Any}, {Key::Equals, NeedsMods::Any}})) set_volume(state, volume_up_level(state.volume));
  if (hit({{Key::Minus, NeedsMods::Any}})) set_volume(state, volume_down_level(state.volume));
  if (hit({{Key::ArrowDown, NeedsMods::Any}})) {
    if (list_navigation()) move_highlight(state, +1);
    else step_channel(state, StepDirection::Next);
  }
  if (hit({{Key::ArrowUp, NeedsMods::Any}})) {
    if (list_navigation()) move_highlight(state, -1);
    else step_channel(state, StepDirection::Previous);
  }
  // With a film that can be sought: Shift+←/→ seek everywhere, and ←/→ seek
  // wherever they do not set the volume.
  const bool seeking = seek_available(state);
  // Reads Shift from the press itself, as hit() reports only that some press matched.
  const auto shifted = [&](Key key) {
    for (const KeyPress& press : pressed)
      if (press.key == key && press.mods.shift) return true;
    return false;
  };
  for (const auto& [key, sign] : {std::pair{Key::ArrowRight, 1.0}, std::pair{Key::ArrowLeft, -1.0}}) {
    if (!hit({{key, NeedsMods::Any}})) continue;
    // In full screen with the list hidden, a plain Right raises the volume and Shift+Right seeks
    // forward if seeking is available. With the list navigable, both seek, or do nothing when
    // there is nothing to seek.
    if (seeking && (shifted(key) || list_navigation()))
      seek_by(state, sign * seek_step_s);
    else if (!list_navigation())
      set_volume(state, sign > 0 ? volume_up_level(state.volume) : volume_down_level(state.volume));
  }
  if (seeking && hit({{Key::Space, NeedsMods::None}})) toggle_pause(state);
  if (hit({{Key::Enter, NeedsMods::Any}}) && focus != TextFocus::OtherField) {
    if (state.highlighted_item) play_item(state, *state.highlighted_item);
  }
}

}  // namespace veld
