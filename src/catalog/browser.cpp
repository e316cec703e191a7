// The channel browser, the side panel's content: content tabs, category
// selector, search, and the virtualised list of the filtered items. It only
// draws and records what the user asked for; the frame applies the requests.
#include "catalog/browser.h"

#include "catalog/filter.h"
#include "catalog/personal_lists.h"
#include "text/text.h"
#include "ui/logo_view.h"
#include "ui/palette.h"
#include "ui/widgets.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

namespace veld {
namespace {

constexpr std::string_view tab_formats[] = {"📺 Canais ({})", "🎬 Filmes ({})",
                                            "🍿 Séries ({})"};
constexpr const char* tab_ids[] = {"###tab_live", "###tab_movie", "###tab_series"};
constexpr std::string_view category_closed_prefix = "📁 Categoria: ";
constexpr std::string_view all_categories_closed = "📁 Todas as Categorias ({})";
constexpr std::string_view all_categories_choice = "🌟 Todas as Categorias";
constexpr std::string_view category_choice = "{} ({})";
// The personal lists, above every category, with the tab's items in them.
constexpr std::string_view personal_formats[] = {"⭐ Favoritos ({})", "🕘 Recentes ({})"};
constexpr const char* personal_ids[] = {"###cat_favourites", "###cat_recents"};
constexpr PersonalList personal_lists[] = {PersonalList::Favourites, PersonalList::Recents};
constexpr const char* search_icon = "🔍";
constexpr const char* search_hint = "Buscar canal, filme ou série... (Ctrl+F)";
constexpr const char* clear_search_label = "✕";
constexpr std::string_view count_format = "Exibindo: {} itens encontrados";
constexpr std::string_view empty_catalog_text = "Nenhum item carregado nesta lista.";
constexpr std::string_view loading_format = "⏳ Carregando '{}'…";
constexpr std::string_view empty_filter_text = "Nenhum item encontrado com os filtros atuais.";
constexpr std::string_view row_format = "{}. {}";
constexpr std::string_view play_label = "▶";
constexpr std::string_view star_labels[] = {"☆", "⭐"};  // not a favourite, a favourite
constexpr std::string_view star_tips[] = {"Adicionar aos favoritos", "Remover dos favoritos"};
constexpr std::string_view guide_format = "🕒 {} - {}";
constexpr std::string_view guide_tooltip_format = "{} ({} - {})\n\n{}";

constexpr float row_height = 40.0f;
constexpr float count_text_size = 11.0f;
constexpr float category_text_size = 10.0f;
constexpr float guide_text_size = 10.5f;
constexpr float logo_gap = 8.0f;
constexpr float line_gap = 2.0f;
constexpr float tab_height = 26.0f;
// The category at the right of a row never takes more of it than this.
constexpr float max_category_share = 0.4f;

using ui::FontScope;

ImVec2 text_size(std::string_view s) { return ImGui::CalcTextSize(s.data(), s.data() + s.size()); }

// A selectable that shows playlist text as it is (`shown`, where the text
// holds shaped data); the recorded label is "text" + id.
bool text_selectable(std::string_view s, const char* id, bool selected, ImVec2 size, std::string_view shown = {}) {
  const bool pressed = ui::settled_click(ImGui::Selectable(id, selected, 0, size));
  const ImVec2 min = ImGui::GetItemRectMin();
  ui::draw_text_clipped(min, ImGui::GetItemRectMax().x, shown.empty() ? s : shown, ImGui::GetColorU32(ImGuiCol_Text));
  ui::announce_last_item(std::string(s) + id);
  return pressed;
}

void show_tab_row(CatalogState& state) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float share = (ImGui::GetContentRegionAvail().x - 2 * style.ItemSpacing.x) / 3.0f;
  ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
  for (std::size_t k = 0; k < 3; ++k) {
    if (k > 0) ImGui::SameLine();
    const std::string label = text::fill(tab_formats[k], {std::to_string(state.kind_counts[k])}) + tab_ids[k];
    const auto tab = static_cast<ContentKind>(k);
    const float width = std::max(share, ImGui::CalcTextSize(label.c_str(), nullptr, true).x + 2 * style.FramePadding.x);
    if (ui::settled_click(ImGui::Selectable(label.c_str(), state.content_tab == tab, 0, ImVec2(width, tab_height))) &&
        tab != state.content_tab) {
      // Like a category, a list shown is left with its tab.
      state.personal.shown.reset();
      select_content_tab(state, tab);
    }
  }
  ImGui::PopStyleVar();
}

std::string personal_label(const CatalogState& state, std::size_t l) {
  return text::fill(personal_formats[l], {std::to_string(personal_count(state, personal_lists[l], state.content_tab))});
}

void show_category_selector(CatalogState& state) {
  const std::optional<PersonalList> shown = state.personal.shown;
  std::string closed = state.selected_category.empty()
                           ? text::fill(all_categories_closed, {std::to_string(state.categories.size())})
                           : std::string(category_closed_prefix) + state.selected_category;
  if (shown) closed = personal_label(state, static_cast<std::size_t>(*shown));
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 8.0f);
  const ImGuiID combo_id = ImGui::GetID("##cat_combo_selector");
  const std::string closed_shown = state.selected_category.empty()
                                       ? closed
                                       : std::string(category_closed_prefix).append(ui::display_text(state.selected_category));
  const bool open = ImGui::BeginCombo("##cat_combo_selector", closed_shown.c_str(), ImGuiComboFlags_HeightLarge);
  ui::announce_label(combo_id, closed + "###cat_combo_selector");
  if (!open) return;
  std::optional<std::string> choice;
  std::optional<PersonalList> list_choice;
  const float width = ImGui::GetContentRegionAvail().x;
  bool any_list = false;
  for (std::size_t l = 0; l < 2; ++l) {
    if (personal_count(state, personal_lists[l], state.content_tab) == 0) continue;
    any_list = true;
    if (text_selectable(personal_label(state, l), personal_ids[l], shown == personal_lists[l], ImVec2(width, 0)))
      list_choice = personal_lists[l];
  }
  if (any_list) ImGui::Separator();
  if (text_selectable(all_categories_choice, "###cat_all", !shown && state.selected_category.empty(), ImVec2(width, 0)))
    choice = std::string();
  ImGui::Separator();
  // Large lists have thousands of categories: only those in view are built.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(state.categories.size()));
  while (clipper.Step()) {
    for (int k = clipper.DisplayStart; k < clipper.DisplayEnd; ++k) {
      const CategoryEntry& entry = state.categories[static_cast<std::size_t>(k)];
      ImGui::PushID(k);
      const std::string count = std::to_string(entry.count);
      const std::string label = text::fill(category_choice, {entry.label, count});
      const std::string shown_label = text::fill(category_choice, {ui::display_text(entry.label), count});
      if (text_selectable(label, "###cat", entry.label == state.selected_category, ImVec2(width, 0), shown_label))
        choice = entry.label;
      ImGui::PopID();
    }
  }
  ImGui::EndCombo();
  if (list_choice) {
    show_personal_list(state, list_choice);
  } else if (choice) {
    state.selected_category = std::move(*choice);
    show_personal_list(state, std::nullopt);
  }
}

