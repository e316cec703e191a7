#include "app/app_state.h"
#include "app/views.h"

namespace veld {

// The programme grid lands with the guide.
void show_guide_window(AppState&) {}

}  // namespace veld
