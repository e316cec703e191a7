// Views of the catalog: the categories of the current tab and the items the
// browser shows. Both are derived from the catalog state and are
// rebuilt only when their inputs change, never per frame.
#pragma once

#include "catalog/catalog.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veld {

struct CatalogState;

// One entry per distinct category (exact bytes) of the items of `tab`, with
// its item count, ordered by the label's bytes.
std::vector<CategoryEntry> category_entries(const Catalog& items, ContentKind tab);

// What a search compares: the typed text trimmed, lower-cased and without
// accents (text::append_without_accents); empty when there is no search.
std::string search_query(std::string_view typed);

// Indices of the items of `tab`, in the category when `category` is not
// empty, whose lower-cased name, else lower-cased category, contains the
// trimmed, lower-cased `search` (no search when that is empty), all three
// compared without accents (text::append_without_accents). Ascending.
std::vector<std::size_t> filter_items(const Catalog& items, ContentKind tab,
                                      std::string_view category, std::string_view search);

// Rewrites categories for content_tab. Leaves selected_category alone.
void rebuild_categories(CatalogState& catalog);

// Rewrites visible_items from items, content_tab, selected_category and
// search_text.
void apply_filter(CatalogState& catalog);

// What a click on a tab does: a different tab becomes current, the category
// is cleared, and both views are rebuilt; the search text stays. Clicking
// the current tab does nothing.
void select_content_tab(CatalogState& catalog, ContentKind tab);

}  // namespace veld
