// The guide window's content below the guide URL row: the guide status, and
// the whole programme list of the highlighted (else the playing) channel
// with what is on the air marked. Rebuilt from the state every frame.
#include "guide/guide_views.h"

#include "guide/lookup.h"
#include "text/text.h"
#include "ui/palette.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <optional>

namespace veld {
namespace {

constexpr std::string_view select_channel_text =
    "Selecione um canal na barra lateral para visualizar sua programação completa.";
constexpr std::string_view empty_list_text = "Nenhum programa listado para este canal no momento.";
constexpr std::string_view no_guide_text = "Nenhuma informação de EPG vinculada a este canal.";
constexpr std::string_view no_guide_hint =
    "Dica: Certifique-se de que a lista IPTV possui o link do guia XMLTV (url-tvg) ou insira a URL acima.";
constexpr std::string_view on_air_mark = "● NO AR AGORA";
constexpr const char* close_label = "Fechar";

constexpr float frame_margin = 6.0f;
constexpr float frame_rounding = 4.0f;
constexpr float row_gap = 2.0f;
constexpr float header_gap = 4.0f;

constexpr float heading_size = 18.0f;
constexpr float time_size = 13.0f;
constexpr float mark_size = 11.0f;
constexpr float title_size = 14.0f;
constexpr float desc_size = 12.0f;

// The toolkit's separator keeps one item spacing (6 points in our theme) on
// either side.
void spaced_separator() { ImGui::Separator(); }

ImFont* font_or_default(float size) {
  ImFont* font = ui::font_for_size(size);
  return font != nullptr ? font : ImGui::GetFont();
}

// The font of strong text of `size`, the bold face where there is one.
ImFont* strong_or_default(float size) {
  ImFont* font = ui::strong_font_for_size(size);
  return font != nullptr ? font : ImGui::GetFont();
}

// Lines of `text` wrapped at `width`, each centred in it.
void centred_wrapped_text(std::string_view text, float size, ImU32 colour, float width) {
  ui::centred_text(text, colour, {.size = size, .width = width, .wrap_width = width});
}

float wrapped_height(ImFont* font, std::string_view text, float width) {
  return font->CalcTextSizeA(font->FontSize, FLT_MAX, std::max(1.0f, width), text.data(), text.data() + text.size()).y;
}

// `text` centred in both directions in a box of `height` below the cursor.
void centred_in_space(std::string_view text, float height) {
  const float width = ImGui::GetContentRegionAvail().x;
  ImFont* font = font_or_default(ui::body_text_size);
  const float text_height = wrapped_height(font, text, width);
  const float top = ImGui::GetCursorPosY();
  ImGui::SetCursorPosY(top + std::max(0.0f, (height - text_height) / 2.0f));
  centred_wrapped_text(text, ui::body_text_size, ImGui::GetColorU32(ImGuiCol_Text), width);
}

// Everything a programme row needs to be measured and drawn.
struct RowLayout {
  ImFont* time;
  ImFont* mark;
  ImFont* title;
  ImFont* desc;
  float baseline;  // of the first line, below the row's inner top
  float width;     // inner width of a row
};

struct RowPlan {
  std::string time_label;
  float title_x = 0.0f;  // from the inner left edge
  float first_line = 0.0f;
  float height = 0.0f;
};

RowPlan plan_row(const Programme& programme, bool on_air, const RowLayout& layout) {
  RowPlan plan;
  plan.time_label = text::fill("[{} - {}]", {programme.start_label, programme.stop_label});
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  plan.title_x = layout.time->CalcTextSizeA(layout.time->FontSize, FLT_MAX, 0.0f, plan.time_label.c_str()).x + spacing;
  float first_line = std::max(layout.baseline - layout.time->Ascent + layout.time->FontSize, 0.0f);
  if (on_air) {
    plan.title_x += layout.mark->CalcTextSizeA(layout.mark->FontSize, FLT_MAX, 0.0f, on_air_mark.data(),
                                               on_air_mark.data() + on_air_mark.size()).x + spacing;
    first_line = std::max(first_line, layout.baseline - layout.mark->Ascent + layout.mark->FontSize);
  }
  const float title_height =
      std::max(layout.title->FontSize, wrapped_height(layout.title, programme.title, layout.width - plan.title_x));
  plan.first_line = std::max(first_line, layout.baseline - layout.title->Ascent + title_height);
  plan.height = 2.0f * frame_margin + plan.first_line;
  if (!programme.desc.empty())
    plan.height += ImGui::GetStyle().ItemSpacing.y + wrapped_height(layout.desc, programme.desc, layout.width);
  return plan;
}

void draw_row(const Programme& programme, bool on_air, const RowPlan& plan, const RowLayout& layout, ImVec2 top_left) {
  const ImVec2 bottom_right(top_left.x + layout.width + 2.0f * frame_margin, top_left.y + plan.height);
  ImGui::GetWindowDrawList()->AddRect(top_left, bottom_right, ImGui::GetColorU32(ImGuiCol_Border), frame_rounding);

  const float left = top_left.x + frame_margin;
  const float top = top_left.y + frame_margin;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // The window-relative x where text wraps: the frame's inner right edge.
  const float wrap_right = left + layout.width - ImGui::GetWindowPos().x + ImGui::GetScrollX();

  ui::text_item(plan.time_label, ui::programme_time_blue,
                {.size = time_size, .at = ImVec2(left, top + layout.baseline - layout.time->Ascent), .bold = true});
  if (on_air) {
    const float x = left + plan.title_x - spacing -
                    layout.mark->CalcTextSizeA(layout.mark->FontSize, FLT_MAX, 0.0f, on_air_mark.data(),
                                               on_air_mark.data() + on_air_mark.size()).x;
    ui::text_item(on_air_mark, ui::on_air_green,
                  {.size = mark_size, .at = ImVec2(x, top + layout.baseline - layout.mark->Ascent), .bold = true});
  }
  ui::text_item(programme.title, on_air ? ui::white : ui::text_light,
                {.size = title_size,
                 .at = ImVec2(left + plan.title_x, top + layout.baseline - layout.title->Ascent),
                 .wrap_pos = wrap_right,
                 .bold = true});
  if (!programme.desc.empty())
    ui::text_item(programme.desc, ui::text_secondary,
                  {.size = desc_size, .at = ImVec2(left, top + plan.first_line + ImGui::GetStyle().ItemSpacing.y),
                   .wrap_pos = wrap_right});
}

// One grouped frame per programme, in list order. Only the rows inside the
// visible part of the scroll area are drawn; the others only take their space.
// A list shown anew (the window opened, another channel, a new guide) starts
// at the first programme on the air instead of the top of the day.
void programme_rows(const std::vector<Programme>& programmes, std::uint64_t now) {
  RowLayout layout{strong_or_default(time_size), strong_or_default(mark_size), strong_or_default(title_size),
                   font_or_default(desc_size), 0.0f, 0.0f};
  layout.baseline = std::max({layout.time->Ascent, layout.mark->Ascent, layout.title->Ascent});
  layout.width = std::max(1.0f, ImGui::GetContentRegionAvail().x - 2.0f * frame_margin);

  struct Row {
    bool on_air;
    RowPlan plan;
    float y;
  };
  std::vector<Row> rows;
  rows.reserve(programmes.size());
  float y = 0.0f;
  std::optional<float> first_on_air;
  for (const Programme& programme : programmes) {
    const bool on_air = now != 0 && is_on_air(programme, now);
    rows.push_back(Row{on_air, plan_row(programme, on_air, layout), y});
    if (on_air && !first_on_air) first_on_air = y;
    y += rows.back().plan.height + row_gap;
  }
  const float total = std::max(0.0f, y - row_gap);

  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImVec2 origin = start;
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID shown_key = ImGui::GetID("shown_list");
  if (ImGui::IsWindowAppearing() || storage->GetVoidPtr(shown_key) != &programmes) {
    storage->SetVoidPtr(shown_key, const_cast<std::vector<Programme>*>(&programmes));
    const float content_top = ImGui::GetCursorPosY();
    const float max_scroll = std::max(0.0f, content_top + total - ui::window_inner_rect().GetHeight());
    const float scroll = first_on_air ? std::clamp(*first_on_air, 0.0f, max_scroll) : 0.0f;
    origin.y -= scroll - ImGui::GetScrollY();  // this frame already draws at the new place
    ui::set_scroll_y_now(scroll);
  }

  const float content_top = ImGui::GetCursorPosY();
  const float visible_top = ImGui::GetScrollY();
  const float visible_bottom = visible_top + ImGui::GetWindowHeight();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const float row_top = content_top + row.y;
    if (row_top + row.plan.height >= visible_top && row_top <= visible_bottom)
      draw_row(programmes[i], row.on_air, row.plan, layout, ImVec2(origin.x, origin.y + row.y));
  }
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(layout.width + 2.0f * frame_margin, total));
}

