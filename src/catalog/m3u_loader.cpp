#include "catalog/m3u_loader.h"

#include "app/app_state.h"

namespace veld {

// The catalog reader lands with the M3U loader; until then a selected
// playlist leaves the catalog empty.
void load_playlist_file(AppState&, const std::string&) {}

}  // namespace veld

namespace veld {

std::optional<std::string> extract_header_guide_url(std::string_view) { return std::nullopt; }
std::optional<std::string> derive_xtream_guide_url(std::string_view) { return std::nullopt; }

}  // namespace veld
