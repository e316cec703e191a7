// Choices made inside a panel during one frame, applied by the frame after
// that panel is drawn. Created at the start of each frame, discarded at its end.
#pragma once

#include <cstddef>
#include <optional>

namespace veld {

struct FrameRequests {
  std::optional<std::size_t> pending_playlist_click;  // index into playlists
  std::optional<std::size_t> list_highlight_request;  // index into items
  std::optional<std::size_t> list_play_request;       // index into items
};

}  // namespace veld
