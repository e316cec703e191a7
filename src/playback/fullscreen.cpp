/*
 * Keeps the application's full-screen flag and the window shell in step.
 */
#include "playback/fullscreen.h"

#include "app/app_state.h"
#include "app/shell.h"

namespace veld {

void set_fullscreen(AppState& state, Shell& shell, bool value) {
  state.fullscreen = value;
  shell.set_fullscreen(value);
}

}  // namespace veld
