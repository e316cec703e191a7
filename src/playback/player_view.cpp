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
#include "ui/logo_view.h"
#include "ui/palette.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace veld {
namespace {

// The size of a button with this label at the current font.
ImVec2 button_size(const char* label) {
  // The last argument leaves out what follows "##" in a label, so an identifier such as "###retry"
  // adds no width.
  const ImVec2 text = ImGui::CalcTextSize(label, nullptr, true);
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  return ImVec2(text.x + 2.0f * padding.x, text.y + 2.0f * padding.y);
}

// Heights the screens are centred by (the top space is half of what is left).
constexpr float idle_height = 140.0f;
constexpr float failure_height_with_alternatives = 350.0f;
// Neither failure height counts the logo; show_player_view adds its side and gap, 56 + 12 = 68,
// when there is an item to take it from.
constexpr float failure_height = 230.0f;
constexpr float min_top_space = 10.0f;
// The failing channel's logo above the failure screen's title.
constexpr float failure_logo_side = 56.0f;
constexpr float failure_logo_gap = 12.0f;
// The playing channel's logo before its name in the full-screen bar.
constexpr float bar_logo_side = 22.0f;
// Text never runs closer to the area's sides than this.
constexpr float side_margin = 24.0f;

using ui::FontScope;

// A top-to-bottom column whose items are centred horizontally in `area`.
class CentredColumn {
public:
  // y_ is the top of the next item. Each drawing method starts there and moves it down past what
  // it drew, so the order of calls is the order on screen, and gaps come from space().
  CentredColumn(const ui::Rect& area, float top_space) : area_(area), y_(area.Min.y + top_space) {}

  void space(float height) { y_ += height; }

  // Each line of `text` centred on its own, wrapped to the area's width.
  void text(std::string_view text, float size, ImU32 colour, bool bold = false) {
    // The text block returns where it ended, which depends on how many lines the wrapping made.
    // The wrap width keeps a margin on both sides but never falls below 40, so a very narrow area
    // still gives a usable width.
    y_ = ui::centred_text(text, colour,
                          {.size = size,
                           .width = area_.GetWidth(),
                           .wrap_width = std::max(40.0f, area_.GetWidth() - 2.0f * side_margin),
                           .at = ImVec2(area_.Min.x, y_),
                           .bold = bold,
                           .plain_play_sign = true});
  }

  bool button(const char* label, float size) {
    // The font must be set before the label is measured, or the button would be centred by the
    // width it has at another size.
    FontScope scope(size);
    const ImVec2 extent = button_size(label);
    ImGui::SetCursorScreenPos(ImVec2(centred_x(extent.x), y_));
    const bool clicked = ui::button(label);
    // Taken from the button as drawn, so the column follows its real height.
    y_ = ImGui::GetItemRectMax().y;
    return clicked;
  }

  // A logo `side` points square, centred.
  void logo(const CatalogItem& item, LogoShelf* shelf, float side) {
    ui::draw_logo(ImVec2(centred_x(side), y_), side, item.logo, item.name, shelf);
    y_ += side;
  }

  void spinner(float radius) {
    ImGui::SetCursorScreenPos(ImVec2(centred_x(2.0f * radius), y_));
    // Turning once a second.
    ui::spinner("##connecting_spinner", 2.0f * radius, {radius - 2.0f, 3.0f, ui::highlight_blue, 32, ui::full_turn});
    y_ += 2.0f * radius;
  }

