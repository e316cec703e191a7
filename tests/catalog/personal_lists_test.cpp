// Favourites and recents: their files, finding remembered items in a
// catalog that changed, and the browser's star, F and selector entries
// through the headless driver, across restarts, refreshes and removal.
#include "app/actions.h"
#include "catalog/m3u_loader.h"
#include "catalog/personal_lists.h"
#include "playback/control.h"
#include "playback/launch.h"
#include "services/cache.h"
#include "ui_driver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace veld {
namespace {

namespace fs = std::filesystem;
using testing::UiDriver;
using K = ContentKind;

void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string label_of(const UiDriver& ui, std::string_view id) { return ui.get(id).label; }

// "#EXTINF" entries: name, group, address.
struct Entry {
  std::string name, group, url;
};

std::string playlist_text(const std::vector<Entry>& entries) {
  std::string out = "#EXTM3U\n";
  for (const Entry& e : entries) out += "#EXTINF:-1 group-title=\"" + e.group + "\"," + e.name + "\n" + e.url + "\n";
  return out;
}

// Items 0–2 live (two categories), 3 a film, 4 a series.
std::vector<Entry> sample(std::string_view query = "") {
  const std::string q(query);
  return {{"Jornal HD", "Canais | Notícias", "http://127.0.0.1/0" + q},
          {"Esporte 1", "Canais | Esportes", "http://127.0.0.1/1" + q},
          {"Esporte 2", "Canais | Esportes", "http://127.0.0.1/2" + q},
          {"O Filme", "Filmes | Ação", "http://127.0.0.1/3" + q},
          {"Série A S01E01", "Séries | Drama", "http://127.0.0.1/4" + q}};
}

fs::path data_file(UiDriver& ui, std::string_view name) { return ui.fakes().root.path() / "data" / "veldhome" / name; }

// A registered playlist, loaded (the fake runner runs the load at once) and
// laid out.
fs::path open_playlist(UiDriver& ui, const std::vector<Entry>& entries, std::string_view file = "lista.m3u") {
  const fs::path path = ui.fakes().root.path() / file;
  write_file(path, playlist_text(entries));
  add_or_update_playlist(ui.state(), "Lista", path, std::nullopt);
  ui.frames(2);
  return path;
}

std::vector<std::size_t> favourites_shown(AppState& state) {
  show_personal_list(state, PersonalList::Favourites);
  return state.visible_items;
}

TEST(PersonalListFile, DamagedLinesAreSkippedAndTheTextReadsBack) {
  const std::string text =
      "a1 ff 0 Jornal HD\n"
      "a1 10 1 O Filme com  espaços \r\n"
      "a1 ff 0 Jornal HD\n"   // the same item again
      "b2 20 2 \n"            // an empty name is a name
      "A1 ff 0 Maiúsculas\n"  // not our hash
      "a1 zz 0 Nome\n"
      "a1 ff 3 Tipo\n"
      "a1 ff 0\n"
      "a1 ff 0Junto\n"
      "\n"
      "a1 12345678901234567 0 Longo\n";
  const StoredList list = parse_stored_list(text, PersonalList::Favourites);
  ASSERT_EQ(list.size(), 2u);
  const auto& a1 = list.at("a1");
  ASSERT_EQ(a1.size(), 2u);
  EXPECT_EQ(a1[0].item, (RememberedItem{0xff, K::Live, "Jornal HD"}));
  EXPECT_EQ(a1[1].item, (RememberedItem{0x10, K::Movie, "O Filme com  espaços "}));
  EXPECT_EQ(list.at("b2")[0].item, (RememberedItem{0x20, K::Series, ""}));
  EXPECT_EQ(stored_list_text(list), "a1 ff 0 Jornal HD\na1 10 1 O Filme com  espaços \nb2 20 2 \n");

  // A recents file longer than the cap keeps its newest (first) lines.
  std::string recents;
  for (int i = 0; i < 40; ++i) recents += "c3 " + hash_hex(static_cast<std::uint64_t>(i + 1)) + " 0 Canal\n";
  const StoredList parsed = parse_stored_list(recents, PersonalList::Recents);
  const auto& c3 = parsed.at("c3");
  ASSERT_EQ(c3.size(), max_recents);
  EXPECT_EQ(c3.front().item.url_hash, 1u);
  EXPECT_EQ(c3.back().item.url_hash, max_recents);
}

// Each wanted item is looked for by its address, kind and name, then by kind
// and name; the first row of the better kind wins.
TEST(FindRemembered, BestMatchThenFirstRow) {
  const Catalog items{
      {"Canal A", "", "Geral", "http://127.0.0.1/a?t=2", {}, {}, K::Live},       // 0: A, new token
      {"Canal A", "", "Outros", "http://127.0.0.1/a?t=3", {}, {}, K::Live},      // 1: A again
      {"Canal B FHD", "", "Geral", "http://127.0.0.1/b", {}, {}, K::Live},       // 2: B renamed: another item
      {"Canal C", "", "Geral", "http://127.0.0.1/c", {}, {}, K::Movie},          // 3: C, but a film
      {"Canal D", "", "Geral", "http://127.0.0.1/d-outro", {}, {}, K::Live},     // 4: D by name
      {"Canal D", "", "Geral", "http://127.0.0.1/d", {}, {}, K::Live},           // 5: D itself
      {std::string(300, 'x'), "", "Geral", "http://127.0.0.1/x", {}, {}, K::Live},  // 6: names this long
      {std::string(301, 'x'), "", "Geral", "http://127.0.0.1/y", {}, {}, K::Live},  //    go together
  };
  const auto wanted = [](std::string_view url, K kind, std::string_view name) {
    return RememberedItem{url_hash64(url), kind, std::string(name)};
  };
  const std::vector<RememberedItem> query{
      wanted("http://127.0.0.1/a?t=1", K::Live, "Canal A"), wanted("http://127.0.0.1/b", K::Live, "Canal B"),
      wanted("http://127.0.0.1/c", K::Live, "Canal C"),     wanted("http://127.0.0.1/d", K::Live, "Canal D"),
      wanted("http://127.0.0.1/e", K::Live, "Canal E"),     wanted("http://127.0.0.1/z", K::Live, std::string(301, 'x')),
  };
  const FoundItems found = find_remembered(items, query, 1);
  EXPECT_EQ(found.wanted, query);
  EXPECT_EQ(found.rows, (std::vector<std::optional<std::size_t>>{0, std::nullopt, std::nullopt, 5, std::nullopt, 7}));

  // Large enough to be split among threads: the parts agree with one walk.
  std::string text = "#EXTM3U\n";
  for (int i = 0; i < 120000; ++i)
    text += "#EXTINF:-1,Canal " + std::to_string(i % 1000) + "\nhttp://127.0.0.1/" + std::to_string(i) + "\n";
  const Catalog large = parse_playlist(text, "lista.m3u").items;
  const std::vector<RememberedItem> far{wanted("http://127.0.0.1/119999", K::Live, "Canal 999"),
                                        wanted("http://127.0.0.1/gone", K::Live, "Canal 5"),
                                        wanted("http://127.0.0.1/70001", K::Live, "Canal 1")};
  const auto one = find_remembered(large, far, 1).rows;
  EXPECT_EQ(one, (std::vector<std::optional<std::size_t>>{119999, 5, 70001}));
  EXPECT_EQ(find_remembered(large, far, 8).rows, one);
}

TEST(Favourites, TheStarAndFToggleAndAreSaved) {
  UiDriver ui;
  AppState& state = ui.state();
  open_playlist(ui, sample());
  EXPECT_EQ(label_of(ui, "###fav_1"), "☆###fav_1");
  // No list, no file, no entry in the selector.
  EXPECT_FALSE(fs::exists(data_file(ui, "favourites.txt")));
  ui.move_mouse(ui.get("###fav_1").rect.GetCenter());
  ui.frames(2);
  EXPECT_EQ(label_of(ui, "###fav_tip"), "Adicionar aos favoritos###fav_tip");

  ui.click("###fav_1");
  ui.frames(2);
  EXPECT_EQ(label_of(ui, "###fav_1"), "⭐###fav_1");
  EXPECT_EQ(label_of(ui, "###fav_tip"), "Remover dos favoritos###fav_tip");
  EXPECT_FALSE(state.playing_item);  // the star is not the row
  EXPECT_FALSE(state.highlighted_item);
  const std::string key = playlist_list_key(state.playlists[0].location);
  EXPECT_EQ(read_file(data_file(ui, "favourites.txt")),
            key + " " + hash_hex(url_hash64("http://127.0.0.1/1")) + " 0 Esporte 1\n");

  ui.click("###fav_1");
  ui.frame();
  EXPECT_EQ(label_of(ui, "###fav_1"), "☆###fav_1");
  EXPECT_EQ(read_file(data_file(ui, "favourites.txt")), "");

  // F toggles the highlighted row.
  ui.click("###row_2");
  ui.press(ui::keys::f);
  ui.frame();
  EXPECT_EQ(label_of(ui, "###fav_2"), "⭐###fav_2");
  EXPECT_TRUE(is_favourite(state, 2));

  // Typed into the search, F is a letter.
  ui.click("##search");
  ui.type("f");
  ImGui::GetIO().AddInputCharacter('f');  // a key typed: its press and its character
  ui.press(ui::keys::f);
  EXPECT_EQ(state.search_text, "ff");
  EXPECT_TRUE(is_favourite(state, 2));
  EXPECT_EQ(state.visible_items, std::vector<std::size_t>{});
}

// A tap moves the pointer and presses in one frame: the star under it takes
// the press, not the row, and so does a row after the star.
TEST(Favourites, ATapActsOnWhatIsUnderIt) {
  UiDriver ui;
  AppState& state = ui.state();
  open_playlist(ui, sample());
  ImGuiIO& io = ImGui::GetIO();
  const auto tap = [&](std::string_view label) {
    io.MousePos = ui.get(label).rect.GetCenter();
    io.MouseDown[0] = true;
    ui.frame();
    io.MouseDown[0] = false;
    ui.frames(2);
  };
  ui.move_mouse(ImVec2(800, 300));  // over the player's area
  tap("###fav_1");
  EXPECT_TRUE(is_favourite(state, 1));
  EXPECT_FALSE(state.highlighted_item);
  tap("###row_2");
  EXPECT_EQ(state.highlighted_item, 2u);
  tap("###play_0");
  EXPECT_EQ(state.playing_item, 0u);
  EXPECT_EQ(state.highlighted_item, 0u);
}

TEST(Favourites, TheSelectorShowsTheListsWithTheTabsCounts) {
  UiDriver ui;
  AppState& state = ui.state();
  open_playlist(ui, sample());
  ui.click("###cat_combo_selector");
  ui.frame();
  EXPECT_EQ(ui.find("###cat_favourites"), nullptr);
  EXPECT_EQ(ui.find("###cat_recents"), nullptr);
  ui.click("###cat_combo_selector");

  for (const std::size_t row : {2u, 0u, 3u}) toggle_favourite_item(state, row);
  play_item(state, 1);
  play_item(state, 2);
  ui.frames(2);
  ui.click("###cat_combo_selector");
  ui.frame();
  EXPECT_EQ(label_of(ui, "###cat_favourites"), "⭐ Favoritos (2)###cat_favourites");
  EXPECT_EQ(label_of(ui, "###cat_recents"), "🕘 Recentes (2)###cat_recents");
  EXPECT_LT(ui.get("###cat_recents").rect.Min.y, ui.get("###cat_all").rect.Min.y);
  ui.click("###cat_favourites");
  ui.frame();
  EXPECT_EQ(state.visible_items, (std::vector<std::size_t>{2, 0}));  // as they were marked
  EXPECT_EQ(label_of(ui, "###cat_combo_selector"), "⭐ Favoritos (2)###cat_combo_selector");
  EXPECT_EQ(label_of(ui, "###count_line"), "Exibindo: 2 itens encontrados###count_line");
  // The closed text with no list shown counts categories, as before.
  EXPECT_EQ(state.selected_category, "");

  // The search narrows the list, by name or category.
  ui.click("##search");
  ui.type("notic");
  EXPECT_EQ(state.visible_items, std::vector<std::size_t>{0});
  ui.press(ui::keys::escape);
  EXPECT_EQ(state.visible_items, (std::vector<std::size_t>{2, 0}));

  // Unmarked from the list on screen, it leaves it.
  ui.frame();
  ui.click("###fav_2");
  EXPECT_EQ(state.visible_items, std::vector<std::size_t>{0});

  ui.click("###cat_combo_selector");
  ui.frame();
  ui.click("###cat_recents");
  EXPECT_EQ(state.visible_items, (std::vector<std::size_t>{2, 1}));  // newest first

  // Another tab leaves the list, like a category, and counts its own items.
  ui.click("###tab_movie");
  ui.frame();
  EXPECT_EQ(state.visible_items, std::vector<std::size_t>{3});
  EXPECT_EQ(label_of(ui, "###cat_combo_selector"), "📁 Todas as Categorias (1)###cat_combo_selector");
  ui.click("###cat_combo_selector");
  ui.frame();
  EXPECT_EQ(label_of(ui, "###cat_favourites"), "⭐ Favoritos (1)###cat_favourites");
  EXPECT_EQ(ui.find("###cat_recents"), nullptr);
  ui.click("###cat_favourites");
  ui.click("###cat_combo_selector");
  ui.frame();
  ui.click("🌟 Todas as Categorias###cat_all");
  EXPECT_FALSE(state.personal.shown);
  EXPECT_EQ(state.visible_items, std::vector<std::size_t>{3});
}

TEST(Recents, NewestFirstWithoutDuplicatesAtMostThirty) {
  UiDriver ui;
  AppState& state = ui.state();
  std::vector<Entry> channels;
  for (int i = 0; i < 35; ++i)
    channels.push_back({"Canal " + std::to_string(i), "Canais | Geral", "http://127.0.0.1/" + std::to_string(i)});
  open_playlist(ui, channels);

  // Enter, a double click, the next and previous channel all count.
  ui.click("###row_4");
  ui.press(ui::keys::enter);
  ui.double_click("###row_6");
  ui.press(ui::keys::n);
  ui.press(ui::keys::p);
  ui.press(ui::keys::p);
  show_personal_list(state, PersonalList::Recents);
  EXPECT_EQ(state.visible_items, (std::vector<std::size_t>{5, 6, 7, 4}));

  // The item played first again: nothing changes, nothing is written.
  fs::remove(data_file(ui, "recents.txt"));
  play_item(state, 5);
  EXPECT_FALSE(fs::exists(data_file(ui, "recents.txt")));

  for (std::size_t i = 0; i < 35; ++i) play_item(state, i);
  EXPECT_EQ(personal_count(state, PersonalList::Recents, K::Live), max_recents);
  show_personal_list(state, PersonalList::Recents);
  ASSERT_EQ(state.visible_items.size(), max_recents);
  EXPECT_EQ(state.visible_items.front(), 34u);
  EXPECT_EQ(state.visible_items.back(), 5u);

  // With the list on screen its order stays while channels are stepped
  // through: next goes down the list, not back and forth.
  play_item(state, 34);
  step_channel(state, StepDirection::Next);
  step_channel(state, StepDirection::Next);
  EXPECT_EQ(state.playing_item, 32u);
  EXPECT_EQ(state.visible_items.front(), 34u);
}

// A restart reads both lists back; a refresh that changes every address's
// query string still finds the items by kind and name; an item the refresh
// drops stays stored, unseen, until it comes back.
TEST(PersonalLists, SurviveARestartAndARefreshThatChangesTheAddresses) {
  UiDriver ui;
  AppState& state = ui.state();
  const fs::path list = open_playlist(ui, sample("?token=1"));
  toggle_favourite_item(state, 2);
  toggle_favourite_item(state, 0);
  play_item(state, 3);
  play_item(state, 1);
  const std::string favourites = read_file(data_file(ui, "favourites.txt"));

  {
    AppState again(ui.fakes().platform);
    EXPECT_EQ(favourites_shown(again), (std::vector<std::size_t>{2, 0}));
    show_personal_list(again, PersonalList::Recents);
    EXPECT_EQ(again.visible_items, std::vector<std::size_t>{1});
    EXPECT_EQ(personal_count(again, PersonalList::Recents, K::Movie), 1u);
  }

  std::vector<Entry> refreshed = sample("?token=2");
  refreshed.erase(refreshed.begin());  // "Jornal HD" is gone
  write_file(list, playlist_text(refreshed));
  refresh_playlist(state, 0);
  ui.frame();
  EXPECT_EQ(state.items.size(), 4u);
  EXPECT_EQ(favourites_shown(state), std::vector<std::size_t>{1});  // "Esporte 2", now row 1
  EXPECT_EQ(personal_count(state, PersonalList::Favourites, K::Live), 1u);
  EXPECT_FALSE(is_favourite(state, 0));
  EXPECT_EQ(read_file(data_file(ui, "favourites.txt")), favourites);  // found again, not rewritten

  write_file(list, playlist_text(sample("?token=3")));
  refresh_playlist(state, 0);
  ui.frame();
  EXPECT_EQ(favourites_shown(state), (std::vector<std::size_t>{2, 0}));
  ui.frames(2);
  EXPECT_EQ(label_of(ui, "###fav_0"), "⭐###fav_0");
}

TEST(PersonalLists, GoWithTheirPlaylist) {
  UiDriver ui;
  AppState& state = ui.state();
  open_playlist(ui, sample(), "outra.m3u");
  toggle_favourite_item(state, 1);
  play_item(state, 1);
  open_playlist(ui, sample(), "lista.m3u");
  EXPECT_EQ(state.selected_playlist, 1u);
  EXPECT_EQ(personal_count(state, PersonalList::Favourites, K::Live), 0u);  // each playlist its own
  toggle_favourite_item(state, 0);
  play_item(state, 0);
  const std::string other = playlist_list_key(state.playlists[0].location);

  remove_playlist(state, 1);
  for (const char* file : {"favourites.txt", "recents.txt"}) {
    const std::string text = read_file(data_file(ui, file));
    EXPECT_EQ(text, other + " " + hash_hex(url_hash64("http://127.0.0.1/1")) + " 0 Esporte 1\n") << file;
  }
  EXPECT_EQ(favourites_shown(state), std::vector<std::size_t>{1});
}

TEST(Favourites, TheFullScreenListHasTheStar) {
  UiDriver ui;
  AppState& state = ui.state();
  open_playlist(ui, sample());
  state.fullscreen = true;
  state.fullscreen_list_visible = true;
  ui.frames(2);
  ui.click("###fav_2");
  ui.frame();
  EXPECT_EQ(label_of(ui, "###fav_2"), "⭐###fav_2");
  EXPECT_TRUE(is_favourite(state, 2));
  ui.press(ui::keys::m);  // the list hidden: no star to see
  ui.frame();
  EXPECT_EQ(ui.find("###fav_2"), nullptr);
}

// Xtream stream addresses carry the account's password: after marking and
// watching, no file of the data folder holds it, the downloaded list aside.
TEST(PersonalLists, NoXtreamPasswordReachesTheDataFolder) {
  UiDriver ui;
  AppState& state = ui.state();
  constexpr std::string_view password = "s3nh4-Secreta";
  const std::string base = "http://127.0.0.1:9/live/joana/" + std::string(password) + "/";
  const fs::path cached = ui.fakes().root.path() / "data" / "veldhome" / "cache" / "xtream_1.m3u";
  write_file(cached, playlist_text({{"Canal 1", "Canais | Geral", base + "1.ts"},
                                    {"Canal 2", "Canais | Geral", base + "2.ts"},
                                    {"Filme", "Filmes | Ação", "http://127.0.0.1:9/movie/joana/" + std::string(password) + "/3.mp4"}}));
  add_or_update_playlist(state, "Conta", cached,
                         "http://127.0.0.1:9/get.php?username=joana&password=" + std::string(password) + "&type=m3u_plus");
  ui.frames(2);
  ASSERT_EQ(state.items.size(), 3u);
  toggle_favourite_item(state, 0);
  toggle_favourite_item(state, 2);
  play_item(state, 0);
  play_item(state, 1);
  play_item(state, 2);

  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(ui.fakes().root.path() / "data")) {
    if (!entry.is_regular_file() || entry.path() == cached) continue;
    ++files;
    EXPECT_EQ(read_file(entry.path()).find(password), std::string::npos) << entry.path();
  }
  EXPECT_GE(files, 3);  // the registry and both lists at least
  EXPECT_NE(read_file(data_file(ui, "favourites.txt")).find(" 1 Filme"), std::string::npos);
  EXPECT_NE(read_file(data_file(ui, "recents.txt")).find(" 0 Canal 2"), std::string::npos);
}

}  // namespace
}  // namespace veld
