// The playlist bar of the top panel, and the guide URL row of the guide window.
#include "library/library_views.h"

#include "library/library_state.h"
#include "library/playlist_actions.h"
#include "library/remote.h"
#include "ui/widgets.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <string>

namespace veld {
namespace {

constexpr float selector_width = 220.0f;
constexpr float rename_field_width = 120.0f;
constexpr float guide_url_field_width = 380.0f;
constexpr float guide_url_label_size = 12.0f;

void playlist_selector(LibraryState& state, LibraryRequests& requests) {
  const bool selected = has_valid_selection(state);
  const std::string preview = selected ? state.playlists[*state.selected_playlist].name : std::string("Nenhuma");
  ImGui::SetNextItemWidth(selector_width);
  constexpr const char* combo_label = "###playlist_combo";
  const ImGuiID combo_id = ImGui::GetID(combo_label);
  const bool open = ImGui::BeginCombo(combo_label, preview.c_str());
  ui::announce_label(combo_id, combo_label);  // the combo box of 1.86 reports none
  if (!open) return;
  for (std::size_t i = 0; i < state.playlists.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    const bool is_selected = selected && *state.selected_playlist == i;
    const std::string label = state.playlists[i].name + "###playlist_item";
    if (ImGui::Selectable(label.c_str(), is_selected)) requests.pick = i;
    if (is_selected) ImGui::SetItemDefaultFocus();
    ImGui::PopID();
  }
  ImGui::EndCombo();
}

}  // namespace

void show_playlist_bar(LibraryState& state, platform::Platform& platform, GuideState& guide,
                       LibraryRequests& requests) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("📺 Lista:");
  ImGui::SameLine();
  playlist_selector(state, requests);

  // Presence of a selection, not its range, decides what is shown; the
  // actions themselves check the index.
  const bool selected = state.selected_playlist.has_value();
  if (selected) {
    ImGui::SameLine();
    if (ImGui::Button("🔄 Atualizar Lista")) requests.refresh_selected = true;
  }
  if (state.add_form.playlist_job_busy) {
    ImGui::SameLine();
    if (ImGui::Button("✖ Cancelar###cancel_refresh")) cancel_playlist_job(state);
  }
  ImGui::SameLine();
  if (ImGui::Button("➕ Adicionar Lista")) open_add_dialog(state);

  if (selected && state.rename_active) {
    ImGui::SameLine();
    ImGui::SetNextItemWidth(rename_field_width);
    ImGui::InputText("##rename_buffer", &state.rename_buffer);
    ImGui::SameLine();
    if (ImGui::Button("💾###rename_save")) commit_rename(state, platform);
    ImGui::SameLine();
    if (ImGui::Button("✕###rename_cancel")) cancel_rename(state);
  } else if (selected) {
    ImGui::SameLine();
    if (ImGui::Button("✏ Renomear")) begin_rename(state);
  }
  if (selected) {
    ImGui::SameLine();
    if (ImGui::Button("🗑 Remover")) requests.remove_selected = true;
  }

  ImGui::SameLine();
  const char* guide_label = guide.guide_job_busy ? "⟳ Carregando EPG...###guide_button" : "📅 Guia EPG###guide_button";
  if (ImGui::Button(guide_label)) guide.guide_window_open = true;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Abrir Grade de Programação Completa (EPG)");
}

void show_guide_url_row(LibraryState& state, const GuideState& guide, LibraryRequests& requests) {
  ImGui::PushFont(ui::font_for_size(guide_url_label_size));
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("URL do EPG (XMLTV):");
  ImGui::PopFont();
  ImGui::SameLine();
  ImGui::SetNextItemWidth(guide_url_field_width);
  ImGui::InputText("##epg_url_buffer", &state.epg_url_buffer);
  ImGui::SameLine();
  const char* label = guide.guide_job_busy ? "⟳ Carregando...###epg_update" : "🔄 Atualizar EPG###epg_update";
  if (ImGui::Button(label)) requests.update_guide = true;
}

}  // namespace veld
