// The add-playlist form: an M3U file or web address, or an Xtream Codes
// account. The frame opens the window; this fills it.
#include "library/library_state.h"
#include "library/library_views.h"
#include "library/playlist_actions.h"
#include "library/remote.h"
#include "library/view_helpers.h"
#include "text/text.h"
#include "platform/utf8_path.h"
#include "ui/palette.h"
#include "ui/widgets.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <cfloat>

namespace veld {
namespace {

using library_view::add_space;

constexpr float error_text_size = 13.0f;
// This and the padding below replace only the vertical half of their style values;
// show_add_playlist_form passes the current horizontal half through, so gaps between columns stay
// as they were.
constexpr float form_row_spacing = 3.0f;
constexpr float form_frame_padding = 2.0f;

void full_width_field(const char* id, const char* hint, std::string& value) {
  // A negative width is measured back from the right edge, so the smallest negative float
  // stretches the field to that edge. Zero would mean ImGui's default width instead.
  ImGui::SetNextItemWidth(-FLT_MIN);
  ImGui::InputTextWithHint(id, hint, &value);
}

// A selectable as wide as its text, drawn selected when it is the current value.
void mode_toggle(const char* label, int value, int& current) {
  // The true leaves out of the measurement whatever follows "##" in the label. Without an explicit
  // width a selectable takes the rest of the row, leaving no room for the second toggle beside it.
  const ImVec2 size(ImGui::CalcTextSize(label, nullptr, true).x, 0.0f);
  if (ui::settled_click(ImGui::Selectable(label, current == value, 0, size))) current = value;
}

// The spinner with its label, and the button that ends the download.
void busy_row(const char* label, LibraryState& state) {
  ui::busy_text(label, "###busy_row");
  ImGui::SameLine();
  if (ui::button("✖ Cancelar###cancel_add")) cancel_playlist_job(state);
}

// A name that is not valid UTF-8 gives an empty string, because ImGui draws UTF-8 only. The row
// then shows no name, although the file is still chosen.
std::string shown_file_name(const std::filesystem::path& file) {
  std::string name = platform::utf8_of(file.filename());
  return text::is_valid_utf8(name) ? name : std::string();
}

// The two sources act at different times: the local one only raises requests.add_local, which the
// frame applies after drawing, while the web one calls add_web_playlist during the draw.
void m3u_body(LibraryState& state, platform::Platform& platform, LibraryRequests& requests) {
  AddPlaylistForm& form = state.add_form;
  ImGui::TextUnformatted("Origem da lista M3U:");
  ImGui::RadioButton("📁 Arquivo Local (.m3u, .m3u8)", &form.add_m3u_source, 0);
  ImGui::SameLine();
  ImGui::RadioButton("🌐 Apenas a URL Web", &form.add_m3u_source, 1);

  add_space(8);
  ImGui::TextUnformatted("Nome de Exibição da Lista:");
  // xtream_body edits the same add_name, so a name typed in one mode is still there after
  // switching to the other.
  full_width_field("##add_name", "Ex: Minha Lista M3U", form.add_name);
  add_space(6);

  if (form.add_m3u_source == 0) {
    ImGui::TextUnformatted("Arquivo no Computador:");
    // The flag stays set from the click until apply_chosen_file runs, and the disabled button
    // keeps a second dialog from being asked for. Both labels end in "###choose_file", which makes
    // the widget's ID the same whichever text is shown.
    if (form.file_dialog_busy) {
      ImGui::BeginDisabled();
      ImGui::Button("📁 Selecionando arquivo…###choose_file");
      ImGui::EndDisabled();
    } else if (ui::button("📂 Escolher Arquivo do Disco...###choose_file")) {
      choose_local_file(state, platform);
    }
    if (form.add_local_file) {
      ImGui::SameLine();
      const std::string name = shown_file_name(*form.add_local_file);
      ImGui::PushStyleColor(ImGuiCol_Text, ui::highlight_blue);
      ImGui::TextUnformatted(name.c_str());
      ImGui::PopStyleColor();
    }
    add_space(12);
    if (ui::button("💾 Adicionar Lista Local")) requests.add_local = true;
    return;
  }

  ImGui::TextUnformatted("URL da Playlist M3U / M3U8:");
  full_width_field("##add_web_url", "https://listas.exemplo.com.br/lista.m3u8", form.add_web_url);
  add_space(12);
  // While a download runs the save button gives way to the spinner and its cancel button, so no
  // second one can be started from here.
  if (form.playlist_job_busy)
    busy_row("Validando URL e baixando playlist...", state);
  else if (ui::button("💾 Validar e Salvar URL"))
    add_web_playlist(state, platform);
}

void xtream_body(LibraryState& state, platform::Platform& platform) {
  AddPlaylistForm& form = state.add_form;
  ImGui::TextUnformatted("Nome de Exibição:");
  full_width_field("##add_name", "Ex: Servidor VIP", form.add_name);
  add_space(6);
  ImGui::Checkbox("Tenho a URL completa do Xtream", &form.add_xtream_has_full_url);
  add_space(6);

  // The full address and the host, user and password live in separate strings, so ticking the box
  // back and forth loses nothing. add_xtream_playlist reads only the set this flag selects.
  if (form.add_xtream_has_full_url) {
    ImGui::TextUnformatted("URL Completa do Xtream:");
    full_width_field("##add_xtream_url", "http://painel.exemplo.tv:8080/get.php?username=...&password=...",
                     form.add_xtream_url);
  } else {
    ImGui::TextUnformatted("Servidor / Host (URL com porta):");
    full_width_field("##add_xtream_host", "Ex: http://painel.exemplo.tv:8080", form.add_xtream_host);
    add_space(4);
    // Both labels sit on a frame-high line, so the second column, which
    // starts on the first one's last line, lines up with it.
    ImGui::BeginGroup();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Usuário:");
    ImGui::SetNextItemWidth(200);
    ImGui::InputText("##add_xtream_user", &form.add_xtream_user);
    ImGui::EndGroup();
    ImGui::SameLine();
    ImGui::BeginGroup();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Senha:");
    ImGui::SetNextItemWidth(200);
    // The flag masks the characters on screen only; the string holds the password as typed, ready
    // for build_xtream_url.
    ImGui::InputText("##add_xtream_password", &form.add_xtream_password, ImGuiInputTextFlags_Password);
    ImGui::EndGroup();
  }

  add_space(12);
  // This is the flag m3u_body tests too: a job started in either mode shows as busy in both.
  if (form.playlist_job_busy)
    busy_row("Validando conexão com servidor Xtream...", state);
  else if (ui::button("⚡ Conectar e Salvar"))
    add_xtream_playlist(state, platform);
}

}  // namespace

void show_add_playlist_form(LibraryState& state, platform::Platform& platform, LibraryRequests& requests) {
  AddPlaylistForm& form = state.add_form;
  // Tighter rows than the rest of the program, so the busiest mode still
  // fits the dialog's fixed height.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, form_row_spacing));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, form_frame_padding));
  // The toggles come before the body, so a click on one already draws the other mode's fields in
  // the same frame.
  mode_toggle("📺 Playlist M3U / M3U8", 0, form.add_mode);
  ImGui::SameLine();
  mode_toggle("⚡ Xtream Codes", 1, form.add_mode);
  ImGui::Separator();
  add_space(8);

  if (form.add_mode == 0)
    m3u_body(state, platform, requests);
  else
    xtream_body(state, platform);

  // Drawn after the body, so an error set by a click in this frame, such as an address without a
  // scheme, shows at once.
  if (form.add_error) {
    add_space(8);
    ui::text_item("❌ " + *form.add_error, ui::error_red, {.size = error_text_size, .wrap_pos = 0.0f});
  }

  add_space(14);
  ImGui::Separator();
  if (ui::button("Fechar")) close_add_dialog(state);
  // Takes off both style variables pushed at the top. A return added before this point would leave
  // them on ImGui's stack for whatever is drawn next.
  ImGui::PopStyleVar(2);
}

}  // namespace veld
