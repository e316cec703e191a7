#include "app/app_state.h"
#include "app/views.h"

namespace veld {

// The channel list lands with the catalog.
void show_channel_browser(AppState&, FrameRequests&) {}

}  // namespace veld