// The header row and below it the programmes, the empty text or the hint.
void channel_part(const ProgrammeGuide& guide, const platform::Clock& clock, const ItemView& item, float height) {
  const float top = ImGui::GetCursorPosY();
  ImFont* heading = font_or_default(heading_size);
  ImFont* small = font_or_default(11.0f);
  const float row_top = ImGui::GetCursorPosY();
  ui::text_item(std::string("📺 ").append(ui::display_text(item.name())), ImGui::GetColorU32(ImGuiCol_Text),
                {.size = heading_size});
  ImGui::SameLine();
  ImGui::SetCursorPosY(row_top + heading->Ascent - small->Ascent);
  ui::text_item(std::string("(").append(ui::display_text(item.category())) + ")", ui::category_blue, {.size = 11.0f});
  ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY(), row_top + heading->FontSize + ImGui::GetStyle().ItemSpacing.y));
  ImGui::Dummy(ImVec2(0.0f, header_gap - ImGui::GetStyle().ItemSpacing.y));

  const std::uint64_t now = guide_clock_now(clock);
  const std::vector<Programme>* programmes = find_channel_programmes(guide, item);
  const float remaining = std::max(0.0f, height - (ImGui::GetCursorPosY() - top));
  if (programmes != nullptr && !programmes->empty()) {
    if (ImGui::BeginChild("guide_programmes", ImVec2(0.0f, remaining), false)) programme_rows(*programmes, now);
    ImGui::EndChild();
  } else if (programmes != nullptr) {
    centred_in_space(empty_list_text, remaining);
  } else {
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::Dummy(ImVec2(0.0f, 30.0f - ImGui::GetStyle().ItemSpacing.y));
    centred_wrapped_text(no_guide_text, 14.0f, ui::text_muted, width);
    ImGui::Dummy(ImVec2(0.0f, 6.0f - ImGui::GetStyle().ItemSpacing.y));
    centred_wrapped_text(no_guide_hint, 12.0f, ui::text_hint, width);
  }
}