  // Buttons left to right, wrapping onto further lines; each line centred.
  // Returns the index of the clicked one.
  std::optional<std::size_t> wrapped_buttons(const std::vector<std::string>& labels, float size) {
    // Fills each line greedily, then draws it: the line's total width must be known before its
    // first button can be placed.
    FontScope scope(size);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float wrap = std::max(40.0f, area_.GetWidth() - 2.0f * side_margin);
    std::optional<std::size_t> clicked;
    std::size_t first = 0;
    while (first < labels.size()) {
      std::size_t last = first;
      // The first label is taken without a test, so a label wider than the wrap width gets a line
      // of its own and the loop still advances.
      float width = button_size(labels[first].c_str()).x;
      while (last + 1 < labels.size()) {
        const float next = button_size(labels[last + 1].c_str()).x;
        // With buttons 100 wide, a spacing of 8 and a wrap width of 300, two make 208 and a third
        // would make 316, so each line holds two.
        if (width + spacing + next > wrap) break;
        width += spacing + next;
        ++last;
      }
      float x = centred_x(width);
      float bottom = y_;
      for (std::size_t i = first; i <= last; ++i) {
        ImGui::SetCursorScreenPos(ImVec2(x, y_));
        // The index keeps the identifiers apart when two channels have the same name, since ImGui
        // derives a button's identity from its label.
        ImGui::PushID(static_cast<int>(i));
        // The loop goes on after a click, so the remaining buttons are still drawn in that frame.
        if (ui::play_button(labels[i])) clicked = i;
        ImGui::PopID();
        x = ImGui::GetItemRectMax().x + spacing;
        bottom = std::max(bottom, ImGui::GetItemRectMax().y);
      }
      // Lines are separated by the current style's vertical spacing, which is also left below the
      // last one.
      y_ = bottom + ImGui::GetStyle().ItemSpacing.y;
      first = last + 1;
    }
    return clicked;
  }

private:
  // Content wider than the area starts at its left edge instead of running out on both sides. In
  // an area 800 wide an item of 200 starts 300 in.
  float centred_x(float width) const { return std::max(area_.Min.x, area_.Min.x + (area_.GetWidth() - width) * 0.5f); }

