// The one application state value, made of each feature's state and the
// window's. It lives on the UI thread from the first frame to the window's
// close; background jobs never see it.
#pragma once

#include "catalog/catalog_state.h"
#include "guide/guide_state.h"
#include "library/library_state.h"
#include "platform/platform.h"
#include "playback/playback_state.h"
#include "services/window.h"

#include <string_view>

namespace veld {

struct AppState : WindowState, LibraryState, CatalogState, PlaybackState, GuideState {
  // Runs the start-up sequence: registry, default playlist, first load.
  explicit AppState(platform::Platform& platform);
  // Terminates a running player, destroys its window and removes the socket
  // file it leaves, and ends every running download; waits for nothing.
  ~AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  platform::Platform& platform;

  // The playback operations' view of this state.
  operator PlayerContext() {
    const std::string_view location =
        selected_playlist && *selected_playlist < playlists.size() ? std::string_view(playlists[*selected_playlist].location)
                                                                   : std::string_view();
    return PlayerContext{platform, *this, *this, *this, add_form.add_window_open, guide_window_open, location};
  }
};

// The 73-character folder under the user's Downloads that may hold a first
// playlist for a new installation.
inline constexpr std::string_view default_playlist_folder =
    "7b5140e2ef82f5fc08ff652fb11f2c90-a38bd476c937c996a371d8bd21392b3b275ad589";
inline constexpr std::string_view default_playlist_file = "iptv-master.m3u";
inline constexpr std::string_view default_playlist_name = "Lista Principal";

}  // namespace veld
