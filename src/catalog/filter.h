// Views of the catalog: which items the browser shows.
#pragma once

namespace veld {

struct AppState;

// Rewrites visible_items from items, content_tab, selected_category and
// search_text (trimmed and lower-cased; matches the name, else the category).
void apply_filter(AppState& state);

}  // namespace veld
