// What the add-playlist dialog and the playlist bar do when clicked, apart
// from drawing, as far as the library's own state goes: each runs on the UI
// thread inside the frame of the click. Opening the catalog of a chosen
// entry and the guide downloads are the application's.
#pragma once

#include "library/library_state.h"
#include "platform/platform.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veld {

inline constexpr std::string_view no_file_chosen_message = "Por favor, selecione um arquivo do computador.";
inline constexpr std::string_view web_scheme_message = "A URL deve iniciar com http:// ou https://";
inline constexpr std::string_view xtream_scheme_message = "A URL deve começar com http:// ou https://";
inline constexpr std::string_view unstorable_path_message =
    "O caminho do arquivo não pode conter \"|\" nem quebras de linha.";
inline constexpr std::string_view default_web_name = "Lista Web";
inline constexpr std::string_view default_xtream_name = "Xtream VIP";
inline constexpr std::string_view default_file_name = "Lista";

// "📂 Escolher Arquivo do Disco...": the native dialog, shown by a job so the
// window keeps drawing; nothing while it is open already.
void choose_local_file(LibraryState& library, platform::Platform& platform);
// The file dialog's answer, taken from its job by the frame: a picked file
// becomes the form's file and fills an empty name with its stem; a cancel
// changes nothing.
void apply_chosen_file(LibraryState& library, FileDialogJobResult&& result);

// A local file the dialog is ready to register.
struct LocalPlaylistChoice {
  std::string name;
  std::filesystem::path file;
};
// "💾 Adicionar Lista Local": takes the chosen file out of the form when it
// can be registered (the name: the typed one, else the file's stem), else
// leaves the message in the form.
std::optional<LocalPlaylistChoice> take_local_playlist(LibraryState& library);
// "💾 Validar e Salvar URL".
void add_web_playlist(LibraryState& library, platform::Platform& platform);
// "⚡ Conectar e Salvar".
void add_xtream_playlist(LibraryState& library, platform::Platform& platform);
// "Fechar" and Escape: the dialog closes; a running job keeps going.
void close_add_dialog(LibraryState& library);

// "➕ Adicionar Lista".
void open_add_dialog(LibraryState& library);
// "✏ Renomear", "💾" and "✕" of the rename editor.
void begin_rename(LibraryState& library);
void commit_rename(LibraryState& library, platform::Platform& platform);
void cancel_rename(LibraryState& library);
// "🔄 Atualizar EPG" of the guide URL row: the trimmed address of the row,
// now the selected entry's guide URL too; absent for an empty row.
std::optional<std::string> take_guide_row_url(LibraryState& library, platform::Platform& platform);

// The selected index when it names an entry.
bool has_valid_selection(const LibraryState& library);

}  // namespace veld