// The highlighted channel when it names an item, else, with no highlight,
// the playing one.
std::optional<ItemView> shown_channel(const CatalogState& catalog, const CatalogItem* playing) {
  if (!catalog.highlighted_item) return playing ? std::optional<ItemView>(*playing) : std::nullopt;
  if (*catalog.highlighted_item >= catalog.items.size()) return std::nullopt;
  return catalog.items[*catalog.highlighted_item];
}

}  // namespace

void show_guide_window(GuideState& state, const CatalogState& catalog, const CatalogItem* playing,
                       const platform::Clock& clock) {
  ui::text_item(state.guide_status, ui::text_secondary, {.size = 11.0f, .wrap_pos = 0.0f});
  spaced_separator();

  // The footer (separator and "Fechar") keeps its place at the bottom.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float footer = style.ItemSpacing.y * 2.0f + 1.0f + ImGui::GetFrameHeight();
  const float body = std::max(1.0f, ImGui::GetContentRegionAvail().y - footer);
  if (ImGui::BeginChild("guide_body", ImVec2(0.0f, body), false, ImGuiWindowFlags_NoScrollbar |
                                                                     ImGuiWindowFlags_NoScrollWithMouse |
                                                                     ImGuiWindowFlags_NoBackground)) {
    if (const std::optional<ItemView> channel = shown_channel(catalog, playing))
      channel_part(state.guide, clock, *channel, body);
    else
      centred_in_space(select_channel_text, body);
  }
  ImGui::EndChild();

  spaced_separator();
  const float button = ImGui::CalcTextSize(close_label).x + style.FramePadding.x * 2.0f;
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - button));
  if (ui::button(close_label)) state.guide_window_open = false;
}

}  // namespace veld
