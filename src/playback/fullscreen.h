#pragma once

namespace veld {

class Shell;
struct AppState;

// Stores the flag and tells the window shell to enter or leave full screen.
void set_fullscreen(AppState& state, Shell& shell, bool value);

}  // namespace veld
