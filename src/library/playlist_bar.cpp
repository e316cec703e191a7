// The playlist bar of the top panel, the remove confirmation, and the guide
// URL row of the guide window.
#include "library/library_views.h"

#include "guide/corrections.h"
#include "library/library_state.h"
#include "library/playlist_actions.h"
#include "text/text.h"
#include "ui/keys.h"
#include "ui/palette.h"
#include "ui/panels.h"
#include "library/remote.h"
#include "ui/widgets.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>

namespace veld {
namespace {

constexpr float selector_width = 220.0f;
constexpr float rename_field_width = 120.0f;
constexpr float guide_url_field_width = 380.0f;
constexpr float guide_url_label_size = 12.0f;
constexpr float guide_correction_width = 150.0f;
constexpr float guide_url_field_min_width = 160.0f;

constexpr const char* remove_label = "🗑 Remover";
constexpr const char* rename_save_label = "💾###rename_save";
constexpr const char* rename_cancel_label = "✕###rename_cancel";

// Nothing stands before the ###, so the window has an ID but no visible title.
constexpr const char* confirmation_title = "###remove_confirmation";
constexpr const char* confirmation_backdrop_id = "##remove_confirmation_backdrop";
constexpr std::string_view confirmation_question = "Remover a lista '{}'?";
// ImGui draws only what precedes the ###; the part after it is the ID, which sets this button
// apart from the bar's own remove button with the same visible text.
constexpr const char* confirm_label = "🗑 Remover###remove_confirm";
constexpr const char* cancel_label = "Cancelar";
// Longer questions (long list names) wrap.
constexpr float question_max_width = 420.0f;
constexpr float question_gap = 12.0f;

// A button of the bar, on the row of the items before it when it fits.
bool bar_button(const char* label) {
  // The width is measured before the button is drawn, because the choice of row has to be made
  // first; the same label must go to both calls.
  ui::same_line_if_fits(ui::button_width(label));
  return ui::button(label);
}

void playlist_selector(LibraryState& state, LibraryRequests& requests) {
  // The selected index can be present and yet name no entry, so it is range-checked before it is
  // used as a subscript here and in the loop below.
  const bool selected = has_valid_selection(state);
  const std::string preview = selected ? state.playlists[*state.selected_playlist].name : std::string("Nenhuma");
  ImGui::SetNextItemWidth(selector_width);
  constexpr const char* combo_label = "###playlist_combo";
  // The ID is taken before BeginCombo: an open combo makes its popup the current window, and GetID
  // would then work in that window's ID stack.
  const ImGuiID combo_id = ImGui::GetID(combo_label);
  const std::string preview_shown(ui::display_text(preview));
  const bool open = ImGui::BeginCombo(combo_label, preview_shown.c_str());
  ui::announce_label(combo_id, combo_label);  // the combo box of 1.86 reports none
  // ImGui wants EndCombo only after a BeginCombo that returned true, so a closed combo leaves
  // here.
  if (!open) return;
  for (std::size_t i = 0; i < state.playlists.size(); ++i) {
    // All items end in the same ###playlist_item, which replaces the name in the ID. The pushed
    // index is what keeps them apart, also when two playlists share a name.
    ImGui::PushID(static_cast<int>(i));
    const bool is_selected = selected && *state.selected_playlist == i;
    const std::string label = std::string(ui::display_text(state.playlists[i].name)) + "###playlist_item";
    // The click is only noted in the requests. The selection does not change inside this loop, so
    // the index tested for the other items stays the same.
    if (ui::settled_click(ImGui::Selectable(label.c_str(), is_selected))) requests.pick = i;
    if (is_selected) ImGui::SetItemDefaultFocus();
    ImGui::PopID();
  }
  ImGui::EndCombo();
}

}  // namespace

// Cancelling a job, opening the dialog and renaming act on the state at once. Picking, refreshing
// and removing are only marked in the requests for the caller to carry out.
void show_playlist_bar(LibraryState& state, platform::Platform& platform, GuideState& guide,
                       LibraryRequests& requests) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("📺 Lista:");
  ImGui::SameLine();
  playlist_selector(state, requests);

