// The player's views. Drawing here; the buttons act through play_item, the
// control operations and set_fullscreen.
#include "playback/player_views.h"

#include "catalog/channel_key.h"
#include "guide/lookup.h"
#include "playback/control.h"
#include "playback/launch.h"
#include "playback/placement.h"
#include "playback/supervision.h"
#include "text/text.h"
#include "ui/widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace veld {
namespace {

constexpr ImU32 rgb(int r, int g, int b, int a = 255) { return IM_COL32(r, g, b, a); }

// The size of a button with this label at the current font.
ImVec2 button_size(const char* label) {
  const ImVec2 text = ImGui::CalcTextSize(label, nullptr, true);
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  return ImVec2(text.x + 2.0f * padding.x, text.y + 2.0f * padding.y);
}

constexpr ImU32 area_fill = rgb(10, 10, 10);
constexpr ImU32 list_hint_fill = rgb(80, 140, 240, 40);
constexpr ImU32 accent_text = rgb(140, 190, 255);
constexpr ImU32 exit_text = rgb(255, 130, 130);

// Heights the screens are centred by (the top space is half of what is left).
constexpr float idle_height = 140.0f;
constexpr float failure_height_with_alternatives = 350.0f;
constexpr float failure_height = 230.0f;
constexpr float min_top_space = 10.0f;
// Text never runs closer to the area's sides than this.
constexpr float side_margin = 24.0f;

using ui::FontScope;

// "▶" in labels is drawn as a plain triangle in the label's colour: the
// colour emoji font would paint it as an orange tile, which clashes with the
// blue of the play buttons and labels.
constexpr std::string_view play_sign = "▶";

// The triangle in a line of text starting at `pos`.
void draw_play_sign(ImVec2 pos, float line_height, ImU32 colour) {
  const float height = ImGui::GetFontSize() * 0.62f;
  const float left = pos.x + 1.0f;
  const float middle = pos.y + line_height / 2.0f;
  ImGui::GetWindowDrawList()->AddTriangleFilled(ImVec2(left, middle - height / 2.0f),
                                                ImVec2(left + height * 0.9f, middle),
                                                ImVec2(left, middle + height / 2.0f), colour);
}

// The text drawn once more, a fraction of a pixel to the right: the text font
// has a single weight.
void overdraw_bold(ImVec2 pos, std::string_view text, ImU32 colour) {
  ImGui::GetWindowDrawList()->AddText(ImVec2(pos.x + 0.75f, pos.y), colour, text.data(), text.data() + text.size());
}

// A text item with an id of its own, so that it can be found like a widget.
// Drawn at `at`, or where the layout's cursor stands (aligned to the line
// as plain text is) when `at` is absent.
void text_item(std::optional<ImVec2> at, std::string_view text, ImU32 colour, bool bold = false) {
  const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  ImVec2 pos;
  if (at) {
    pos = *at;
    ImGui::SetCursorScreenPos(pos);
  } else {
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    pos = ImVec2(window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset);
  }
  const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
  ImGui::ItemSize(size, 0.0f);
  const ImGuiID id = ImGui::GetID(text.data(), text.data() + text.size());
  if (!ImGui::ItemAdd(bb, id)) return;
  ui::announce_label(id, std::string(text).c_str());
  ImDrawList* draw = ImGui::GetWindowDrawList();
  std::string_view rest = text;
  if (rest.starts_with(play_sign)) {
    // As on the play buttons: a plain triangle in the text's colour.
    rest.remove_prefix(play_sign.size());
    draw_play_sign(pos, ImGui::GetTextLineHeight(), colour);
    pos.x = bb.Max.x - ImGui::CalcTextSize(rest.data(), rest.data() + rest.size()).x;
  }
  draw->AddText(pos, colour, rest.data(), rest.data() + rest.size());
  if (bold) overdraw_bold(pos, rest, colour);
}

// A button labelled "▶  {}", its sign drawn as a triangle.
bool play_button(const std::string& label) {
  const std::string_view rest = std::string_view(label).substr(label.starts_with(play_sign) ? play_sign.size() : 0);
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 text = ImGui::CalcTextSize(label.c_str());
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImRect bb(pos, ImVec2(pos.x + text.x + 2.0f * style.FramePadding.x, pos.y + text.y + 2.0f * style.FramePadding.y));
  const ImGuiID id = ImGui::GetID(label.c_str());
  ImGui::ItemSize(bb, style.FramePadding.y);
  if (!ImGui::ItemAdd(bb, id)) return false;
  ui::announce_label(id, label.c_str());
  bool hovered = false, held = false;
  const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
  const ImGuiCol fill = held && hovered ? ImGuiCol_ButtonActive : hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button;
  ImGui::RenderFrame(bb.Min, bb.Max, ImGui::GetColorU32(fill), true, style.FrameRounding);

  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
  draw_play_sign(ImVec2(bb.Min.x + style.FramePadding.x, bb.Min.y + style.FramePadding.y), text.y, colour);
  const float rest_x = bb.Max.x - style.FramePadding.x - ImGui::CalcTextSize(rest.data(), rest.data() + rest.size()).x;
  draw->AddText(ImVec2(rest_x, bb.Min.y + style.FramePadding.y), colour, rest.data(), rest.data() + rest.size());
  return pressed;
}

// A top-to-bottom column whose items are centred horizontally in `area`.
class CentredColumn {
public:
  CentredColumn(const ImRect& area, float top_space) : area_(area), y_(area.Min.y + top_space) {}