  ui::Rect area_;
  float y_;
};

void show_idle_screen(CentredColumn& column) {
  column.text("📺 Selecione um canal na lista para assistir.", 18.0f, ui::text_prompt);
  column.space(10.0f);
  column.text("Dica: Pressione F11 para alternar Tela Cheia. Use as setas para trocar de canal e controlar volume.",
              13.0f, ui::text_faint_hint);
}

void show_connecting_screen(PlayerContext ctx, CentredColumn& column) {
  column.spinner(14.0f);
  column.space(14.0f);
  column.text(text::fill("Conectando ao canal: {}", {playing_name(ctx.playback)}), 17.0f, ui::white);
  column.space(6.0f);
  column.text(text::fill("Tentativa {} de 3...", {std::to_string(ctx.playback.attempt)}), 14.0f, ui::highlight_blue);
  if (!ctx.playback.resume_offer) return;
  column.space(14.0f);
  // ImGui takes the identity from "###resume" alone, so the button stays the same one whatever
  // time its text shows.
  const std::string resume = text::fill(resume_label, {playback_time_text(ctx.playback.resume_offer->seconds)}) + "###resume";
  // Removing the offer is all that is needed: load_when_due waits on it, and then loads the file
  // from the channel's start_at.
  if (column.button(resume.c_str(), 15.0f)) ctx.playback.resume_offer.reset();
  column.space(6.0f);
  const std::string from_start = std::string(from_start_label) + "###from_start";
  if (column.button(from_start.c_str(), 14.0f)) {
    ctx.playback.resume_offer.reset();
    // With start_at gone, load_when_due sends no start message before the loadfile, so no resume
    // position is applied.
    if (ctx.playback.channel) ctx.playback.channel->start_at.reset();
  }
}

// Clicks are only noted in the two output parameters; show_player_view acts on them after
// everything is drawn.
void show_finished_screen(PlayerContext ctx, CentredColumn& column, std::optional<std::size_t>& play_request,
                          bool& replay_request) {
  column.text(text::fill(finished_status, {playing_name(ctx.playback)}), 18.0f, ui::white);
  column.space(18.0f);
  if (ctx.playback.now_playing && column.button("🔄 Assistir de novo###watch_again", 15.0f)) replay_request = true;
  // The button appears only when next_episode finds one, and its row number is what gets
  // requested.
  if (const auto next = next_episode(ctx)) {
    column.space(8.0f);
    if (column.button("⏭ Próximo episódio###next_episode", 15.0f)) play_request = next;
  }
}

void show_failure_screen(PlayerContext ctx, const std::vector<std::size_t>& alternatives, CentredColumn& column,
                         std::optional<std::size_t>& play_request, bool& replay_request) {
  if (ctx.playback.now_playing) {
    column.logo(*ctx.playback.now_playing, ctx.catalog.logos.get(), failure_logo_side);
    column.space(failure_logo_gap);
  }
  column.text("⚠  Falha na Reprodução", 24.0f, ui::error_red, true);
  column.space(14.0f);
  // player_error must be set here, which holds because player_screen gives Failure only in that
  // case.
  column.text(*ctx.playback.player_error, 15.0f, ui::text_light);
  column.space(18.0f);
  if (ctx.playback.now_playing && column.button("🔄 Tentar Novamente###retry", 15.0f)) replay_request = true;
  if (alternatives.empty()) return;
  column.space(24.0f);
  column.text("📺 Canais Alternativos Disponíveis:", 15.0f, ui::highlight_blue, true);
  column.space(6.0f);
  column.text("Detectamos outras qualidades ou transmissões para este canal na sua lista:", 12.0f, ui::text_secondary);
  column.space(10.0f);

  // shown and labels grow together, so a clicked label's position leads back to its catalog row.
  // With alternatives 4, 90 and 12 in a catalog of 50 items, 90 is skipped, shown is {4, 12}, and
  // clicking the second button requests row 12.
  std::vector<std::size_t> shown;
  std::vector<std::string> labels;
  for (std::size_t index : alternatives) {
    if (index >= ctx.catalog.items.size()) continue;
    shown.push_back(index);
    labels.push_back(text::fill("▶  {}", {ctx.catalog.items[index].name()}));
  }
  ImGui::PushStyleColor(ImGuiCol_Button, ui::to_vec4(ui::alternative_button));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui::to_vec4(ui::alternative_button_hovered));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ui::to_vec4(ui::alternative_button_active));
  ImGui::PushStyleColor(ImGuiCol_Text, ui::to_vec4(ui::white));
  if (auto clicked = column.wrapped_buttons(labels, 13.0f)) play_request = shown[*clicked];
  // Must match the four colours pushed above, or the style stack stays out of balance for the
  // widgets that follow.
  ImGui::PopStyleColor(4);
}

void position_player_window(PlayerContext ctx, const Shell& shell, const ui::Rect& area) {
  place_player_window(ctx, pixel_rect(area.Min.x, area.Min.y, area.Max.x, area.Max.y, shell.pixels_per_point()));
}

// Pushed for one text widget.
struct TextColour {
  // The colour lasts as long as the object, so callers put it in a block of its own. Copying is
  // forbidden because each copy would pop once more than was pushed.
  explicit TextColour(ImU32 colour) { ImGui::PushStyleColor(ImGuiCol_Text, colour); }
  ~TextColour() { ImGui::PopStyleColor(); }
  TextColour(const TextColour&) = delete;
  TextColour& operator=(const TextColour&) = delete;
};

bool sized_button(const char* label, float size) {
  FontScope scope(size);
  return ui::button(label);
}

// Both icons share one identifier, so the button keeps its identity when the state flips. The bar
// and the channel menu use different ones. A level of 0 shows the muted icon even when muted is
// false.
const char* mute_label(PlayerContext ctx, bool bar) {
  const bool silent = ctx.playback.muted || ctx.playback.volume == 0;
  if (bar) return silent ? "🔇###fs_bar_mute" : "🔊###fs_bar_mute";
  return silent ? "🔇###fs_nav_mute" : "🔊###fs_nav_mute";
}

