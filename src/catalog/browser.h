// The channel browser of the side panel: content tabs, category selector,
// search, and the list of the visible items.
#pragma once

#include "catalog/catalog_state.h"
#include "services/window.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace veld {

// What is on the air on an item's channel, for the line under its row.
struct OnAirText {
  std::string_view title;
  std::string_view desc;
  std::string_view start_label;
  std::string_view stop_label;
};
// Asked for the live rows on screen; the application answers from the guide.
using OnAirLookup = std::function<std::optional<OnAirText>(const CatalogItem&)>;

// What a click in the list asks for, applied by the frame after the panel:
// a row to highlight, an item to play.
struct BrowserRequests {
  std::optional<std::size_t> highlight;
  std::optional<std::size_t> play;
};

// Tabs, categories and the search act on the catalog state at once; the
// search field takes the focus when the window asks for it.
void show_channel_browser(CatalogState& state, WindowState& window, const OnAirLookup& on_air,
                          BrowserRequests& requests);

}  // namespace veld
