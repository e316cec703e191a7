// Choices made inside a panel during one frame, applied by the frame after
// that panel is drawn. Created at the start of each frame, discarded at its end.
#pragma once

#include "catalog/browser.h"
#include "library/library_views.h"

namespace veld {

struct FrameRequests {
  LibraryRequests library;
  BrowserRequests browser;
};

}  // namespace veld
