// The loaded catalog and the browser's view of it.
#pragma once

#include "catalog/catalog.h"
#include "catalog/catalog_item.h"
#include "catalog/m3u_loader.h"
#include "catalog/personal_lists.h"
#include "services/jobs.h"
#include "services/logo_shelf.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veld {

struct CatalogState {
  Catalog items;
  std::vector<std::size_t> visible_items;
  std::string search_text;
  std::string selected_category;
  std::vector<CategoryEntry> categories;
  std::array<std::uint64_t, 3> kind_counts{0, 0, 0};
  ContentKind content_tab = ContentKind::Live;
  bool list_pinned = false;
  std::optional<std::size_t> highlighted_item;
  // Favourites and recents, read at start-up, with their rows in `items`.
  PersonalLists personal;
  // Changes whenever `items` is replaced or emptied, so derived values can be
  // kept until then.
  std::uint64_t catalog_generation = 0;
  // The characters of `items` as the load counted them (count_codepoints),
  // until the atlas is told; unset when they are still to be counted.
  std::optional<std::vector<text::CodepointCount>> catalog_codepoints;
  // The playlist being read, and its job; both set from the start of a load
  // until its result is applied.
  std::optional<PlaylistLoading> playlist_loading;
  std::optional<OneShotReceiver<PlaylistLoadResult>> playlist_load_job;
  // The channels' logos the views draw; none draws placeholders only.
  std::unique_ptr<LogoShelf> logos;
};

}  // namespace veld
