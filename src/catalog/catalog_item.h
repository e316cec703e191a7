// Catalog values: one playable entry of a loaded playlist and its kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace veld {

// Also the value of the content tab.
enum class ContentKind : std::uint8_t { Live = 0, Movie = 1, Series = 2 };

struct CatalogItem {
  std::string name;
  std::string group;
  std::string category;
  std::string url;
  std::optional<std::string> tvg_id;
  std::optional<std::string> tvg_name;
  ContentKind kind = ContentKind::Live;
};

struct CategoryEntry {
  std::string label;
  std::uint64_t count = 0;
};

}  // namespace veld