  void space(float height) { y_ += height; }

  // Each line of `text` centred on its own, wrapped to the area's width.
  void text(std::string_view text, float size, ImU32 colour, bool bold = false) {
    FontScope scope(size);
    const float wrap = std::max(40.0f, area_.GetWidth() - 2.0f * side_margin);
    for (std::string_view line : split_lines(text)) {
      if (line.empty()) {
        y_ += ImGui::GetTextLineHeight();
        continue;
      }
      while (!line.empty()) {
        const char* end = line.data() + line.size();
        const char* cut = ImGui::CalcTextSize(line.data(), end).x <= wrap
                              ? end
                              : scope.font->CalcWordWrapPositionA(1.0f, line.data(), end, wrap);
        if (cut <= line.data()) cut = end;
        const std::string_view piece(line.data(), static_cast<std::size_t>(cut - line.data()));
        const float width = ImGui::CalcTextSize(piece.data(), piece.data() + piece.size()).x;
        text_item(ImVec2(centred_x(width), y_), piece, colour, bold);
        y_ += ImGui::GetTextLineHeight();
        line.remove_prefix(piece.size());
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
      }
    }
  }

  bool button(const char* label, float size) {
    FontScope scope(size);
    const ImVec2 extent = button_size(label);
    ImGui::SetCursorScreenPos(ImVec2(centred_x(extent.x), y_));
    const bool clicked = ImGui::Button(label);
    y_ = ImGui::GetItemRectMax().y;
    return clicked;
  }

  void spinner(float radius) {
    const ImVec2 centre(centred_x(2.0f * radius) + radius, y_ + radius);
    const ImRect bb(ImVec2(centre.x - radius, y_), ImVec2(centre.x + radius, y_ + 2.0f * radius));
    ImGui::SetCursorScreenPos(bb.Min);
    ImGui::ItemSize(bb);
    const ImGuiID id = ImGui::GetID("##connecting_spinner");
    if (ImGui::ItemAdd(bb, id)) {
      ui::announce_label(id, "##connecting_spinner");
      // Three quarters of a circle turning once a second.
      ImDrawList* draw = ImGui::GetWindowDrawList();
      const float start = static_cast<float>(ImGui::GetTime()) * 2.0f * IM_PI;
      draw->PathArcTo(centre, radius - 2.0f, start, start + 1.5f * IM_PI, 32);
      draw->PathStroke(accent_text, 0, 3.0f);
    }
    y_ += 2.0f * radius;
  }

