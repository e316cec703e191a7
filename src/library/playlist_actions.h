// What the add-playlist dialog and the playlist bar do when clicked, apart
// from drawing: each runs on the UI thread inside the frame of the click.
#pragma once

#include <cstddef>
#include <string_view>

namespace veld {

struct AppState;

inline constexpr std::string_view no_file_chosen_message = "Por favor, selecione um arquivo do computador.";
inline constexpr std::string_view web_scheme_message = "A URL deve iniciar com http:// ou https://";
inline constexpr std::string_view xtream_scheme_message = "A URL deve começar com http:// ou https://";
inline constexpr std::string_view unstorable_path_message =
    "O caminho do arquivo não pode conter \"|\" nem quebras de linha.";
inline constexpr std::string_view default_web_name = "Lista Web";
inline constexpr std::string_view default_xtream_name = "Xtream VIP";
inline constexpr std::string_view default_file_name = "Lista";

// "📂 Escolher Arquivo do Disco...": the native dialog (blocks the frame);
// a picked file fills an empty name with its stem.
void choose_local_file(AppState& state);
// "💾 Adicionar Lista Local".
void add_local_playlist(AppState& state);
// "💾 Validar e Salvar URL".
void add_web_playlist(AppState& state);
// "⚡ Conectar e Salvar".
void add_xtream_playlist(AppState& state);
// "Fechar" and Escape: the dialog closes; a running job keeps going.
void close_add_dialog(AppState& state);

// "➕ Adicionar Lista".
void open_add_dialog(AppState& state);
// "✏ Renomear", "💾" and "✕" of the rename editor.
void begin_rename(AppState& state);
void commit_rename(AppState& state);
void cancel_rename(AppState& state);
// "🗑 Remover" on the selected entry.
void remove_selected_playlist(AppState& state);
// "🔄 Atualizar Lista" on the selected entry.
void refresh_selected_playlist(AppState& state);
// "🔄 Atualizar EPG" of the guide URL row.
void update_guide_from_row(AppState& state);

// The selected index when it names an entry.
bool has_valid_selection(const AppState& state);

}  // namespace veld
