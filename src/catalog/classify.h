// Which tab an item belongs to and under which category it is listed,
// decided from its group title alone.
#pragma once

#include "catalog/catalog_item.h"

#include <string>
#include <string_view>

namespace veld {

struct Classification {
  ContentKind kind = ContentKind::Live;
  std::string category;
  friend bool operator==(const Classification&, const Classification&) = default;
};

// "Filmes | Ação" → (Movie, "Ação"); a prefix that names no kind falls back to
// keywords of the whole title, which then is the category. Pure.
Classification classify_group(std::string_view group);

}  // namespace veld
