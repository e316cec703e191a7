// The guide's views: the status line of the bottom panel and the guide
// window's content.
#pragma once

#include "catalog/catalog_state.h"
#include "guide/guide_state.h"
#include "platform/clock.h"

#include <string_view>

namespace veld {

// The status message, then what is on the air on the channel being played
// (`playing`, null when nothing plays).
void show_status_line(std::string_view status, const ProgrammeGuide& guide, const CatalogItem* playing,
                      const platform::Clock& clock);

// Everything below the guide URL row, which the frame draws first: the
// highlighted channel's programmes, else those of `playing` (null when
// nothing plays). "Fechar" closes the window.
void show_guide_window(GuideState& state, const CatalogState& catalog, const CatalogItem* playing,
                       const platform::Clock& clock);

}  // namespace veld
