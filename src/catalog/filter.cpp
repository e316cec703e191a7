#include "catalog/filter.h"

#include "catalog/catalog_state.h"
#include "text/text.h"

#include <algorithm>
#include <map>

namespace veld {

std::vector<CategoryEntry> category_entries(const std::vector<CatalogItem>& items, ContentKind tab) {
  // std::string's ordering compares bytes as unsigned char: the byte order
  // of the UTF-8 text, upper case before lower case, accents after "z".
  std::map<std::string_view, std::uint64_t> counts;
  const std::string* last = nullptr;
  std::uint64_t* last_count = nullptr;
  for (const CatalogItem& item : items) {
    if (item.kind != tab) continue;
    // Items of one category usually come together.
    if (last == nullptr || *last != item.category) {
      last = &item.category;
      last_count = &counts[item.category];
    }
    ++*last_count;
  }
  std::vector<CategoryEntry> entries;
  entries.reserve(counts.size());
  for (const auto& [label, count] : counts) entries.push_back(CategoryEntry{std::string(label), count});
  return entries;
}

std::vector<std::size_t> filter_items(const std::vector<CatalogItem>& items, ContentKind tab,
                                      std::string_view category, std::string_view search) {
  const std::string query = text::to_lower(text::trim(search));
  const bool category_active = !category.empty();
  std::vector<std::size_t> visible;
  std::string lowered;  // one buffer for every lower-cased copy of this run

  // The category test repeats for runs of items of one category: remember
  // the last answer.
  const std::string* last_category = nullptr;
  bool last_category_matches = false;
  const auto category_matches = [&](const std::string& item_category) {
    if (last_category == nullptr || *last_category != item_category) {
      last_category = &item_category;
      text::to_lower_into(lowered, item_category);
      last_category_matches = lowered.find(query) != std::string::npos;
    }
    return last_category_matches;
  };

  for (std::size_t i = 0; i < items.size(); ++i) {
    const CatalogItem& item = items[i];
    if (item.kind != tab) continue;
    if (category_active && item.category != category) continue;
    if (!query.empty()) {
      text::to_lower_into(lowered, item.name);
      if (lowered.find(query) == std::string::npos && !category_matches(item.category)) continue;
    }
    visible.push_back(i);
  }
  return visible;
}

void rebuild_categories(CatalogState& catalog) { catalog.categories = category_entries(catalog.items, catalog.content_tab); }

void apply_filter(CatalogState& catalog) {
  catalog.visible_items = filter_items(catalog.items, catalog.content_tab, catalog.selected_category, catalog.search_text);
}

void select_content_tab(CatalogState& catalog, ContentKind tab) {
  if (tab == catalog.content_tab) return;
  catalog.content_tab = tab;
  catalog.selected_category.clear();
  rebuild_categories(catalog);
  apply_filter(catalog);
}

}  // namespace veld