  // Presence of a selection, not its range, decides what is shown; the
  // actions themselves check the index.
  const bool selected = state.selected_playlist.has_value();
  if (selected && bar_button("🔄 Atualizar Lista")) requests.refresh_selected = true;
  // This depends on the job alone, so a running job can be cancelled with no playlist selected.
  if (state.add_form.playlist_job_busy && bar_button("✖ Cancelar###cancel_refresh")) cancel_playlist_job(state);
  if (bar_button("➕ Adicionar Lista")) open_add_dialog(state);

  if (selected && state.rename_active) {
    // The field and its two buttons stay together on one row.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // The whole group is measured, not just the field: with a spacing of 8 and buttons of 30 it
    // needs 120 + 8 + 30 + 8 + 30 = 196, and moves to a new row together when that is not free.
    ui::same_line_if_fits(rename_field_width + spacing + ui::button_width(rename_save_label) + spacing +
                          ui::button_width(rename_cancel_label));
    ImGui::SetNextItemWidth(rename_field_width);
    ImGui::InputText("##rename_buffer", &state.rename_buffer);
    ImGui::SameLine();
    if (ui::button(rename_save_label)) commit_rename(state, platform);
    ImGui::SameLine();
    if (ui::button(rename_cancel_label)) cancel_rename(state);
  } else if (selected && bar_button("✏ Renomear")) {
    begin_rename(state);
  }
  // Nothing is removed yet: the index is remembered, and show_remove_confirmation asks about it
  // while it is still the selected one.
  if (selected && bar_button(remove_label)) state.remove_confirmation = state.selected_playlist;

  // Both texts share one ID after the ###, so the button stays the same item for ImGui when the
  // job starts or ends.
  const char* guide_label = guide.guide_job_busy ? "⟳ Carregando EPG...###guide_button" : "📅 Guia EPG###guide_button";
  if (bar_button(guide_label)) guide.guide_window_open = true;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Abrir Grade de Programação Completa (EPG)");
}

void show_remove_confirmation(LibraryState& state, LibraryRequests& requests) {
  if (!state.remove_confirmation) return;
  // The question names one entry: once another is selected it is void.
  const std::size_t index = *state.remove_confirmation;
  // An empty selection also compares unequal to the index, so losing the selection voids the
  // question too. The range check guards the name lookup below.
  if (state.selected_playlist != index || index >= state.playlists.size()) {
    state.remove_confirmation.reset();
    return;
  }

  bool confirmed = false;
  bool cancelled = false;
  bool keys_answer = false;
  if (ui::begin_modal_window(confirmation_title, confirmation_backdrop_id, ui::dialog_backdrop)) {
    keys_answer = !ImGui::IsWindowAppearing();  // a key pressed as it opens was meant for something else
    const std::string question = text::fill(confirmation_question, {state.playlists[index].name});
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float buttons = ui::button_width(confirm_label) + spacing + ui::button_width(cancel_label);
    // The text is capped at 420 but the window never gets narrower than its buttons. With buttons
    // of 200, a question of 900 gives 420 and wraps, and one of 150 gives 200.
    const float width =
        std::max(buttons, std::min(question_max_width, ImGui::CalcTextSize(question.c_str()).x));
    const float left = ImGui::GetCursorPosX();
    ui::centred_text(question, ImGui::GetColorU32(ImGuiCol_Text), {.width = width, .wrap_width = width});
    // ImGui adds one item spacing after the spacer, so that much is taken off its height: with a
    // spacing of 4 it is 8 high and the buttons start 12 below its top.
    ImGui::Dummy(ImVec2(0.0f, question_gap - ImGui::GetStyle().ItemSpacing.y));
    // Centres the pair under the question: a width of 420 and buttons of 200 put the first one 110
    // to the right of the left edge saved above.
    ImGui::SetCursorPosX(left + (width - buttons) * 0.5f);
    confirmed = ui::button(confirm_label);
    ImGui::SameLine();
    cancelled = ui::button(cancel_label);
  }
  ImGui::End();
  if (keys_answer) {
    // The false turns off key repeat, so a key held down counts once, in the frame it goes down.
    confirmed = confirmed || ImGui::IsKeyPressed(ui::keys::enter, false) || ImGui::IsKeyPressed(ui::keys::kp_enter, false);
    cancelled = cancelled || ImGui::IsKeyPressed(ui::keys::escape, false);
  }
  // If both answers arrive in one frame the removal is requested; either answer closes the
  // question.
  if (confirmed) requests.remove_selected = true;
  if (confirmed || cancelled) state.remove_confirmation.reset();
}