void show_search_row(CatalogState& state, WindowState& window) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(search_icon);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 60.0f);
  if (window.focus_search_requested) {
    ImGui::SetKeyboardFocusHere();
    window.focus_search_requested = false;
  }
  // The shortcuts run before this panel and Esc clears the search. An active
  // field would write its own text back over that, and its own Esc would
  // restore the text it started with: a change from outside ends the editing,
  // and Esc never brings old text back.
  const ImGuiID search_id = ImGui::GetID("##search");
  if (const std::optional<std::string_view> live = ui::edited_text(search_id)) {
    if (*live != state.search_text) ui::stop_editing();
  }
  const std::string before = state.search_text;
  bool changed = ImGui::InputTextWithHint("##search", search_hint, &state.search_text);
  window.search_field_active = ImGui::IsItemActive();
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) && state.search_text != before) {
    state.search_text = before;
    changed = true;
  }
  if (changed || state.search_text != before) apply_list_filter(state);
  if (!state.search_text.empty()) {
    ImGui::SameLine();
    if (ui::button(clear_search_label)) {
      state.search_text.clear();
      apply_list_filter(state);
    }
  }
}

// In the middle of what is left of the window, on one line.
void centred_text(std::string_view s, const char* id) {
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  const ImVec2 at(cursor.x, cursor.y + std::max(0.0f, (avail.y - text_size(s).y) * 0.5f));
  ui::centred_text(s, ImGui::GetColorU32(ImGuiCol_TextDisabled), {.width = avail.x, .at = at, .id = id});
}

