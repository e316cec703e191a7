// What the channel browser shows of the programme guide: the programme on
// the air on an item's channel, asked through a lookup the guide provides,
// so that the catalog knows nothing of guides.
#pragma once

#include "catalog/catalog_item.h"

#include <functional>
#include <optional>
#include <string_view>

namespace veld {

struct OnAirText {
  std::string_view title;
  std::string_view desc;
  std::string_view start_label;
  std::string_view stop_label;
};

// Empty when there is no guide to look in.
using OnAirLookup = std::function<std::optional<OnAirText>(const ItemView&)>;

}  // namespace veld