  // Buttons left to right, wrapping onto further lines; each line centred.
  // Returns the index of the clicked one.
  std::optional<std::size_t> wrapped_buttons(const std::vector<std::string>& labels, float size) {
    FontScope scope(size);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float wrap = std::max(40.0f, area_.GetWidth() - 2.0f * side_margin);
    std::optional<std::size_t> clicked;
    std::size_t first = 0;
    while (first < labels.size()) {
      std::size_t last = first;
      float width = button_size(labels[first].c_str()).x;
      while (last + 1 < labels.size()) {
        const float next = button_size(labels[last + 1].c_str()).x;
        if (width + spacing + next > wrap) break;
        width += spacing + next;
        ++last;
      }
      float x = centred_x(width);
      float bottom = y_;
      for (std::size_t i = first; i <= last; ++i) {
        ImGui::SetCursorScreenPos(ImVec2(x, y_));
        ImGui::PushID(static_cast<int>(i));
        if (play_button(labels[i])) clicked = i;
        ImGui::PopID();
        x = ImGui::GetItemRectMax().x + spacing;
        bottom = std::max(bottom, ImGui::GetItemRectMax().y);
      }
      y_ = bottom + ImGui::GetStyle().ItemSpacing.y;
      first = last + 1;
    }
    return clicked;
  }

private:
  float centred_x(float width) const { return std::max(area_.Min.x, area_.Min.x + (area_.GetWidth() - width) * 0.5f); }

  static std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (;;) {
      const auto end = text.find('\n');
      lines.push_back(text.substr(0, end));
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
    }
    return lines;
  }

  ImRect area_;
  float y_;
};

void show_idle_screen(CentredColumn& column) {
  column.text("📺 Selecione um canal na lista para assistir.", 18.0f, rgb(150, 150, 150));
  column.space(10.0f);
  column.text("Dica: Pressione F11 para alternar Tela Cheia. Use as setas para trocar de canal e controlar volume.",
              13.0f, rgb(110, 110, 110));
}

void show_connecting_screen(PlayerContext ctx, CentredColumn& column) {
  column.spinner(14.0f);
  column.space(14.0f);
  column.text(text::fill("Conectando ao canal: {}", {playing_name(ctx.playback, ctx.catalog.items)}), 17.0f, rgb(255, 255, 255));
  column.space(6.0f);
  column.text(text::fill("Tentativa {} de 3...", {std::to_string(ctx.playback.attempt)}), 14.0f, accent_text);
}

