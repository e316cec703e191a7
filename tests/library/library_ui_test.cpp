// The add-playlist dialog and the playlist bar through the headless driver:
// validation messages, busy rows, closing during a download, the selector,
// rename, remove and its confirmation, clicks on buttons that have just
// moved under the pointer, the guide button and the bar's rows in a narrow
// window.
#include "child_processes.h"
#include "curl_support.h"
#include "app/actions.h"
#include "app/frame.h"
#include "library/registry.h"
#include "library/remote.h"
#include "loopback_server.h"
#include "ui_driver.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <thread>

namespace veld {
namespace {

namespace fs = std::filesystem;
using testing::UiDriver;
namespace keys = ui::keys;

void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A driver whose registry holds `registry` before start-up.
std::unique_ptr<UiDriver> driver_with(std::string_view registry) {
  auto d = std::make_unique<UiDriver>();
  if (!registry.empty()) write_file(d->fakes().registry_file(), registry);
  d->frame();
  return d;
}

TEST(PlaylistBar, AnEmptyRegistryShowsOnlyTheSelectorAddAndGuide) {
  auto d = driver_with("");
  EXPECT_TRUE(d->find("###playlist_combo"));
  EXPECT_TRUE(d->find("➕ Adicionar Lista"));
  EXPECT_TRUE(d->find("📅 Guia EPG"));
  for (const char* absent : {"🔄 Atualizar Lista", "✏ Renomear", "🗑 Remover", "##rename_buffer"})
    EXPECT_FALSE(d->find(absent)) << absent;
  d->click("###playlist_combo");
  d->frame();
  EXPECT_FALSE(d->find("###playlist_item"));
}

TEST(PlaylistBar, ThePickInTheSelectorIsApplied) {
  const std::string real = std::string(VELD_REAL_FIXTURES_DIR) + "/m3u/";
  auto d = driver_with("Um|" + real + "iptvorg_pt.m3u||\nDois|" + real + "iptvorg_jp.m3u||\n");
  EXPECT_EQ(d->state().selected_playlist, std::optional<std::size_t>(0));
  for (const char* present : {"🔄 Atualizar Lista", "➕ Adicionar Lista", "✏ Renomear", "🗑 Remover", "📅 Guia EPG"})
    EXPECT_TRUE(d->find(present)) << present;
  d->click("###playlist_combo");
  d->frame();
  ASSERT_TRUE(d->find("Dois"));
  d->click("Dois");
  EXPECT_EQ(d->state().selected_playlist, std::optional<std::size_t>(1));
  EXPECT_TRUE(d->state().status_message.ends_with("(iptvorg_jp.m3u)")) << d->state().status_message;

  // Picking the entry already selected loads it again.
  d->state().status_message = "outro texto";
  d->frame();
  d->click("###playlist_combo");
  d->frame();
  d->click("Dois");
  EXPECT_TRUE(d->state().status_message.starts_with("Carregados ")) << d->state().status_message;
}

TEST(PlaylistBar, RenameEditor) {
  auto d = driver_with("Lista|/m/l.m3u||\n");
  AppState& state = d->state();
  d->click("✏ Renomear");
  d->frame();
  EXPECT_TRUE(state.rename_active);
  EXPECT_EQ(state.rename_buffer, "Lista");
  EXPECT_FALSE(d->find("✏ Renomear"));
  d->click("##rename_buffer");
  d->type(" Nova");
  d->click("###rename_save");
  d->frame();
  EXPECT_FALSE(state.rename_active);
  EXPECT_EQ(state.playlists[0].name, "Lista Nova");
  EXPECT_EQ(testing::read_bytes(d->fakes().registry_file()), "Lista Nova|/m/l.m3u||\n");

  // White space only keeps the name; "✕" keeps the typed text.
  d->click("✏ Renomear");
  d->frame();
  state.rename_buffer = " \t ";
  d->click("###rename_save");
  d->frame();
  EXPECT_FALSE(state.rename_active);
  EXPECT_EQ(state.playlists[0].name, "Lista Nova");
  d->click("✏ Renomear");
  d->frame();
  state.rename_buffer = "Outra";
  d->click("###rename_cancel");
  EXPECT_FALSE(state.rename_active);
  EXPECT_EQ(state.rename_buffer, "Outra");
  EXPECT_EQ(state.playlists[0].name, "Lista Nova");
}

const char* const confirm_remove = "###remove_confirm";

TEST(PlaylistBar, RemovingTheOnlyPlaylist) {
  auto d = driver_with("Única|/m/u.m3u||\n");
  d->click("🗑 Remover");
  d->frame();
  d->click(confirm_remove);
  d->frame();
  EXPECT_TRUE(d->state().playlists.empty());
  EXPECT_EQ(d->state().status_message, "Nenhuma lista configurada.");
  EXPECT_FALSE(d->find("🗑 Remover"));
  EXPECT_FALSE(d->find("🔄 Atualizar Lista"));
}

TEST(PlaylistBar, RemovingAsksFirst) {
  const std::string registry = "Um|/m/um.m3u||\nDois|/m/dois.m3u||\n";
  const struct {
    const char* answer;
    bool removes;
  } cases[] = {{confirm_remove, true}, {"Cancelar", false}, {"Esc", false}, {"Enter", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    auto d = driver_with(registry);
    AppState& state = d->state();
    state.items.push_back(CatalogItem{"Canal", "Geral", "Geral", "http://127.0.0.1:9/0", {}, {}, ContentKind::Live});
    state.visible_items = {0};
    state.highlighted_item = 0;
    state.search_text = "can";
    d->click("🗑 Remover");
    d->frame();
    EXPECT_TRUE(d->find("Remover a lista 'Um'?"));
    EXPECT_EQ(state.playlists.size(), 2u) << "nothing is removed before the answer";
    // The windows under the question take no clicks.
    d->click("➕ Adicionar Lista");
    EXPECT_FALSE(state.add_form.add_window_open);

    const std::string_view answer = c.answer;
    if (answer == "Esc")
      d->press(keys::escape);
    else if (answer == "Enter")
      d->press(keys::enter);
    else
      d->click(answer);
    d->frame();
    EXPECT_FALSE(d->find(confirm_remove)) << "answered, the question is gone";
    ASSERT_EQ(state.playlists.size(), c.removes ? 1u : 2u);
    EXPECT_EQ(state.playlists[0].name, c.removes ? "Dois" : "Um");
    // Its keys are its own: Enter plays nothing, Esc keeps the search.
    EXPECT_TRUE(d->fakes().processes.spawned.empty());
    EXPECT_EQ(state.search_text, "can");
  }

  // A question about an entry that is no longer the selected one is dropped.
  auto d = driver_with(registry);
  d->click("🗑 Remover");
  d->frame();
  d->state().selected_playlist = 1;
  d->frame();
  EXPECT_FALSE(d->find(confirm_remove));
  d->press(keys::enter);
  EXPECT_EQ(d->state().playlists.size(), 2u);
}

// The rename editor's "💾" sits where "🗑 Remover" comes once the editor
// closes: the second click of a double click on "💾" is pressed before the
// shifted row is drawn and acts on nothing. A click once the row is drawn
// reaches "🗑 Remover", which only asks.
TEST(PlaylistBar, ADoubleClickOnSaveRemovesNothing) {
  for (const bool pause : {false, true}) {
    SCOPED_TRACE(pause ? "second click after the row is drawn" : "double click");
    auto d = driver_with("Um|/m/um.m3u||\nDois|/m/dois.m3u||\n");
    AppState& state = d->state();
    d->click("✏ Renomear");
    d->frame();
    const ImVec2 save = d->get("###rename_save").rect.GetCenter();
    if (pause) {
      d->click_at(save);
      d->click_at(save);
    } else {
      d->double_click("###rename_save");
    }
    d->frame();
    EXPECT_FALSE(state.rename_active);
    ASSERT_TRUE(d->get("🗑 Remover").rect.Contains(save)) << "the row moved under the pointer";
    EXPECT_EQ(state.playlists.size(), 2u);
    EXPECT_EQ(state.remove_confirmation.has_value(), pause);
    EXPECT_EQ(d->find(confirm_remove) != nullptr, pause);
  }
}

// A press counts for a button only when the button was drawn where it is
// before the press: not one that appears under a held button, nor one that
// appears in the frame that sees the press.
TEST(PlaylistBar, AButtonActsOnlyOnPressesMadeWhereItWasAlreadyDrawn) {
  enum class Press { HeldBeforeItAppears, SeenInTheFrameItAppears, AfterItAppeared };
  const struct {
    Press press;
    bool acts;
  } cases[] = {{Press::HeldBeforeItAppears, false}, {Press::SeenInTheFrameItAppears, false},
               {Press::AfterItAppeared, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.press));
    auto d = driver_with("Um|/m/um.m3u||\n");
    AppState& state = d->state();
    const ImVec2 remove = d->get("🗑 Remover").rect.GetCenter();
    // Without a selection the bar is shorter and nothing is drawn there.
    state.selected_playlist.reset();
    d->move_mouse(remove);
    ASSERT_FALSE(d->find("🗑 Remover"));
    ImGuiIO& io = ImGui::GetIO();
    switch (c.press) {
      case Press::HeldBeforeItAppears:
        io.MouseDown[0] = true;
        d->frame();
        state.selected_playlist = 0;
        d->frame();
        break;
      case Press::SeenInTheFrameItAppears:
        state.selected_playlist = 0;
        io.MouseDown[0] = true;
        d->frame();
        break;
      case Press::AfterItAppeared:
        state.selected_playlist = 0;
        d->frame();
        io.MouseDown[0] = true;
        d->frame();
        break;
    }
    ASSERT_TRUE(d->get("🗑 Remover").rect.Contains(remove));
    io.MouseDown[0] = false;
    d->frame();
    EXPECT_EQ(state.remove_confirmation.has_value(), c.acts);
  }
}

// At the window's smallest size the bar's items go on to further rows, the
// panel grows to hold them, and every item stays inside the window.
TEST(PlaylistBar, ItemsThatDoNotFitWrapOntoAnotherRow) {
  const struct {
    ImVec2 display;
    bool rename_open;
    bool wraps;
  } cases[] = {{{720, 480}, false, true}, {{720, 480}, true, true}, {{1120, 680}, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.display.x << (c.rename_open ? " with the rename editor" : ""));
    auto d = std::make_unique<UiDriver>(c.display);
    write_file(d->fakes().registry_file(), "Minha Lista|/m/l.m3u||\n");
    d->state().rename_active = c.rename_open;
    d->frames(3);
    for (const char* present : {"###playlist_combo", "🔄 Atualizar Lista", "➕ Adicionar Lista", "🗑 Remover",
                                "📅 Guia EPG", "⛶ Tela Cheia", c.rename_open ? "###rename_cancel" : "✏ Renomear"})
      EXPECT_TRUE(d->find(present)) << present;

    const ImGuiWindow* panel = d->window(top_panel_id);
    ImRect inside = panel->InnerRect;
    inside.ClipWith(ImRect(ImVec2(0, 0), c.display));
    float first_row = FLT_MAX, last_row = 0.0f;
    for (const testing::SeenItem& item : d->items()) {
      if (item.window != top_panel_id) continue;
      EXPECT_TRUE(inside.Contains(item.rect)) << item.label << " at " << item.rect.Min.x << ", " << item.rect.Min.y
                                              << " – " << item.rect.Max.x << ", " << item.rect.Max.y;
      first_row = std::min(first_row, item.rect.Min.y);
      last_row = std::max(last_row, item.rect.Min.y);
    }
    EXPECT_EQ(last_row > first_row + ImGui::GetFrameHeight(), c.wraps);
    EXPECT_EQ(d->window(side_panel_id)->Pos.y, panel->Pos.y + panel->Size.y) << "the panels below move down";
  }
}

TEST(PlaylistBar, RefreshOfALocalFile) {
  auto d = driver_with("");
  const fs::path list = d->fakes().root.path() / "lista.m3u";
  write_file(list, "#EXTM3U\n");
  add_or_update_playlist(d->state(), "Minha", list, std::nullopt);
  d->frame();
  d->click("🔄 Atualizar Lista");
  EXPECT_EQ(d->state().status_message, "Lista 'Minha' recarregada do disco.");
  EXPECT_FALSE(d->state().add_form.playlist_job_busy);
  // A file that cannot be read any more keeps the loader's error in view.
  fs::remove(list);
  d->click("🔄 Atualizar Lista");
  EXPECT_TRUE(d->state().status_message.starts_with("Erro ao ler arquivo: "));
}

// What the registry could not read or open is said on the status line once,
// after the first frame, and "Atualizar" of an account that no longer opens
// says it again.
TEST(PlaylistBar, TheRegistrysUnreadableLinesAndUnopenedAddressesAreTold) {
  const std::string list = std::string(VELD_REAL_FIXTURES_DIR) + "/m3u/iptvorg_pt.m3u";
  const std::string lost = std::string(testing::FakeDataProtection::prefix) + "0";  // odd: does not open
  auto d = driver_with("Conta|" + list + "|" + lost + "|" + lost + "\nLista \xe9|/m/a.m3u||\n");
  const std::string unopened = "⚠ 2 endereço(s) protegido(s) não puderam ser abertos; adicione a lista novamente.";
  EXPECT_EQ(d->state().status_message,
            "⚠ 1 linha(s) do registro não puderam ser lidas e foram preservadas. " + unopened);
  d->state().status_message = "outra";
  d->frames(2);
  EXPECT_EQ(d->state().status_message, "outra");
  d->click("🔄 Atualizar Lista");
  EXPECT_EQ(d->state().status_message, unopened);
}

TEST(PlaylistBar, GuideButtonAndGuideUrlRow) {
  auto d = driver_with("Um|/m/um.m3u||\n");
  AppState& state = d->state();
  d->click("📅 Guia EPG");
  EXPECT_TRUE(state.guide_window_open);
  state.guide_window_open = false;
  state.guide_job_busy = true;
  d->frame();
  EXPECT_FALSE(d->find("📅 Guia EPG"));
  d->click("⟳ Carregando EPG...");
  EXPECT_TRUE(state.guide_window_open) << "the window opens while the guide loads too";
  state.guide_job_busy = false;

  // The row is drawn by the guide window; here it is drawn on its own.
  d->set_extra_ui([&state] {
    ImGui::SetNextWindowPos(ImVec2(0, 300));
    ImGui::SetNextWindowSize(ImVec2(900, 60));
    ImGui::Begin("guide_url_row_test", nullptr, ImGuiWindowFlags_NoDecoration);
    LibraryRequests requests;
    show_guide_url_row(state, state, requests);
    ImGui::End();
    apply_library_requests(state, requests);
  });
  state.guide_window_open = false;
  d->frame();
  d->click("🔄 Atualizar EPG");
  EXPECT_FALSE(state.playlists[0].epg_url) << "an empty field does nothing";
  state.epg_url_buffer = "  http://guia.exemplo.tv/epg.xml ";
  d->click("🔄 Atualizar EPG");
  EXPECT_EQ(state.playlists[0].epg_url, "http://guia.exemplo.tv/epg.xml");
  EXPECT_NE(testing::read_bytes(d->fakes().registry_file()).find("fake1:"), std::string::npos);

  // While a guide loads the button only shows it. (The download the click
  // started ends first: the scripted curl answers at once.)
  d->frames(2);
  state.guide_job_busy = true;
  state.epg_url_buffer = "http://outro.exemplo.tv/epg.xml";
  d->frame();
  d->click("⟳ Carregando...");
  EXPECT_EQ(state.playlists[0].epg_url, "http://guia.exemplo.tv/epg.xml");
}

// A save that cannot protect the URLs keeps what the file held for them and
// says so on the status line, over the message of the action that saved.
TEST(RegistryWarning, AFailedProtectionKeepsTheStoredUrlsAndSaysSo) {
  const std::string stored =
      std::get<std::string>(testing::FakeDataProtection().protect("http://x.exemplo/l.m3u"));
  auto d = driver_with("Web|/c/web.m3u|" + stored + "|\n");
  AppState& state = d->state();
  d->fakes().data_protection.failure = platform::ProtectionFailure::key_not_private;

  const fs::path file = d->fakes().root.path() / "Local.m3u";
  write_file(file, "#EXTM3U\n");
  d->fakes().file_dialog.answer = file;
  d->click("➕ Adicionar Lista");
  d->frame();
  d->click("📂 Escolher Arquivo do Disco...");
  d->frame();
  d->click("💾 Adicionar Lista Local");
  d->frame();
  ASSERT_EQ(state.playlists.size(), 2u);
  EXPECT_EQ(state.status_message,
            "⚠ Não foi possível proteger os endereços das listas: a chave veld.key é de outro usuário e não é "
            "privada");
  EXPECT_EQ(testing::read_bytes(d->fakes().registry_file()),
            "Web|/c/web.m3u|" + stored + "|\nLocal|" + file.string() + "||\n");
  EXPECT_EQ(state.playlists[0].source_url, "http://x.exemplo/l.m3u") << "memory keeps the URL";
}

class AddDialog : public ::testing::Test {
protected:
  std::unique_ptr<UiDriver> d = driver_with("");
  AppState& state = d->state();
  AddPlaylistForm& form = state.add_form;