void volume_slider(PlayerContext ctx, const char* id, float width) {
  // Limited before the cast, so a stored level above 100 cannot turn into a negative or
  // out-of-range slider value.
  int value = static_cast<int>(std::min<std::uint32_t>(ctx.playback.volume, 100));
  ImGui::SetNextItemWidth(width);
  // The "{}%" label beside it shows the level; the slider draws none.
  if (ImGui::SliderInt(id, &value, 0, 100, "", ImGuiSliderFlags_AlwaysClamp) &&
      static_cast<std::uint32_t>(value) != ctx.playback.volume)
    set_volume(ctx, static_cast<std::uint32_t>(value));
}

std::string percent_label(PlayerContext ctx) {
  // Shows 0% while muted although volume keeps the level to return to.
  return std::to_string(ctx.playback.muted ? 0u : ctx.playback.volume) + "%";
}

constexpr const char* seek_back_label = "⏪ 10 s###seek_back";
constexpr const char* seek_forward_label = "⏩ 10 s###seek_forward";
constexpr float seek_text_size = 13.0f;

// "elapsed / total", or the elapsed time alone while the total is unknown.
std::string times_label(double elapsed, const std::optional<double>& duration) {
  // A duration of zero or less counts as unknown too, the same rule by which seek_controls
  // disables the slider.
  if (!duration || *duration <= 0) return playback_time_text(elapsed);
  return playback_time_text(elapsed) + " / " + playback_time_text(*duration);
}

// ⏯, −10 s, the slider, +10 s and the times, on the current row. A slider
// width of 0 takes what the row has left after the rest.
void seek_controls(PlayerContext ctx, float slider_width) {
  // The channel is used without a check, so callers ask seek_available first.
  const PlayerFacts& facts = ctx.playback.channel->facts;
  const double duration = facts.duration.value_or(0.0);
  if (sized_button("⏯###seek_pause", 14.0f)) toggle_pause(ctx);
  ImGui::SameLine();
  if (sized_button(seek_back_label, seek_text_size)) seek_by(ctx, -seek_step_s);
  ImGui::SameLine();

  // While the slider is dragged its own position wins over the player's reports, which would
  // otherwise pull the handle back.
  double shown = ctx.playback.seek_drag.value_or(facts.time_pos.value_or(0.0));
  const std::string times = times_label(shown, facts.duration);
  if (slider_width <= 0.0f) {
    FontScope scope(seek_text_size);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Measured with the widest expected times instead of the current ones, so the slider does not
    // change width as the digits change.
    const float rest = button_size(seek_forward_label).x + ImGui::CalcTextSize("00:00:00 / 00:00:00").x + 3 * spacing;
    // With 900 left on the row and 260 needed for the rest, the slider gets 640; it never gets
    // less than 120, even if the row then runs over.
    slider_width = std::max(120.0f, ImGui::GetContentRegionAvail().x - rest);
  }
  ImGui::SetNextItemWidth(slider_width);
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow.
  float value = static_cast<float>(std::clamp(shown, 0.0, std::max(duration, 0.0)));
  if (duration > 0) {
    if (ImGui::SliderFloat("##seek_slider", &value, 0.0f, static_cast<float>(duration), "",
                           ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoRoundToFormat))
      ctx.playback.seek_drag = value;
    // Tested before the inactive case, since the item is no longer active in the frame it is let
    // go. A whole drag thus ends in one seek to the last value.
    if (ImGui::IsItemDeactivatedAfterEdit()) {
      seek_to(ctx, value);
      ctx.playback.seek_drag.reset();
    } else if (!ImGui::IsItemActive()) {
      // A drag that ended without a change must not keep hiding the reported position.
      ctx.playback.seek_drag.reset();
    }
  } else {
    // Without a duration there is no range to seek in; a disabled slider of the same width holds
    // the place so the row does not shift when the duration arrives.
    ImGui::BeginDisabled();
    ImGui::SliderFloat("##seek_slider", &value, 0.0f, 1.0f, "");
    ImGui::EndDisabled();
  }
  ImGui::SameLine();
  if (sized_button(seek_forward_label, seek_text_size)) seek_by(ctx, seek_step_s);
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ui::text_item(times, ui::text_muted, {.size = seek_text_size, .plain_play_sign = true});
}

