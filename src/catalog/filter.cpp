#include "catalog/filter.h"

#include "catalog/catalog_state.h"
#include "text/accents.h"
#include "text/text.h"

#include <algorithm>
#include <cstring>

namespace veld {
namespace {

// The first occurrence of `needle` (not empty) in [from, end), or nullptr.
const char* find_bytes(const char* from, const char* end, std::string_view needle) {
  if (static_cast<std::size_t>(end - from) < needle.size()) return nullptr;
#if defined(__GLIBC__)
  return static_cast<const char*>(memmem(from, static_cast<std::size_t>(end - from), needle.data(), needle.size()));
#else
  const std::string_view hay(from, static_cast<std::size_t>(end - from));
  const std::size_t at = hay.find(needle);
  return at == std::string_view::npos ? nullptr : from + at;
#endif
}

// The entries of `kind` whose search text contains `query`, ascending: one
// pass over the part's search buffer, each hit mapped back to its entry,
// the search going on from the entry after it.
template <typename Hit>
void for_each_name_hit(const Catalog::KindPart& kind, std::string_view query, Hit&& hit) {
  const std::size_t entries = kind.size();
  if (entries == 0) return;
  const char* base = kind.search.data();
  const char* end = base + kind.search.size();
  const char* from = base;
  std::size_t entry = 0;
  while (const char* found = find_bytes(from, end, query)) {
    const auto offset = static_cast<std::uint64_t>(found - base);
    // The entry holding the hit: the next one when hits are dense, else a
    // binary search.
    if (entry + 1 < entries && kind.search_at[entry + 1] <= offset) {
      if (entry + 2 >= entries || kind.search_at[entry + 2] > offset) {
        ++entry;
      } else {
        const auto* first = kind.search_at.begin() + entry + 1;
        entry = static_cast<std::size_t>(std::upper_bound(first, kind.search_at.end(), offset) - kind.search_at.begin()) - 1;
      }
    }
    const std::uint64_t entry_end = entry + 1 < entries ? kind.search_at[entry + 1] - 1 : kind.search.size() - 1;
    if (offset + query.size() <= entry_end) {
      hit(entry);
      if (entry + 1 >= entries) return;
      from = base + kind.search_at[entry + 1];
    } else {
      from = found + 1;  // the hit runs into the next entry
    }
  }
}

}  // namespace

std::vector<CategoryEntry> category_entries(const Catalog& items, ContentKind tab) {
  std::vector<CategoryEntry> entries;
  const auto k = static_cast<std::size_t>(tab);
  for (std::size_t c = 0; c < items.category_count(); ++c)
    if (const std::uint64_t count = items.category_info(c).counts[k]; count > 0)
      entries.push_back(CategoryEntry{std::string(items.category_label(c)), count});
  // std::string's ordering compares bytes as unsigned char: the byte order
  // of the UTF-8 text, upper case before lower case, accents after "z".
  std::sort(entries.begin(), entries.end(), [](const CategoryEntry& a, const CategoryEntry& b) { return a.label < b.label; });
  return entries;
}

std::string search_query(std::string_view typed) {
  std::string query;
  text::append_without_accents(query, text::to_lower(text::trim(typed)));
  return query;
}

std::vector<std::size_t> filter_items(const Catalog& items, ContentKind tab, std::string_view category,
                                      std::string_view search) {
  std::vector<std::size_t> visible;
  std::optional<std::uint32_t> only;
  if (!category.empty()) {
    only = items.find_category(category);
    if (!only) return visible;
  }
  const auto in_category = [&](std::uint32_t item, const Catalog::SegmentCategories& category_of) {
    return !only || category_of(item) == *only;
  };

  const std::string query = search_query(search);
  if (query.empty()) {
    visible.reserve(only ? items.category_info(*only).counts[static_cast<std::size_t>(tab)]
                         : items.kind_counts()[static_cast<std::size_t>(tab)]);
    for (std::size_t s = 0; s < items.segment_count(); ++s) {
      const Catalog::SegmentCategories category_of = items.segment_categories(s);
      for (const std::uint32_t item : items.kind_part(tab, s).items)
        if (in_category(item, category_of)) visible.push_back(item);
    }
    return visible;
  }

  // Items whose category holds the query are shown whatever their name.
  std::vector<char> category_matches(items.category_count(), 0);
  bool any_category = false;
  for (std::size_t c = 0; c < items.category_count(); ++c) {
    if (items.category_info(c).counts[static_cast<std::size_t>(tab)] == 0) continue;
    if (only && c != *only) continue;
    if (items.category_search_text(c).find(query) != std::string_view::npos) category_matches[c] = 1, any_category = true;
  }
  for (std::size_t s = 0; s < items.segment_count(); ++s) {
    const Catalog::KindPart& kind = items.kind_part(tab, s);
    const Catalog::SegmentCategories category_of = items.segment_categories(s);
    if (!any_category) {
      for_each_name_hit(kind, query, [&](std::size_t e) {
        if (in_category(kind.items[e], category_of)) visible.push_back(kind.items[e]);
      });
      continue;
    }
    std::size_t next = 0;  // entries before it are decided
    const auto by_category = [&](std::size_t until) {
      for (; next < until; ++next) {
        const std::uint32_t item = kind.items[next];
        if (category_matches[category_of(item)] != 0) visible.push_back(item);
      }
    };
    for_each_name_hit(kind, query, [&](std::size_t e) {
      by_category(e);
      if (in_category(kind.items[e], category_of)) visible.push_back(kind.items[e]);
      next = e + 1;
    });
    by_category(kind.size());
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
