// The channel browser of the side panel: content tabs, category selector,
// search, and the list of the visible items.
#pragma once

#include "catalog/catalog_state.h"
#include "catalog/on_air.h"
#include "services/window.h"

#include <cstddef>
#include <optional>

namespace veld {

// What a click in the list asks for, applied by the frame after the panel:
// a row to highlight, an item to play, an item to mark a favourite or not.
struct BrowserRequests {
  std::optional<std::size_t> highlight;
  std::optional<std::size_t> play;
  std::optional<std::size_t> toggle_favourite;
};

// The side of the square each row's logo is drawn in, in points.
inline constexpr float channel_logo_side = 34.0f;

// Tabs, categories and the search act on the catalog state at once; the
// search field takes the focus when the window asks for it. `on_air` is
// asked for the live rows on screen.
void show_channel_browser(CatalogState& state, WindowState& window, const OnAirLookup& on_air,
                          BrowserRequests& requests);

}  // namespace veld
