// The channel browser through the headless driver: tabs, category selector,
// search, the rows and what clicks on them ask the frame to do, and what it
// shows while a playlist is read.
#include "app/actions.h"
#include "catalog/filter.h"
#include "ui/fonts.h"
#include "ui/shaped_text.h"
#include "ui_driver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace veld {
namespace {

namespace fs = std::filesystem;
using testing::UiDriver;

void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string label_of(const UiDriver& ui, std::string_view id) { return ui.get(id).label; }

// The first frame lays the bars out; rectangles are stable from the second.
// Items 0–2 live, 3 a movie, 4 a series; the live ones in two categories.
void fill(AppState& state) {
  using K = ContentKind;
  state.items = {
      {"Jornal HD", "Canais | Notícias", "Notícias", "http://127.0.0.1/0", "jornal.br", {}, K::Live},
      {"Esporte 1", "Canais | Esportes", "Esportes", "http://127.0.0.1/1", {}, {}, K::Live},
      {"Esporte 2", "Canais | Esportes", "Esportes", "http://127.0.0.1/2", {}, {}, K::Live},
      {"Jornal HD", "Filmes | Documentário", "Documentário", "http://127.0.0.1/3", "jornal.br", {}, K::Movie},
      {"Série A S01E01", "Séries | Drama", "Drama", "http://127.0.0.1/4", {}, {}, K::Series},
  };
  state.kind_counts = {3, 1, 1};
  rebuild_categories(state);
  apply_filter(state);
}

TEST(Browser, EmptyCatalog) {
  UiDriver ui;
  ui.frames(2);
  EXPECT_EQ(label_of(ui, "###tab_live"), "📺 Canais (0)###tab_live");
  EXPECT_EQ(label_of(ui, "###tab_movie"), "🎬 Filmes (0)###tab_movie");
  EXPECT_EQ(label_of(ui, "###tab_series"), "🍿 Séries (0)###tab_series");
  EXPECT_EQ(label_of(ui, "###cat_combo_selector"), "📁 Todas as Categorias (0)###cat_combo_selector");
  EXPECT_EQ(label_of(ui, "###count_line"), "Exibindo: 0 itens encontrados###count_line");
  EXPECT_NE(ui.find("Nenhum item carregado nesta lista."), nullptr);
  EXPECT_EQ(ui.find("✕"), nullptr);
}

TEST(Browser, TabSwitchClearsTheCategoryAndKeepsTheSearch) {
  UiDriver ui;
  AppState& state = ui.state();
  fill(state);
  state.search_text = "jornal";
  state.selected_category = "Notícias";
  apply_filter(state);
  ui.frames(2);
  EXPECT_EQ(label_of(ui, "###tab_live"), "📺 Canais (3)###tab_live");
  EXPECT_EQ(label_of(ui, "###cat_combo_selector"), "📁 Categoria: Notícias###cat_combo_selector");

  ui.click("###tab_movie");
  EXPECT_EQ(state.content_tab, ContentKind::Movie);
  EXPECT_EQ(state.selected_category, "");
  EXPECT_EQ(state.search_text, "jornal");
  EXPECT_EQ(state.visible_items, std::vector<std::size_t>{3});
  EXPECT_EQ(label_of(ui, "###cat_combo_selector"), "📁 Todas as Categorias (1)###cat_combo_selector");

  // The current tab again changes nothing.
  state.selected_category = "Documentário";
  ui.click("###tab_movie");
  EXPECT_EQ(state.selected_category, "Documentário");
}

TEST(Browser, ComboChoiceFilters) {
  UiDriver ui;
  AppState& state = ui.state();
  fill(state);
  ui.frames(2);
  EXPECT_EQ(label_of(ui, "###cat_combo_selector"), "📁 Todas as Categorias (2)###cat_combo_selector");
  ui.click("###cat_combo_selector");
  ui.frame();  // the popup takes its place below the combo
  ui.click("Esportes (2)###cat");
  EXPECT_EQ(state.selected_category, "Esportes");
  EXPECT_EQ(state.visible_items, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(label_of(ui, "###count_line"), "Exibindo: 2 itens encontrados###count_line");

  ui.click("###cat_combo_selector");
  ui.frame();
  ui.click("🌟 Todas as Categorias###cat_all");
  EXPECT_EQ(state.selected_category, "");
  EXPECT_EQ(state.visible_items, (std::vector<std::size_t>{0, 1, 2}));
}

TEST(Browser, SearchFiltersAndTheClearButtonEmptiesIt) {
  UiDriver ui;
  AppState& state = ui.state();
  fill(state);
  ui.frames(2);
  state.focus_search_requested = true;
  ui.frame();
  EXPECT_FALSE(state.focus_search_requested);
  ui.frame();
  // Typed text lands in the field without a click.
  ui.type("ESPORTE 2");
  EXPECT_EQ(state.search_text, "ESPORTE 2");
  EXPECT_EQ(state.visible_items, std::vector<std::size_t>{2});
  ui.frame();
  // Rows are numbered by their place in the filtered list.
  EXPECT_EQ(label_of(ui, "###row_2"), "1. Esporte 2###row_2");
  EXPECT_EQ(ui.find("###row_0"), nullptr);

  ui.type("x");
  EXPECT_TRUE(state.visible_items.empty());
  EXPECT_NE(ui.find("Nenhum item encontrado com os filtros atuais."), nullptr);
  EXPECT_NE(ui.find("###tab_movie"), nullptr);
  EXPECT_NE(ui.find("###cat_combo_selector"), nullptr);

  ui.click("✕");
  EXPECT_EQ(state.search_text, "");
  EXPECT_EQ(state.visible_items, (std::vector<std::size_t>{0, 1, 2}));
  ui.frame();
  EXPECT_EQ(ui.find("✕"), nullptr);

  // Esc in the field clears the search; the field does not bring back the
  // text it held when it took the focus.
  state.search_text = "jornal";
  apply_filter(state);
  ui.frame();
  ui.click("##search");
  ui.type("!");
  EXPECT_EQ(state.search_text, "jornal!");
  ui.press(ui::keys::escape);
  EXPECT_EQ(state.search_text, "");
  EXPECT_EQ(state.visible_items, (std::vector<std::size_t>{0, 1, 2}));
}

TEST(Browser, ClicksHighlightAndPlay) {
  UiDriver ui;
  AppState& state = ui.state();
  fill(state);
  ui.frames(2);
  EXPECT_EQ(label_of(ui, "###row_0"), "1. Jornal HD###row_0");
  EXPECT_EQ(label_of(ui, "###row_1"), "2. Esporte 1###row_1");

  ui.click("###row_1");
  EXPECT_EQ(state.highlighted_item, 1u);
  EXPECT_FALSE(state.playing_item);

  // Straight from typing in the search field.
  ui.click("##search");
  ui.type("e");
  ui.frame();
  ui.click("###row_2");
  EXPECT_EQ(state.highlighted_item, 2u);
  EXPECT_FALSE(state.playing_item);
  state.search_text.clear();
  apply_filter(state);
  ui.frame();

  ui.double_click("###row_2");
  EXPECT_EQ(state.playing_item, 2u);

  ui.click("###play_0");
  EXPECT_EQ(state.playing_item, 0u);
}

TEST(Browser, GuideLineOnLiveRowsOnly) {
  UiDriver ui;
  AppState& state = ui.state();
  fill(state);
  // The fake clock reads 2026-12-20 21:00:00.
  state.guide["jornal.br"] = {Programme{"Edição da Tarde", "", "18:00", "20:00", 20261220180000, 20261220200000},
                              Programme{"Jornal Nacional", "Notícias do dia", "20:30", "21:30", 20261220203000,
                                        20261220213000}};
  ui.frames(2);
  EXPECT_EQ(label_of(ui, "###guide_0"), "🕒 20:30 - Jornal Nacional###guide_0");
  ui.click("###tab_movie");
  ui.frame();
  EXPECT_NE(ui.find("###row_3"), nullptr);
  EXPECT_EQ(ui.find("###guide_3"), nullptr);  // same channel id, but a movie
}

TEST(Browser, OnlyRowsInViewAreBuilt) {
  UiDriver ui;
  AppState& state = ui.state();
  for (int i = 0; i < 5000; ++i)
    state.items.push_back(CatalogItem{"Canal " + std::to_string(i), "", "Geral", "http://127.0.0.1/", {}, {}, ContentKind::Live});
  state.kind_counts = {5000, 0, 0};
  rebuild_categories(state);
  apply_filter(state);
  ui.frames(2);
  int rows = 0;
  for (const auto& item : ui.items())
    if (item.label.find("###row_") != std::string::npos) ++rows;
  EXPECT_GT(rows, 3);
  EXPECT_LT(rows, 30);
  // The content is as tall as all rows: 40 points each plus the spacing between.
  ImGuiWindow* list = nullptr;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string_view(w->Name).find("channel_list") != std::string_view::npos) list = w;
  ASSERT_NE(list, nullptr);
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  EXPECT_NEAR(list->ContentSize.y, 5000 * (40.0f + spacing) - spacing, 1.0f);
}

// A playlist is read on a worker, start-up included: until its result comes
// the window keeps drawing and the browser names it in place of the list,
// and a newer load wins over an older one whichever ends first.
TEST(Browser, APlaylistBeingReadIsNamedInPlaceOfTheList) {
  UiDriver ui;
  const fs::path one = ui.fakes().root.path() / "uma.m3u", two = ui.fakes().root.path() / "duas.m3u";
  write_file(one, "#EXTINF:-1,Canal 1\nhttp://127.0.0.1/1\n#EXTINF:-1,Canal 2\nhttp://127.0.0.1/2\n");
  write_file(two, "#EXTINF:-1,Canal 3\nhttp://127.0.0.1/3\n");
  write_file(ui.fakes().registry_file(), "Uma|" + one.string() + "||\nDuas|" + two.string() + "||\n");
  auto& jobs = ui.fakes().jobs;
  jobs.hold = true;  // a list that takes long to read
  ui.frames(2);
  AppState& state = ui.state();
  ASSERT_EQ(jobs.held.size(), 1u);
  EXPECT_NE(ui.find("⏳ Carregando 'Uma'…"), nullptr);
  EXPECT_EQ(ui.find("Nenhum item carregado nesta lista."), nullptr);
  EXPECT_EQ(label_of(ui, "###tab_live"), "📺 Canais (0)###tab_live");

  jobs.run_held();
  ui.frame();
  EXPECT_EQ(ui.find("⏳ Carregando 'Uma'…"), nullptr);
  EXPECT_NE(ui.find("###row_1"), nullptr);
  EXPECT_EQ(state.status_message, "Carregados 2 itens em 0 ms (uma.m3u)");

  // Two loads under way: the newer one ends first and is applied; the older
  // one, ending later, is dropped.
  select_playlist(state, 1);
  select_playlist(state, 0);
  auto held = std::exchange(jobs.held, {});
  ASSERT_EQ(held.size(), 2u);
  ui.frame();
  EXPECT_NE(ui.find("⏳ Carregando 'Uma'…"), nullptr);
  EXPECT_TRUE(state.items.empty());
  held[1]->run(ui.fakes().processes);
  ui.frame();
  EXPECT_EQ(state.items.size(), 2u);
  state.status_message = "depois";
  held[0]->run(ui.fakes().processes);
  ui.frames(2);
  EXPECT_EQ(state.items.size(), 2u);
  EXPECT_EQ(state.items[0].name(), "Canal 1");
  EXPECT_EQ(state.status_message, "depois");

  // Removing the last entries while a load runs: its result never lands.
  select_playlist(state, 1);
  remove_playlist(state, 1);
  remove_playlist(state, 0);
  jobs.run_held();
  ui.frame();
  EXPECT_TRUE(state.items.empty());
  EXPECT_EQ(state.status_message, "Nenhuma lista configurada.");
  EXPECT_NE(ui.find("Nenhum item carregado nesta lista."), nullptr);
}

#ifndef _WIN32
// Windows' fonts are not there under wine: the Linux build checks this.
TEST(Browser, NamesInAnyScriptAreDrawnAndSearchedAsWritten) {
  if (!fs::exists("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc") ||
      !fs::exists("/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf"))
    GTEST_SKIP() << "Noto Sans CJK or Noto Sans Arabic is not installed";
  UiDriver ui;
  const fs::path list = ui.fakes().root.path() / "mundo.m3u";
  write_file(list,
             "#EXTINF:-1 group-title=\"中国\",中央电视台\nhttp://127.0.0.1/1\n"
             "#EXTINF:-1 group-title=\"عربي\",قناة الجزيرة\nhttp://127.0.0.1/2\n");
  write_file(ui.fakes().registry_file(), "Mundo|" + list.string() + "||\n");
  ui.frames(3);  // the list is applied, its characters built into the atlas, the rows shaped
  AppState& state = ui.state();
  ASSERT_EQ(state.items.size(), 2u);
  const ImFont* font = ui::font_for_size(ui::body_text_size);
  for (char32_t c : std::u32string(U"中央电视台中国")) EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);
  EXPECT_NE(ui::display_text("قناة الجزيرة"), "قناة الجزيرة");  // shaped, right to left
  // The rows are named, and found, by the text as the list writes it.
  EXPECT_EQ(label_of(ui, "###row_1"), "2. قناة الجزيرة###row_1");
  state.search_text = "الجزيرة";
  apply_filter(state);
  ASSERT_EQ(state.visible_items.size(), 1u);
  EXPECT_EQ(state.items[state.visible_items[0]].name(), "قناة الجزيرة");

  // A guide put in use gives its titles and descriptions too.
  state.guide["cctv"].push_back(Programme{"新闻联播", "ข่าวภาคค่ำ", "19:00", "19:30", 20261220190000, 20261220193000});
  ++state.guide_generation;
  ui.frames(2);
  font = ui::font_for_size(ui::body_text_size);
  for (char32_t c : std::u32string(U"新闻联播ขาวภคค")) EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);
}

// A FIFO as the first playlist (what an unreachable network mount looks
// like) once kept the window black from start-up: it is refused at once.
TEST(Browser, AFifoAsTheFirstPlaylistIsRefusedAndTheWindowDraws) {
  UiDriver ui;
  const fs::path fifo = ui.fakes().root.path() / "montagem.m3u";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  write_file(ui.fakes().registry_file(), "Montagem|" + fifo.string() + "||\n");
  ui.frames(2);
  EXPECT_EQ(ui.state().status_message, "Erro ao ler arquivo: não é um arquivo comum");
  EXPECT_NE(ui.find("Nenhum item carregado nesta lista."), nullptr);
}
#endif

}  // namespace
}  // namespace veld
