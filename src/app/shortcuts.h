// The keyboard shortcuts of the main window, applied once per frame from the
// keys pressed in that frame.
#pragma once

#include <vector>

namespace veld {

class Shell;
struct AppState;

enum class Key {
  F11, Tab, M, F, Slash, Escape, N, P, PageDown, PageUp,
  Plus, Equals, Minus, ArrowDown, ArrowUp, ArrowRight, ArrowLeft, Enter, Space,
};

struct Modifiers {
  bool ctrl = false, shift = false, alt = false, super = false;
  bool none() const { return !ctrl && !shift && !alt && !super; }
};

struct KeyPress {
  Key key;
  Modifiers mods;
};

// Which text field has keyboard focus, if any.
enum class TextFocus { None, Search, OtherField };

// Runs the shortcut table in order. While a text field has keyboard focus the
// printable keys (N, P, M, Slash, Plus, Equals, Minus, Space) belong to the field and
// do nothing here, and Enter plays the highlighted item only from the search
// box (its first hit); every other shortcut still acts.
void apply_shortcuts(AppState& state, Shell& shell, const std::vector<KeyPress>& pressed, TextFocus focus);

}  // namespace veld
