// Loading a playlist into AppState: the read in pieces, read failures, the
// guide address it finds and stores, the tab it picks and the status line.
#include "app/app_state.h"
#include "catalog/filter.h"
#include "catalog/m3u_loader.h"
#include "fake_platform.h"
#include "platform/os_error.h"
#include "app/actions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>

namespace veld {
namespace {

namespace fs = std::filesystem;

class Loader : public ::testing::Test {
protected:
  testing::SandboxedPlatform fakes;
  AppState state{fakes.platform};

  std::string write(const std::string& name, std::string_view text) {
    const fs::path path = fakes.root.path() / name;
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    return path.string();
  }
};

constexpr std::string_view mixed_list =
    "#EXTM3U\n"
    "#EXTINF:-1 group-title=\"Canais | Notícias\",Jornal HD\nhttp://127.0.0.1/1\n"
    "#EXTINF:-1 group-title=\"Canais | Esportes\",Esporte 1\nhttp://127.0.0.1/2\n"
    "#EXTINF:-1 group-title=\"Filmes | Ação\",Filme A\nhttp://127.0.0.1/3\n"
    "#EXTINF:-1 group-title=\"Séries | Drama\",Série S01E01\nhttp://127.0.0.1/4\n";

TEST_F(Loader, LoadReplacesTheCatalogAndReports) {
  state.search_text = "  JORNAL ";
  state.selected_category = "Velha";
  state.items.push_back(CatalogItem{"antigo", "", "", "", {}, {}, ContentKind::Live});
  load_playlist_file(state, write("lista.m3u", mixed_list));

  ASSERT_EQ(state.items.size(), 4u);
  EXPECT_EQ(state.kind_counts, (std::array<std::uint64_t, 3>{2, 1, 1}));
  EXPECT_EQ(state.content_tab, ContentKind::Live);
  EXPECT_EQ(state.selected_category, "");
  ASSERT_EQ(state.categories.size(), 2u);
  EXPECT_EQ(state.categories[0].label, "Esportes");
  EXPECT_EQ(state.categories[1].label, "Notícias");
  EXPECT_EQ(state.visible_items, std::vector<std::size_t>{0});  // the search survives the reload
  EXPECT_EQ(state.status_message, "Carregados 4 itens em 0 ms (lista.m3u)");
}

TEST_F(Loader, ReadFailuresEmptyTheCatalogAndKeepTheView) {
  fs::create_directories(fakes.root.path() / "pasta");
#ifdef _WIN32
  constexpr int not_found = 2, folder = 5;  // ERROR_FILE_NOT_FOUND; a folder opens as ERROR_ACCESS_DENIED
#else
  constexpr int not_found = ENOENT, folder = EISDIR;
#endif
  struct Case {
    std::string path, message;
  } cases[] = {
      {(fakes.root.path() / "nao-existe.m3u").string(), "Erro ao ler arquivo: " + platform::os_error_text(not_found)},
      {(fakes.root.path() / "pasta").string(), "Erro ao ler arquivo: " + platform::os_error_text(folder)},
      {write("latin1.m3u", "#EXTM3U\n#EXTINF:-1,Canal \xE7\n"),
       "Erro ao ler arquivo: o arquivo não é texto UTF-8 válido"},
  };
  for (const Case& c : cases) {
    load_playlist_file(state, write("boa.m3u", mixed_list));
    state.content_tab = ContentKind::Movie;
    state.selected_category = "Ação";
    state.search_text = "filme";
    state.epg_url_buffer = "http://127.0.0.1/guia.xml";
    load_playlist_file(state, c.path);
    EXPECT_EQ(state.status_message, c.message) << c.path;
    EXPECT_TRUE(state.items.empty() && state.visible_items.empty() && state.categories.empty()) << c.path;
    EXPECT_EQ(state.kind_counts, (std::array<std::uint64_t, 3>{0, 0, 0}));
    EXPECT_EQ(state.content_tab, ContentKind::Movie);
    EXPECT_EQ(state.selected_category, "Ação");
    EXPECT_EQ(state.search_text, "filme");
    EXPECT_EQ(state.epg_url_buffer, "http://127.0.0.1/guia.xml");
  }
}

TEST_F(Loader, TabFollowsWhatTheListHolds) {
  const std::string live = "#EXTINF:-1,C\nhttp://c\n";
  const std::string movie = "#EXTINF:-1 group-title=\"Filmes\",F\nhttp://f\n";
  const std::string series = "#EXTINF:-1 group-title=\"Séries\",S\nhttp://s\n";
  struct Case {
    std::string text;
    ContentKind before, after;
  } cases[] = {
      {movie, ContentKind::Live, ContentKind::Movie},
      {series + movie, ContentKind::Live, ContentKind::Movie},
      {series, ContentKind::Movie, ContentKind::Series},
      {live + movie, ContentKind::Series, ContentKind::Series},
  };
  for (const Case& c : cases) {
    state.content_tab = c.before;
    load_playlist_file(state, write("t.m3u", c.text));
    EXPECT_EQ(state.content_tab, c.after) << c.text;
    EXPECT_EQ(state.visible_items.empty(), state.kind_counts[static_cast<std::size_t>(c.after)] == 0);
  }
}

TEST_F(Loader, GuideAddressIsFoundAndStored) {
  const std::string header = write("h.m3u", "#EXTM3U url-tvg=\"http://127.0.0.1/cabecalho.xml\"\n#EXTINF:-1,A\nhttp://a\n");
  const std::string plain = write("p.m3u", "#EXTM3U\n#EXTINF:-1,A\nhttp://a\n");
  const std::string xtream = "http://127.0.0.1:8080/get.php?username=u&password=p";
  struct Case {
    const char* what;
    std::string path;
    std::optional<std::size_t> selected;
    std::optional<std::string> source_url, stored_before;
    std::string buffer_after;
    std::optional<std::string> stored_after;
  } cases[] = {
      {"no playlist selected: the header's address, stored nowhere", header, {}, {}, {},
       "http://127.0.0.1/cabecalho.xml", {}},
      {"a stored address wins over the header", header, 0, {}, "http://127.0.0.1/salvo.xml",
       "http://127.0.0.1/salvo.xml", "http://127.0.0.1/salvo.xml"},
      {"the header's address is learned", header, 0, xtream, {}, "http://127.0.0.1/cabecalho.xml",
       "http://127.0.0.1/cabecalho.xml"},
      {"an Xtream playlist's guide is derived", plain, 0, xtream, {},
       "http://127.0.0.1:8080/xmltv.php?username=u&password=p", "http://127.0.0.1:8080/xmltv.php?username=u&password=p"},
      {"nothing found: the field keeps its text", plain, 0, "http://127.0.0.1/lista.m3u", {}, "anterior", {}},
      {"a selection out of range finds nothing", header, 5, {}, {}, "anterior", {}},
  };
  for (const Case& c : cases) {
    state.playlists = {PlaylistEntry{"Lista", c.path, c.source_url, c.stored_before}};
    state.selected_playlist = c.selected;
    state.epg_url_buffer = "anterior";
    load_playlist_file(state, c.path);
    EXPECT_EQ(state.epg_url_buffer, c.buffer_after) << c.what;
    EXPECT_EQ(state.playlists[0].epg_url, c.stored_after) << c.what;
  }
  // A learned address is saved with the registry.
  state.playlists = {PlaylistEntry{"Lista", header, {}, {}}};
  state.selected_playlist = 0;
  load_playlist_file(state, header);
  std::ifstream saved(fakes.registry_file());
  std::string line;
  std::getline(saved, line);
  EXPECT_TRUE(line.starts_with("Lista|" + header + "||fake1:")) << line;
}

// A list much larger than one read: lines and UTF-8 sequences cut at the
// piece boundaries must come out as a parse of the whole text does.
TEST_F(Loader, LargeFileReadInPiecesMatchesTheWholeParse) {
  std::string text = "#EXTM3U x-tvg-url=\"http://127.0.0.1/g.xml\"\r\n";
  for (int i = 0; i < 30000; ++i) {
    text += "#EXTINF:-1 tvg-id=\"c" + std::to_string(i) + "\" group-title=\"Séries | Ação " + std::to_string(i % 7) +
            "\",Ép. " + std::to_string(i) + ", ã ç ü 日本\r\n";
    text += "http://127.0.0.1/" + std::to_string(i) + "\r\n\r\n";
  }
  const std::string path = write("grande.m3u", text);
  ASSERT_GT(text.size(), std::size_t{3} << 20);
  const ParsedPlaylist whole = parse_playlist(text, path);
  load_playlist_file(state, path);
  ASSERT_EQ(state.items.size(), 30000u);
  for (std::size_t i = 0; i < state.items.size(); ++i) {
    ASSERT_EQ(state.items[i].name, whole.items[i].name) << i;
    ASSERT_EQ(state.items[i].url, whole.items[i].url) << i;
    ASSERT_EQ(state.items[i].tvg_id, whole.items[i].tvg_id) << i;
  }
  EXPECT_EQ(state.epg_url_buffer, "http://127.0.0.1/g.xml");
  EXPECT_EQ(state.content_tab, ContentKind::Series);

  // A line longer than several reads.
  const std::string long_name(std::size_t{3} << 20, 'x');
  load_playlist_file(state, write("longa.m3u", "#EXTINF:-1," + long_name + "\nhttp://127.0.0.1/l\n"));
  ASSERT_EQ(state.items.size(), 1u);
  EXPECT_EQ(state.items[0].name, long_name);

  // One bad byte far beyond the first piece still fails the whole load.
  text[text.size() - 40] = '\xFF';
  load_playlist_file(state, write("grande-ruim.m3u", text));
  EXPECT_TRUE(state.items.empty());
  EXPECT_EQ(state.status_message, "Erro ao ler arquivo: o arquivo não é texto UTF-8 válido");
}

TEST(Filter, TabCategoryAndSearch) {
  using K = ContentKind;
  const std::vector<CatalogItem> items = {
      {"Jornal HD", "", "Notícias", "", {}, {}, K::Live},        // 0
      {"Esporte", "", "Jornalismo Esportivo", "", {}, {}, K::Live},  // 1: found by its category
      {"Jornal da Noite", "", "Ação", "", {}, {}, K::Movie},      // 2: another tab
      {"ÉPOCA", "", "ação", "", {}, {}, K::Live},                 // 3
      {"Outro", "", "Ação", "", {}, {}, K::Live},                 // 4
  };
  struct Case {
    K tab;
    std::string_view category, search;
    std::vector<std::size_t> visible;
  } cases[] = {
      {K::Live, "", "", {0, 1, 3, 4}},
      {K::Live, "", "  JORNAL ", {0, 1}},
      {K::Live, "", "época", {3}},
      {K::Live, "Ação", "", {4}},  // categories compare exactly
      {K::Live, "ação", "ação", {3}},
      {K::Live, "Notícias", "esporte", {}},
      {K::Movie, "", "jornal", {2}},
      {K::Series, "", "", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(filter_items(items, c.tab, c.category, c.search), c.visible) << c.category << "/" << c.search;

  const auto live = category_entries(items, K::Live);
  ASSERT_EQ(live.size(), 4u);
  // Byte order: upper case first, accented letters after "z".
  EXPECT_EQ(live[0].label, "Ação");
  EXPECT_EQ(live[1].label, "Jornalismo Esportivo");
  EXPECT_EQ(live[2].label, "Notícias");
  EXPECT_EQ(live[3].label, "ação");
  EXPECT_TRUE(category_entries(items, K::Series).empty());
}

}  // namespace
}  // namespace veld