void show_failure_screen(PlayerContext ctx, const std::vector<std::size_t>& alternatives, CentredColumn& column,
                         std::optional<std::size_t>& play_request) {
  column.text("⚠  Falha na Reprodução", 24.0f, rgb(250, 90, 90), true);
  column.space(14.0f);
  column.text(*ctx.playback.player_error, 15.0f, rgb(210, 210, 210));
  column.space(18.0f);
  if (ctx.playback.playing_item && column.button("🔄 Tentar Novamente###retry", 15.0f)) play_request = ctx.playback.playing_item;
  if (alternatives.empty()) return;
  column.space(24.0f);
  column.text("📺 Canais Alternativos Disponíveis:", 15.0f, accent_text, true);
  column.space(6.0f);
  column.text("Detectamos outras qualidades ou transmissões para este canal na sua lista:", 12.0f, rgb(160, 160, 160));
  column.space(10.0f);

  std::vector<std::size_t> shown;
  std::vector<std::string> labels;
  for (std::size_t index : alternatives) {
    if (index >= ctx.catalog.items.size()) continue;
    shown.push_back(index);
    labels.push_back(text::fill("▶  {}", {ctx.catalog.items[index].name}));
  }
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(25 / 255.0f, 60 / 255.0f, 115 / 255.0f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(38 / 255.0f, 84 / 255.0f, 156 / 255.0f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(48 / 255.0f, 100 / 255.0f, 180 / 255.0f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
  if (auto clicked = column.wrapped_buttons(labels, 13.0f)) play_request = shown[*clicked];
  ImGui::PopStyleColor(4);
}

void position_player_window(PlayerContext ctx, const Shell& shell, const ImRect& area) {
  place_player_window(ctx, pixel_rect(area.Min.x, area.Min.y, area.Max.x, area.Max.y, shell.pixels_per_point()));
}

// Pushed for one text widget.
struct TextColour {
  explicit TextColour(ImU32 colour) { ImGui::PushStyleColor(ImGuiCol_Text, colour); }
  ~TextColour() { ImGui::PopStyleColor(); }
  TextColour(const TextColour&) = delete;
  TextColour& operator=(const TextColour&) = delete;
};

bool sized_button(const char* label, float size) {
  FontScope scope(size);
  return ImGui::Button(label);
}

// In a row, after the previous widget; findable like a widget.
void sized_text(std::string_view text, float size, ImU32 colour) {
  FontScope scope(size);
  text_item(std::nullopt, text, colour);
}

void vertical_separator() {
  ImGui::SameLine();
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine();
}

const char* mute_label(PlayerContext ctx, bool bar) {
  const bool silent = ctx.playback.muted || ctx.playback.volume == 0;
  if (bar) return silent ? "🔇###fs_bar_mute" : "🔊###fs_bar_mute";
  return silent ? "🔇###fs_nav_mute" : "🔊###fs_nav_mute";
}

void volume_slider(PlayerContext ctx, const char* id, float width) {
  int value = static_cast<int>(std::min<std::uint32_t>(ctx.playback.volume, 100));
  ImGui::SetNextItemWidth(width);
  // The "{}%" label beside it shows the level; the slider draws none.
  if (ImGui::SliderInt(id, &value, 0, 100, "", ImGuiSliderFlags_AlwaysClamp) &&
      static_cast<std::uint32_t>(value) != ctx.playback.volume)
    set_volume(ctx, static_cast<std::uint32_t>(value));
}

std::string percent_label(PlayerContext ctx) {
  return std::to_string(ctx.playback.muted ? 0u : ctx.playback.volume) + "%";
}


}  // namespace

// find_alternatives for the failed item, scanned again only when the catalog
// or the failed item changed.
static const std::vector<std::size_t>& failure_alternatives(PlayerContext ctx, std::size_t failed) {
  auto& memo = ctx.playback.alternatives_memo;
  if (!memo || memo->catalog_generation != ctx.catalog.catalog_generation || memo->failed != failed ||
      memo->items != ctx.catalog.items.data() || memo->item_count != ctx.catalog.items.size())
    memo = PlaybackState::AlternativesMemo{ctx.catalog.catalog_generation, failed, ctx.catalog.items.data(), ctx.catalog.items.size(),
                                      find_alternatives(failed, ctx.catalog.items)};
  return memo->found;
}

void show_player_view(PlayerContext ctx, Shell& shell) {
  std::optional<std::size_t> play_request;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImRect area = window->InnerRect;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The window clips its content inside half its padding; the fill goes to
  // the edges, where the video will be.
  draw->PushClipRect(area.Min, area.Max, false);
  draw->AddRectFilled(area.Min, area.Max, area_fill);
  if (ctx.window.fullscreen && !ctx.window.fullscreen_list_visible)
    draw->AddRectFilled(area.Min, ImVec2(area.Min.x + 16.0f, area.Min.y + 100.0f), list_hint_fill);
  draw->PopClipRect();

  const PlayerScreen screen = player_screen(ctx);
  static const std::vector<std::size_t> none;
  const std::vector<std::size_t>& alternatives =
      screen == PlayerScreen::Failure && ctx.playback.playing_item ? failure_alternatives(ctx, *ctx.playback.playing_item) : none;
  float content_height = idle_height;
  if (screen == PlayerScreen::Failure)
    content_height = alternatives.empty() ? failure_height : failure_height_with_alternatives;
  CentredColumn column(area, std::max((area.GetHeight() - content_height) / 2.0f, min_top_space));

  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 8.0f));
  switch (screen) {
    case PlayerScreen::Failure: show_failure_screen(ctx, alternatives, column, play_request); break;
    case PlayerScreen::Connecting: show_connecting_screen(ctx, column); break;
    case PlayerScreen::Idle: show_idle_screen(column); break;
    case PlayerScreen::Video: break;
  }
  ImGui::PopStyleVar();

  position_player_window(ctx, shell, area);
  if (play_request) play_item(ctx, *play_request);
}

void show_fullscreen_toggle(WindowState& window, Shell& shell) {
  if (ImGui::Button(window.fullscreen ? "🗗 Janela###fullscreen_toggle" : "⛶ Tela Cheia###fullscreen_toggle"))
    set_fullscreen(window, shell, !window.fullscreen);
}

