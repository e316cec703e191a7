#include "app/app_state.h"

#include "app/actions.h"
#include "catalog/personal_lists.h"
#include "guide/corrections.h"
#include "library/registry.h"
#include "platform/paths.h"
#include "playback/launch.h"
#include "platform/utf8_path.h"
#include "services/cache.h"

#include <system_error>

namespace veld {
namespace fs = std::filesystem;

AppState::AppState(platform::Platform& p) : platform(p) {
  tidy_cache_folder(platform.environment);
  const std::optional<fs::path> data_folder = platform::app_data_folder(platform.environment);
  logos = std::make_unique<LogoShelf>(platform.jobs, data_folder ? std::optional(*data_folder / "cache") : std::nullopt);
  guide_corrections = load_corrections(platform.environment);
  personal = load_personal_lists(platform.environment);
  const bool nothing_registered = open_registry(*this, platform);

  // A new installation may find a first playlist in the user's Downloads;
  // a registry with anything in it, read or not, is not a new installation.
  if (nothing_registered) {
    if (auto home = platform::home_folder(platform.environment)) {
      const fs::path candidate = *home / "Downloads" / default_playlist_folder / default_playlist_file;
      std::error_code error;
      if (fs::exists(candidate, error)) {
        playlists.push_back(PlaylistEntry{std::string(default_playlist_name), platform::utf8_of(candidate), {}, {}});
        save_playlists(playlists, platform.environment, platform.data_protection);
      }
    }
  }

  if (!playlists.empty()) select_playlist(*this, 0);
}

AppState::~AppState() {
  end_playback(*this, platform);
  // Downloads still running end with the window, their workers left to
  // see it.
  platform.processes.end_tied_children();
}

}  // namespace veld