namespace {

// The selected playlist's correction, from −12 h to +12 h; disabled with no
// playlist selected.
void show_guide_correction_selector(const LibraryState& state, const GuideState& guide, LibraryRequests& requests) {
  const bool selected = state.selected_playlist && *state.selected_playlist < state.playlists.size();
  // Corrections are looked up by location, the entry's identity, so renaming a playlist does not
  // lose its correction.
  const int current =
      selected ? correction_for(guide.guide_corrections, state.playlists[*state.selected_playlist].location) : 0;
  ImGui::BeginDisabled(!selected);
  const std::string preview = text::fill("⏱ Ajuste: {}", {correction_label(current)});
  ImGui::SetNextItemWidth(guide_correction_width);
  constexpr const char* combo_label = "###epg_correction";
  const ImGuiID combo_id = ImGui::GetID(combo_label);
  const bool open = ImGui::BeginCombo(combo_label, preview.c_str(), ImGuiComboFlags_HeightLarge);
  ui::announce_label(combo_id, preview + combo_label);
  if (open) {
    for (int minutes = -max_correction_minutes; minutes <= max_correction_minutes;
         minutes += correction_step_minutes) {
      const bool chosen = minutes == current;
      const std::string item = correction_label(minutes) + "##epg_correction_" + std::to_string(minutes);
      // Choosing the value already in force makes no request.
      if (ImGui::Selectable(item.c_str(), chosen) && !chosen) requests.guide_correction = minutes;
      if (chosen) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();
}

}  // namespace

void show_guide_url_row(LibraryState& state, const GuideState& guide, LibraryRequests& requests) {
  ImGui::PushFont(ui::font_for_size(guide_url_label_size));
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("URL do EPG (XMLTV):");
  // The small font covers the label alone; it is popped before the button is measured, so that the
  // measurement uses the font the button is drawn with.
  ImGui::PopFont();
  ImGui::SameLine();
  const char* label = guide.guide_job_busy ? "⟳ Carregando...###epg_update" : "🔄 Atualizar EPG###epg_update";
  // The field gives up width so the button and the correction fit the row.
  const ImGuiStyle& style = ImGui::GetStyle();
  // The true leaves the part from the ## on out of the measurement, since it is not drawn.
  const float button_width = ImGui::CalcTextSize(label, nullptr, true).x + 2 * style.FramePadding.x;
  const float room = ImGui::GetContentRegionAvail().x - button_width - guide_correction_width -
                     2 * style.ItemSpacing.x;
  // With 800 available, a button of 120 and a spacing of 8, room is 800 - 120 - 150 - 16 = 514 and
  // the field takes its full 380. With 500 it gets 214, and with 400 it stays at 160 and the row
  // runs past the edge.
  ImGui::SetNextItemWidth(std::clamp(room, guide_url_field_min_width, guide_url_field_width));
  ImGui::InputText("##epg_url_buffer", &state.epg_url_buffer);
  ImGui::SameLine();
  if (ui::button(label)) requests.update_guide = true;
  ImGui::SameLine();
  show_guide_correction_selector(state, guide, requests);
}

}  // namespace veld