void buffering_text(PlayerContext ctx) {
  const std::optional<int> percent = buffering_percent(ctx.playback);
  // Nothing is drawn when there is no percentage, so callers check first, before they put this on
  // the same line.
  if (!percent) return;
  ImGui::AlignTextToFramePadding();
  ui::text_item(text::fill(buffering_label, {std::to_string(*percent)}), ui::highlight_blue,
                {.size = 13.0f, .plain_play_sign = true});
}


}  // namespace

// find_alternatives for the failed item, scanned again only when the catalog
// or the failed item changed.
static const std::vector<std::size_t>& failure_alternatives(PlayerContext ctx, std::size_t failed) {
  // The memo lives in the playback state, so the returned reference holds only until the memo is
  // replaced or reset. The items address is compared, never read through: together with the count
  // and generation it tells whether the list is still the one scanned.
  auto& memo = ctx.playback.alternatives_memo;
  if (!memo || memo->catalog_generation != ctx.catalog.catalog_generation || memo->failed != failed ||
      memo->items != ctx.catalog.items.data() || memo->item_count != ctx.catalog.items.size())
    memo = PlaybackState::AlternativesMemo{ctx.catalog.catalog_generation, failed, ctx.catalog.items.data(), ctx.catalog.items.size(),
                                      find_alternatives(failed, ctx.catalog.items)};
  return memo->found;
}

// Draws the central area in a fixed order: background, the screen that player_screen picks, then
// the native window's placement, and lastly the clicked requests. On the Video screen only the
// background is drawn, since the player's own window shows the picture.
void show_player_view(PlayerContext ctx, Shell& shell) {
  std::optional<std::size_t> play_request;
  bool replay_request = false;
  const ui::Rect area = ui::window_inner_rect();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The window clips its content inside half its padding; the fill goes to
  // the edges, where the video will be.
  draw->PushClipRect(area.Min, area.Max, false);
  draw->AddRectFilled(area.Min, area.Max, ui::video_area);
  if (ctx.window.fullscreen && !ctx.window.fullscreen_list_visible)
    draw->AddRectFilled(area.Min, ImVec2(area.Min.x + 16.0f, area.Min.y + 100.0f), ui::list_edge_hint);
  draw->PopClipRect();

  const PlayerScreen screen = player_screen(ctx);
  // Gives the reference below something lasting to refer to when there are no alternatives,
  // without copying a list in either case.
  static const std::vector<std::size_t> none;
  const std::optional<std::size_t> failed = playing_row(ctx.playback, ctx.catalog.items);
  // The catalog is searched only on the failure screen, and only if the failed item still has a
  // row in the list shown.
  const std::vector<std::size_t>& alternatives =
      screen == PlayerScreen::Failure && failed ? failure_alternatives(ctx, *failed) : none;
  // The finished and connecting screens are centred by this height as well.
  float content_height = idle_height;
  if (screen == PlayerScreen::Failure) {
    content_height = alternatives.empty() ? failure_height : failure_height_with_alternatives;
    if (ctx.playback.now_playing) content_height += failure_logo_side + failure_logo_gap;
  }
  // A failure with a logo and no alternatives counts 230 + 68 = 298, so in an area 720 high the
  // column starts 211 down. When the content is taller than the area, the minimum top space
  // applies.
  CentredColumn column(area, std::max((area.GetHeight() - content_height) / 2.0f, min_top_space));

  // wrapped_buttons reads this spacing both between its buttons and between its lines, so it must
  // be in force while the screens are drawn.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 8.0f));
  switch (screen) {
    case PlayerScreen::Failure: show_failure_screen(ctx, alternatives, column, play_request, replay_request); break;
    case PlayerScreen::Finished: show_finished_screen(ctx, column, play_request, replay_request); break;
    case PlayerScreen::Connecting: show_connecting_screen(ctx, column); break;
    case PlayerScreen::Idle: show_idle_screen(column); break;
    case PlayerScreen::Video: break;
  }
  ImGui::PopStyleVar();

  position_player_window(ctx, shell, area);
  // Done last because alternatives may refer into the playback state's memo and the screens read
  // the item being played; starting something earlier could change both while they are in use.
  if (play_request) play_item(ctx, *play_request);
  if (replay_request) replay(ctx);
}

