#include "catalog/filter.h"

#include "app/app_state.h"
#include "text/text.h"

namespace veld {

void apply_filter(AppState& state) {
  const std::string query = text::to_lower(text::trim(state.search_text));
  const bool category_active = !state.selected_category.empty();
  std::vector<std::size_t> visible;
  for (std::size_t i = 0; i < state.items.size(); ++i) {
    const CatalogItem& item = state.items[i];
    if (item.kind != state.content_tab) continue;
    if (category_active && item.category != state.selected_category) continue;
    if (!query.empty() && text::to_lower(item.name).find(query) == std::string::npos &&
        text::to_lower(item.category).find(query) == std::string::npos)
      continue;
    visible.push_back(i);
  }
  state.visible_items = std::move(visible);
}

}  // namespace veld