void show_fullscreen_bar(PlayerContext ctx, Shell& shell, const ProgrammeGuide& guide) {
  if (sized_button("⏮ Anterior (P)", 13.0f)) step_channel(ctx, StepDirection::Previous);
  ImGui::SameLine();
  if (sized_button("⏭ Próximo (N)", 13.0f)) step_channel(ctx, StepDirection::Next);
  vertical_separator();
  if (sized_button(mute_label(ctx, true), 14.0f)) toggle_mute(ctx);
  ImGui::SameLine();
  volume_slider(ctx, "##fs_bar_volume", 85.0f);
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  sized_text(percent_label(ctx), 12.0f, rgb(180, 180, 180));
  vertical_separator();
  if (sized_button(ctx.window.fullscreen_list_visible ? "✕ Fechar Canais###fs_list" : "📺 Lista de Canais (Tab)###fs_list",
                   13.0f))
    ctx.window.fullscreen_list_visible = !ctx.window.fullscreen_list_visible;

  if (ctx.playback.playing_item && *ctx.playback.playing_item < ctx.catalog.items.size()) {
    const CatalogItem& item = ctx.catalog.items[*ctx.playback.playing_item];
    std::string programme;
    if (const auto* programmes = find_channel_programmes(guide, item); programmes && !programmes->empty()) {
      if (const Programme* now = current_programme(*programmes, guide_clock_now(ctx.platform.clock)))
        programme = text::fill(" • 🕒 {} ({})", {now->title, now->start_label});
    }
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    sized_text(text::fill("▶ {}{}", {item.name, programme}), 13.0f, accent_text);
  }

  // At the right end; on a narrow bar it follows the rest of the row.
  FontScope scope(13.0f);
  const char* exit_label = "🗗 Sair da Tela Cheia (Esc/F11)";
  const float right = ImGui::GetWindowContentRegionMax().x;
  ImGui::SameLine();
  const float x = std::max(ImGui::GetCursorPosX(), right - button_size(exit_label).x);
  ImGui::SetCursorPosX(x);
  const ImVec2 label_pos(ImGui::GetCursorScreenPos().x + ImGui::GetStyle().FramePadding.x,
                         ImGui::GetCursorScreenPos().y + ImGui::GetStyle().FramePadding.y);
  bool leave = false;
  {
    TextColour tint(exit_text);
    leave = ImGui::Button(exit_label);
  }
  overdraw_bold(label_pos, exit_label, exit_text);
  if (leave) set_fullscreen(ctx.window, shell, false);
}

void show_fullscreen_menu_header(PlayerContext ctx, Shell& shell) {
  ImGui::AlignTextToFramePadding();
  {
    FontScope heading(17.0f);
    ImGui::TextUnformatted("📺 Menu & Canais");
  }

  // Laid out from the right end leftwards.
  const char* hide = "✕ Ocultar";
  const char* pin = ctx.catalog.list_pinned ? "📌 Fixado###fs_pin" : "📌 Fixar###fs_pin";
  const char* leave = "🗗 Sair Tela Cheia###fs_menu_leave";
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const auto small_width = [](const char* label) {
    return ImGui::CalcTextSize(label, nullptr, true).x + 2.0f * ImGui::GetStyle().FramePadding.x;
  };
  const float total = small_width(hide) + small_width(pin) + small_width(leave) + 2.0f * spacing;
  ImGui::SameLine();
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - total));
  bool leave_clicked = false;
  {
    TextColour tint(exit_text);
    leave_clicked = ImGui::SmallButton(leave);
  }
  ImGui::SameLine();
  if (ImGui::SmallButton(pin)) ctx.catalog.list_pinned = !ctx.catalog.list_pinned;
  ImGui::SameLine();
  if (ImGui::SmallButton(hide)) ctx.window.fullscreen_list_visible = false;
  if (leave_clicked) set_fullscreen(ctx.window, shell, false);
}

void show_fullscreen_nav_row(PlayerContext ctx) {
  if (ImGui::Button("⏮")) step_channel(ctx, StepDirection::Previous);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Canal Anterior");
  ImGui::SameLine();
  if (ImGui::Button("⏭")) step_channel(ctx, StepDirection::Next);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Próximo Canal");
  ImGui::SameLine();
  if (ImGui::Button(mute_label(ctx, false))) toggle_mute(ctx);
  ImGui::SameLine();
  volume_slider(ctx, "##fs_nav_volume", 75.0f);
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  sized_text(percent_label(ctx), 11.0f, rgb(170, 170, 170));
}

}  // namespace veld