void show_playback_row(PlayerContext ctx) {
  const bool seek = seek_available(ctx.playback);
  const bool buffering = buffering_percent(ctx.playback).has_value();
  // Leaves the row out altogether, with no empty line, when there is neither a position to seek
  // nor buffering to tell of.
  if (!seek && !buffering) return;
  if (seek) seek_controls(ctx, 0.0f);
  if (buffering) {
    // Joins the seek controls' row only if they were drawn; otherwise the text begins the row
    // itself.
    if (seek) ImGui::SameLine();
    buffering_text(ctx);
  }
}

void show_fullscreen_toggle(WindowState& window, Shell& shell) {
  const char* label = window.fullscreen ? "🗗 Janela###fullscreen_toggle" : "⛶ Tela Cheia###fullscreen_toggle";
  // The width is measured with the label about to be drawn, since the two texts differ in length.
  ui::same_line_if_fits(ui::button_width(label));
  if (ui::button(label)) set_fullscreen(window, shell, !window.fullscreen);
}

void show_fullscreen_bar(PlayerContext ctx, Shell& shell, const ProgrammeGuide& guide) {
  if (sized_button("⏮ Anterior (P)", 13.0f)) step_channel(ctx, StepDirection::Previous);
  ImGui::SameLine();
  if (sized_button("⏭ Próximo (N)", 13.0f)) step_channel(ctx, StepDirection::Next);
  ui::vertical_separator();
  if (sized_button(mute_label(ctx, true), 14.0f)) toggle_mute(ctx);
  ImGui::SameLine();
  volume_slider(ctx, "##fs_bar_volume", 85.0f);
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ui::text_item(percent_label(ctx), ui::text_muted, {.size = 12.0f, .plain_play_sign = true});
  if (seek_available(ctx.playback)) {
    ui::vertical_separator();
    // A fixed slider width, because filling the row as show_playback_row does would push the
    // widgets that follow out of the bar.
    seek_controls(ctx, 220.0f);
  }
  if (buffering_percent(ctx.playback)) {
    ImGui::SameLine();
    buffering_text(ctx);
  }
  ui::vertical_separator();
  if (sized_button(ctx.window.fullscreen_list_visible ? "✕ Fechar Canais###fs_list" : "📺 Lista de Canais (Tab)###fs_list",
                   13.0f))
    ctx.window.fullscreen_list_visible = !ctx.window.fullscreen_list_visible;

  if (const CatalogItem* playing = playing_entry(ctx.playback)) {
    const CatalogItem& item = *playing;
    // Stays empty when the guide has no programmes for this channel or none is on now; the line
    // then shows the name alone.
    std::string programme;
    if (const auto* programmes = find_channel_programmes(guide, item); programmes && !programmes->empty()) {
      if (const Programme* now = current_programme(*programmes, guide_clock_now(ctx.platform.clock)))
        programme = text::fill(" • 🕒 {} ({})", {ui::display_text(now->title), now->start_label});
    }
    ImGui::SameLine();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float frame = ImGui::GetFrameHeight();
    // Centred on the height of the row: with a frame 27 high the 22-point logo starts 2.5 below
    // the top.
    ui::draw_logo(ImVec2(at.x, at.y + (frame - bar_logo_side) * 0.5f), bar_logo_side, item.logo, item.name,
                  ctx.catalog.logos.get());
    // The logo is drawn at a given position, so this empty item reserves its width and the name
    // does not land on top of it.
    ImGui::Dummy(ImVec2(bar_logo_side, frame));
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ui::text_item(text::fill("▶ {}{}", {ui::display_text(item.name), programme}), ui::highlight_blue,
                  {.size = 13.0f, .plain_play_sign = true});
  }

  // At the right end; on a narrow bar it follows the rest of the row.
  FontScope scope(13.0f);
  const char* exit_label = "🗗 Sair da Tela Cheia (Esc/F11)";
  const float right = ImGui::GetWindowContentRegionMax().x;
  ImGui::SameLine();
  // With the content's right end at 1200 and a button 210 wide, x is 990; if the row already
  // reaches 1050, the button starts there and does not cover it.
  const float x = std::max(ImGui::GetCursorPosX(), right - button_size(exit_label).x);
  ImGui::SetCursorPosX(x);
  // Read before the button is drawn, because drawing moves the cursor. The frame padding leads
  // from the button's corner to where its text begins.
  const ImVec2 label_pos(ImGui::GetCursorScreenPos().x + ImGui::GetStyle().FramePadding.x,
                         ImGui::GetCursorScreenPos().y + ImGui::GetStyle().FramePadding.y);
  bool leave = false;
  {
    TextColour tint(ui::leave_red);
    leave = ui::button(exit_label);
  }
  // Must follow the button, as it draws over the label already there.
  ui::overdraw_bold(label_pos, exit_label, ui::leave_red);
  // The switch waits until the bar is complete, so the whole row is drawn under the same
  // full-screen state.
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
  // A small button drops only the vertical frame padding, so its width still includes the
  // horizontal one on both sides.
  const auto small_width = [](const char* label) {
    return ImGui::CalcTextSize(label, nullptr, true).x + 2.0f * ImGui::GetStyle().FramePadding.x;
  };
  // Three buttons have two gaps between them.
  const float total = small_width(hide) + small_width(pin) + small_width(leave) + 2.0f * spacing;
  ImGui::SameLine();
  // When the menu is too narrow for all three, they follow the heading instead of moving back over
  // it.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - total));
  bool leave_clicked = false;
  {
    TextColour tint(ui::leave_red);
    leave_clicked = ui::settled_click(ImGui::SmallButton(leave));
  }
  ImGui::SameLine();
  if (ui::settled_click(ImGui::SmallButton(pin))) ctx.catalog.list_pinned = !ctx.catalog.list_pinned;
  ImGui::SameLine();
  if (ui::settled_click(ImGui::SmallButton(hide))) ctx.window.fullscreen_list_visible = false;
  // Acted on after the other two buttons are drawn, although this button comes first in the row.
  if (leave_clicked) set_fullscreen(ctx.window, shell, false);
}

void show_fullscreen_nav_row(PlayerContext ctx) {
  if (ui::button("⏮")) step_channel(ctx, StepDirection::Previous);
  // The hover test refers to the last item drawn, so it must stand directly after its button,
  // before SameLine and the next widget.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Canal Anterior");
  ImGui::SameLine();
  if (ui::button("⏭")) step_channel(ctx, StepDirection::Next);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Próximo Canal");
  ImGui::SameLine();
  if (ui::button(mute_label(ctx, false))) toggle_mute(ctx);
  ImGui::SameLine();
  // Has its own identifier and width, but changes the same volume as the bar's slider, so the two
  // agree.
  volume_slider(ctx, "##fs_nav_volume", 75.0f);
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ui::text_item(percent_label(ctx), ui::text_muted_small, {.size = 11.0f, .plain_play_sign = true});
}

}  // namespace veld