float symbol_button_width(std::string_view symbol) { return text_size(symbol).x + 2 * ImGui::GetStyle().FramePadding.x; }

// A row's button of one symbol at `at`, `width` wide (0: the symbol's own).
bool symbol_button(std::string_view symbol, const std::string& id, ImVec2 at, float height, float width = 0.0f) {
  ImGui::SetCursorScreenPos(at);
  const std::string label = std::string(symbol) + id;
  return ui::button(label.c_str(), ImVec2(width > 0.0f ? width : symbol_button_width(symbol), height));
}

// One row of exactly row_height points: a full-width selectable carrying the
// logo at the left, the number and name, the category, "☆" and "▶" at the
// right of the first line, and for live channels the programme on the air
// below it.
void show_channel_row(CatalogState& state, const OnAirLookup& on_air, BrowserRequests& requests, std::size_t position,
                      std::size_t index) {
  const ItemView item = state.items[index];
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const std::string id_suffix = std::to_string(index);

  std::optional<OnAirText> programme;
  if (item.kind() == ContentKind::Live && on_air) programme = on_air(item);

  const float first_height = ImGui::GetTextLineHeight();
  float guide_height = 0.0f;
  if (programme) {
    FontScope font(guide_text_size);
    guide_height = ImGui::GetTextLineHeight();
  }
  const float block = first_height + (programme ? line_gap + guide_height : 0.0f);
  const float first_y = top.y + std::max(0.0f, (row_height - block) * 0.5f);

  // The buttons and the guide label come before the row's hit area, so
  // that they take their own clicks and hovers from the first frame the
  // pointer is over them (a tap moves and presses at once); drawn on a
  // layer above it.
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->ChannelsSplit(2);
  draw->ChannelsSetCurrent(1);

  // Right end of the first line, laid out right to left: "▶", the star, then
  // the category. Bare symbols that light up under the pointer: filled
  // buttons on every row would outweigh the names.
  const float right = top.x + width - style.ItemInnerSpacing.x;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(style.FramePadding.x, 0.0f));
  ImGui::PushStyleColor(ImGuiCol_Button, ui::to_vec4(ui::transparent));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImGui::GetStyleColorVec4(ImGuiCol_HeaderHovered));
  const float play_x = right - symbol_button_width(play_label);
  if (symbol_button(play_label, "###play_" + id_suffix, ImVec2(play_x, first_y), first_height)) requests.play = index;
  const std::size_t starred = is_favourite(state, index) ? 1 : 0;
  // The same width whichever star: the category does not move when it turns.
  const float star_width = std::max(symbol_button_width(star_labels[0]), symbol_button_width(star_labels[1]));
  const float star_x = play_x - style.ItemInnerSpacing.x - star_width;
  if (symbol_button(star_labels[starred], "###fav_" + id_suffix, ImVec2(star_x, first_y), first_height, star_width))
    requests.toggle_favourite = index;
  if (ImGui::IsItemHovered()) {
    ImGui::PushFont(ui::font_for_size(ui::body_text_size));
    ImGui::BeginTooltip();
    ui::text_item(star_tips[starred], ImGui::GetColorU32(ImGuiCol_Text), {.id = "###fav_tip"});
    ImGui::EndTooltip();
    ImGui::PopFont();
  }
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar();

  float name_limit = star_x - style.ItemSpacing.x;
  {
    FontScope font(category_text_size);
    const float category_width = std::min(text_size(ui::display_text(item.category())).x, width * max_category_share);
    const float category_x = star_x - style.ItemSpacing.x - category_width;
    const float category_y = first_y + (first_height - ImGui::GetTextLineHeight()) * 0.5f;
    ui::draw_text_clipped(ImVec2(category_x, category_y), category_x + category_width, item.category(),
                          ui::category_blue);
    if (category_width > 0.0f) name_limit = category_x - style.ItemSpacing.x;
  }
  const float logo_x = top.x + style.ItemInnerSpacing.x;
  ui::draw_logo(ImVec2(logo_x, top.y + (row_height - channel_logo_side) * 0.5f), channel_logo_side, item.logo(), item.name(),
                state.logos.get());
  const float name_x = logo_x + channel_logo_side + logo_gap;
  ui::draw_text_clipped(ImVec2(name_x, first_y), name_limit,
                        text::fill(row_format, {std::to_string(position + 1), ui::display_text(item.name())}),
                        ImGui::GetColorU32(ImGuiCol_Text));

  if (programme) {
    FontScope font(guide_text_size);
    ImGui::SetCursorScreenPos(ImVec2(name_x, first_y + first_height + line_gap));
    const std::string line = text::fill(guide_format, {programme->start_label, ui::display_text(programme->title)});
    const std::string guide_id = "###guide_" + id_suffix;
    ui::text_item(line, ui::list_guide_green, {.id = guide_id.c_str()});
    if (ImGui::IsItemHovered()) {
      const std::string tip = text::fill(guide_tooltip_format, {ui::display_text(programme->title), programme->start_label,
                                                                programme->stop_label, ui::display_text(programme->desc)});
      ImGui::PushFont(ui::font_for_size(ui::body_text_size));
      ImGui::BeginTooltip();
      ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28.0f);
      ImGui::TextUnformatted(tip.c_str());
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
      ImGui::PopFont();
    }
  }

  draw->ChannelsSetCurrent(0);
  ImGui::SetCursorScreenPos(top);
  const std::string row_id = "###row_" + id_suffix;
  ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.0f, 0.5f));
  const bool selected = state.highlighted_item == index;
  if (ui::settled_click(ImGui::Selectable(row_id.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick,
                                         ImVec2(width, row_height)))) {
    requests.highlight = index;
    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) requests.play = index;
  }
  ImGui::PopStyleVar();
  const std::string label = text::fill(row_format, {std::to_string(position + 1), item.name()});
  ui::announce_last_item(label + row_id);
  draw->ChannelsMerge();

  // The row takes exactly row_height; the separator sits in the spacing below.
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy(ImVec2(0.0f, row_height));
  const float line_y = std::floor(top.y + row_height + style.ItemSpacing.y * 0.5f);
  ImGui::GetWindowDrawList()->AddLine(ImVec2(top.x, line_y), ImVec2(top.x + width, line_y),
                                      ImGui::GetColorU32(ImGuiCol_Separator));
}