  void open() {
    d->frame();  // the bar as it is now
    d->click("➕ Adicionar Lista");
    d->frame();
    ASSERT_TRUE(form.add_window_open);
  }
};

TEST_F(AddDialog, LocalFile) {
  form.add_error = "antigo";
  open();
  EXPECT_FALSE(form.add_error) << "opening clears the last message";
  d->click("💾 Adicionar Lista Local");
  EXPECT_EQ(form.add_error, "Por favor, selecione um arquivo do computador.");
  EXPECT_TRUE(form.add_window_open);

  const fs::path file = d->fakes().root.path() / "Canais BR.m3u8";
  write_file(file, "#EXTM3U\n");
  d->fakes().file_dialog.answer = file;
  d->click("📂 Escolher Arquivo do Disco...");
  d->frame();  // the answer comes through the dialog job's channel
  EXPECT_EQ(d->fakes().file_dialog.shown, 1);
  EXPECT_EQ(form.add_name, "Canais BR");
  EXPECT_EQ(form.add_local_file, file);
  d->click("💾 Adicionar Lista Local");
  EXPECT_FALSE(form.add_window_open);
  ASSERT_EQ(state.playlists.size(), 1u);
  EXPECT_EQ(state.playlists[0].name, "Canais BR");
  EXPECT_EQ(state.playlists[0].location, file.string());
  EXPECT_EQ(state.selected_playlist, std::optional<std::size_t>(0));

  // The chosen file was consumed; a typed name is not replaced by a stem.
  open();
  d->click("💾 Adicionar Lista Local");
  EXPECT_EQ(form.add_error, "Por favor, selecione um arquivo do computador.");
  form.add_name = "Meu nome";
  d->click("📂 Escolher Arquivo do Disco...");
  d->frame();
  EXPECT_EQ(form.add_name, "Meu nome");
  d->fakes().file_dialog.answer.reset();
  form.add_local_file.reset();
  d->click("📂 Escolher Arquivo do Disco...");
  d->frame();
  EXPECT_FALSE(form.add_local_file) << "a cancelled dialog changes nothing";

  // A Linux file name the registry line could not hold.
  const fs::path odd = d->fakes().root.path() / "a|b.m3u";
  write_file(odd, "#EXTM3U\n");
  d->fakes().file_dialog.answer = odd;
  d->click("📂 Escolher Arquivo do Disco...");
  d->frame();
  d->click("💾 Adicionar Lista Local");
  EXPECT_EQ(form.add_error, "O caminho do arquivo não pode conter \"|\" nem quebras de linha.");
  EXPECT_EQ(state.playlists.size(), 1u);
}

TEST_F(AddDialog, TheFileDialogIsAJobAndTheWindowKeepsDrawing) {
  open();
  auto& jobs = d->fakes().jobs;
  auto& dialog = d->fakes().file_dialog;
  jobs.hold = true;  // the user takes a while to answer
  const fs::path file = d->fakes().root.path() / "Esportes.m3u";
  dialog.answer = file;
  d->click("📂 Escolher Arquivo do Disco...");
  ASSERT_EQ(jobs.held.size(), 1u);

  // Open: the button says so and does nothing, and frames keep coming to
  // take the answer.
  d->frame();
  EXPECT_TRUE(form.file_dialog_busy);
  EXPECT_FALSE(d->find("📂 Escolher Arquivo do Disco..."));
  d->click("📁 Selecionando arquivo…");
  EXPECT_EQ(jobs.held.size(), 1u) << "a second click opens no second dialog";
  EXPECT_TRUE(d->shell().repaint_after && *d->shell().repaint_after <= std::chrono::milliseconds(100));

  jobs.run_held();
  EXPECT_FALSE(form.add_local_file) << "the answer waits in the channel for the next frame";
  d->frame();
  EXPECT_FALSE(form.file_dialog_busy);
  EXPECT_EQ(form.add_local_file, file);
  EXPECT_EQ(form.add_name, "Esportes");
  EXPECT_TRUE(d->find("📂 Escolher Arquivo do Disco..."));
  EXPECT_EQ(dialog.shown, 1);

  // Cancelled: the form stays as it was.
  form.add_name = "Meu nome";
  dialog.answer.reset();
  d->click("📂 Escolher Arquivo do Disco...");
  jobs.run_held();
  d->frame();
  EXPECT_FALSE(form.file_dialog_busy);
  EXPECT_EQ(form.add_local_file, file);
  EXPECT_EQ(form.add_name, "Meu nome");
  EXPECT_FALSE(form.add_error);

  // Closing the add dialog leaves the file dialog open; its answer still
  // lands in the form, which the dialog shows when opened again.
  const fs::path other = d->fakes().root.path() / "Filmes.m3u8";
  dialog.answer = other;
  d->click("📂 Escolher Arquivo do Disco...");
  d->click("Fechar");
  EXPECT_FALSE(form.add_window_open);
  open();
  EXPECT_TRUE(d->find("📁 Selecionando arquivo…"));
  jobs.run_held();
  d->frame();
  EXPECT_EQ(form.add_local_file, other);

  // A job that ends without an answer frees the button and says why.
  d->click("📂 Escolher Arquivo do Disco...");
  jobs.held.clear();
  d->frame();
  EXPECT_FALSE(form.file_dialog_busy);
  EXPECT_EQ(form.add_error, job_lost_message);
  EXPECT_EQ(form.add_local_file, other);
}

TEST_F(AddDialog, ValidationMessages) {
  struct Case {
    const char* name;
    std::function<void(AddPlaylistForm&)> fill;
    const char* submit;
    const char* message;
  } cases[] = {
      {"web URL with another scheme", [](auto& f) { f.add_m3u_source = 1, f.add_web_url = " ftp://x.exemplo/l.m3u"; },
       "💾 Validar e Salvar URL", "A URL deve iniciar com http:// ou https://"},
      {"empty web URL", [](auto& f) { f.add_m3u_source = 1, f.add_web_url = "   "; }, "💾 Validar e Salvar URL",
       "A URL deve iniciar com http:// ou https://"},
      {"host without scheme comes first",
       [](auto& f) { f.add_mode = 1, f.add_xtream_host = "painel.exemplo.tv:8080", f.add_xtream_user = ""; },
       "⚡ Conectar e Salvar", "O Host deve começar com http:// ou https://"},
      {"empty password",
       [](auto& f) {
         f.add_mode = 1, f.add_xtream_host = "http://painel.exemplo.tv:8080", f.add_xtream_user = "joana";
         f.add_xtream_password = "";
       },
       "⚡ Conectar e Salvar", "Usuário e senha são obrigatórios."},
      {"host that would carry the account into the fragment",
       [](auto& f) {
         f.add_mode = 1, f.add_xtream_host = "http://exemplo tv:8080/?a=b#frag", f.add_xtream_user = "joana";
         f.add_xtream_password = "segredo";
       },
       "⚡ Conectar e Salvar", "O Host não pode conter espaços, \"?\" nem \"#\"."},
      {"complete Xtream URL with another scheme",
       [](auto& f) { f.add_mode = 1, f.add_xtream_has_full_url = true, f.add_xtream_url = "painel/get.php"; },
       "⚡ Conectar e Salvar", "A URL deve começar com http:// ou https://"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form = AddPlaylistForm{};
    open();
    c.fill(form);
    d->frame();
    d->click(c.submit);
    EXPECT_EQ(form.add_error, c.message);
    EXPECT_TRUE(form.add_window_open);
    EXPECT_FALSE(form.playlist_job_busy);
    EXPECT_FALSE(state.playlist_job);
    d->frame();
  }
}

TEST_F(AddDialog, ModeTogglesAndSources) {
  open();
  EXPECT_TRUE(d->find("💾 Adicionar Lista Local"));
  d->click("🌐 Apenas a URL Web");
  EXPECT_EQ(form.add_m3u_source, 1);
  d->frame();
  EXPECT_TRUE(d->find("💾 Validar e Salvar URL"));
  d->click("⚡ Xtream Codes");
  EXPECT_EQ(form.add_mode, 1);
  d->frame();
  EXPECT_TRUE(d->find("##add_xtream_host"));
  EXPECT_TRUE(d->find("##add_xtream_password"));
  d->click("Tenho a URL completa do Xtream");
  d->frame();
  EXPECT_TRUE(d->find("##add_xtream_url"));
  EXPECT_FALSE(d->find("##add_xtream_host"));
  d->click("📺 Playlist M3U / M3U8");
  EXPECT_EQ(form.add_mode, 0);
}

// A download that takes a few seconds, with the real curl.
class AddDialogDownload : public AddDialog {
protected:
  testing::TempDir log_dir;
  testing::LoopbackServer server{{testing::library_fixtures(), log_dir.path() / "requests.log"}};
  platform::SystemProcesses processes;

  void SetUp() override {
    d = std::make_unique<UiDriver>();
    d->use_processes(processes);
    d->frame();
  }
  // The program's state goes before the process layer it uses, and only
  // once the playlist read a download started has ended: that job reads the
  // driver's clock.
  void TearDown() override {
    for (int i = 0; i < 1000 && (app().playlist_job || app().playlist_load_job); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      d->frame();
    }
    d.reset();
  }
  AppState& app() { return d->state(); }

  // Frames until the job's result was applied.
  void wait_for_result() {
    for (int i = 0; i < 1000 && app().playlist_job; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      d->frame();
    }
    ASSERT_FALSE(app().playlist_job);
  }
};

TEST_F(AddDialogDownload, FecharDuringAWebDownloadStillRegistersThePlaylist) {
  d->click("➕ Adicionar Lista");
  app().add_form.add_m3u_source = 1;
  app().add_form.add_web_url = server.url("/trickle/100/lista.m3u");
  d->frame();
  d->click("💾 Validar e Salvar URL");
  d->frame();
  EXPECT_TRUE(app().add_form.playlist_job_busy);
  EXPECT_TRUE(d->find("Validando URL e baixando playlist..."));
  EXPECT_FALSE(d->find("💾 Validar e Salvar URL"));
  ASSERT_TRUE(d->shell().repaint_after.has_value()) << "frames keep coming while the job runs";
  EXPECT_LE(d->shell().repaint_after->count(), 0.034f);
  d->click("📁 Arquivo Local (.m3u, .m3u8)");
  d->frame();
  EXPECT_TRUE(d->find("💾 Adicionar Lista Local")) << "the local button stays usable";

  d->click("Fechar");
  EXPECT_FALSE(app().add_form.add_window_open);
  EXPECT_FALSE(app().add_form.playlist_job_busy);
  EXPECT_TRUE(app().playlist_job) << "the job keeps running";
  wait_for_result();
  ASSERT_EQ(app().playlists.size(), 1u);
  EXPECT_EQ(app().playlists[0].name, "Lista Web");
  EXPECT_EQ(app().selected_playlist, std::optional<std::size_t>(0));
}

TEST_F(AddDialogDownload, EscapeDuringAnXtreamDownloadStillRegistersThePlaylist) {
  d->click("➕ Adicionar Lista");
  AddPlaylistForm& f = app().add_form;
  f.add_mode = 1;
  f.add_xtream_has_full_url = true;
  f.add_xtream_url = server.url("/trickle/100/xtream.m3u");
  d->frame();
  d->click("⚡ Conectar e Salvar");
  d->frame();
  EXPECT_TRUE(d->find("Validando conexão com servidor Xtream..."));
  EXPECT_FALSE(d->find("⚡ Conectar e Salvar"));
  d->press(keys::escape);
  EXPECT_FALSE(f.add_window_open);
  EXPECT_FALSE(f.playlist_job_busy);
  wait_for_result();
  ASSERT_EQ(app().playlists.size(), 1u);
  EXPECT_EQ(app().playlists[0].name, "Xtream VIP");
  EXPECT_EQ(app().selected_playlist, std::optional<std::size_t>(0));
  EXPECT_TRUE(fs::path(app().playlists[0].location).filename().string().starts_with("xtream_"));
}

// A list served at 2 bytes a second, cancelled from the dialog's busy row
// and, refreshed, from the playlist bar.
TEST_F(AddDialogDownload, CancelInTheBusyRowAndInTheBar) {
  d->click("➕ Adicionar Lista");
  app().add_form.add_m3u_source = 1;
  const std::string drip = server.url("/trickle/2/lista.m3u");
  app().add_form.add_web_url = drip;
  d->frame();
  EXPECT_FALSE(d->find("###cancel_add"));
  d->click("💾 Validar e Salvar URL");
  d->frame();
  ASSERT_TRUE(d->find("###cancel_add"));
  EXPECT_TRUE(d->find("Validando URL e baixando playlist..."));
  d->click("###cancel_add");
  wait_for_result();
  EXPECT_TRUE(app().add_form.add_window_open);
  EXPECT_EQ(app().add_form.add_error, "Download cancelado.");
  EXPECT_TRUE(d->find("💾 Validar e Salvar URL"));
  EXPECT_FALSE(d->find("###cancel_add"));
  EXPECT_TRUE(app().playlists.empty());
  EXPECT_TRUE(testing::no_live_children_within("curl", std::chrono::milliseconds(500)));

  // A remote entry refreshed from the bar, its dialog closed.
  d->click("Fechar");
  const fs::path cached = d->fakes().root.path() / "web_1.m3u";
  write_file(cached, "#EXTM3U\n");
  add_or_update_playlist(app(), "Lenta", cached, drip);
  d->frame();
  EXPECT_FALSE(d->find("###cancel_refresh"));
  d->click("🔄 Atualizar Lista");
  d->frame();
  ASSERT_TRUE(app().add_form.playlist_job_busy);
  d->click("###cancel_refresh");
  wait_for_result();
  EXPECT_EQ(app().status_message, "Download cancelado.");
  EXPECT_FALSE(d->find("###cancel_refresh"));
  EXPECT_EQ(testing::read_bytes(cached), "#EXTM3U\n");
  EXPECT_TRUE(testing::no_live_children_within("curl", std::chrono::milliseconds(500)));
}

TEST_F(AddDialogDownload, AFailedDownloadShowsItsMessageInTheOpenDialog) {
  d->click("➕ Adicionar Lista");
  app().add_form.add_m3u_source = 1;
  app().add_form.add_web_url = server.url("/status/404");
  d->frame();
  d->click("💾 Validar e Salvar URL");
  wait_for_result();
  EXPECT_TRUE(app().add_form.add_window_open);
  EXPECT_EQ(app().add_form.add_error,
            "URL inacessível ou servidor recusou a conexão (timeout / 404 / 401). — erro HTTP 404");
  EXPECT_TRUE(d->find("💾 Validar e Salvar URL"));
  EXPECT_TRUE(app().playlists.empty());
}

}  // namespace
}  // namespace veld
