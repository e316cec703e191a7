// The library's views: the playlist bar of the top panel, the remove
// confirmation, the add-playlist form and the guide URL row of the guide
// window.
#pragma once

#include "guide/guide_state.h"
#include "platform/platform.h"

#include <cstddef>
#include <optional>
#include <string>

namespace veld {

struct LibraryState;

// What a click in the library's views asks of the rest of the program,
// applied by the frame after the view is drawn. Clicks that change only the
// library (the dialog's fields and buttons, the rename editor, web and Xtream
// downloads) act at once.
struct LibraryRequests {
  std::optional<std::size_t> pick;  // an entry chosen in the selector
  bool refresh_selected = false;    // "🔄 Atualizar Lista"
  bool remove_selected = false;     // "🗑 Remover" of the remove confirmation
  bool add_local = false;           // "💾 Adicionar Lista Local"
  bool update_guide = false;        // "🔄 Atualizar EPG"
  std::optional<int> guide_correction;  // minutes chosen in "⏱ Ajuste: {}"
};

// The guide button opens the guide window; "🗑 Remover" opens the remove
// confirmation. Items that do not fit the row go on to a new one.
void show_playlist_bar(LibraryState& state, platform::Platform& platform, GuideState& guide,
                       LibraryRequests& requests);
// While it is open: the question about the selected entry, over every other
// window, taking the clicks meant for them. Its "🗑 Remover" or Enter asks
// for the removal, "Cancelar" or Esc closes it; a change of selection closes
// it too. Draw it after every other window.
void show_remove_confirmation(LibraryState& state, LibraryRequests& requests);
void show_add_playlist_form(LibraryState& state, platform::Platform& platform, LibraryRequests& requests);
void show_guide_url_row(LibraryState& state, const GuideState& guide, LibraryRequests& requests);

}  // namespace veld