void show_list(CatalogState& state, const OnAirLookup& on_air, BrowserRequests& requests) {
  if (state.playlist_loading) {
    centred_text(text::fill(loading_format, {ui::display_text(state.playlist_loading->name)}), "###loading_catalog");
    return;
  }
  if (state.items.empty()) {
    centred_text(empty_catalog_text, "###empty_catalog");
    return;
  }
  if (state.visible_items.empty()) {
    centred_text(empty_filter_text, "###empty_filter");
    return;
  }
  if (!ImGui::BeginChild("##channel_list", ImVec2(0, 0), false)) {
    ImGui::EndChild();
    return;
  }
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(state.visible_items.size()), row_height + ImGui::GetStyle().ItemSpacing.y);
  while (clipper.Step()) {
    for (int p = clipper.DisplayStart; p < clipper.DisplayEnd; ++p) {
      const auto position = static_cast<std::size_t>(p);
      const std::size_t index = state.visible_items[position];
      if (index >= state.items.size()) {  // keeps the rows below in place
        ImGui::Dummy(ImVec2(0.0f, row_height));
        continue;
      }
      show_channel_row(state, on_air, requests, position, index);
    }
  }
  ImGui::EndChild();
}

}  // namespace

void show_channel_browser(CatalogState& state, WindowState& window, const OnAirLookup& on_air,
                          BrowserRequests& requests) {
  ImGui::Dummy(ImVec2(0.0f, 2.0f));
  show_tab_row(state);
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  show_category_selector(state);
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  show_search_row(state, window);
  ui::text_item(text::fill(count_format, {std::to_string(state.visible_items.size())}), ui::text_secondary,
                {.size = count_text_size, .id = "###count_line"});
  ImGui::Separator();
  show_list(state, on_air, requests);
}

}  // namespace veld
