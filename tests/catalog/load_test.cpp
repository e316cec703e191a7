// Loading a playlist into AppState: the read in pieces, read failures and
// files that are no files, over-long lines, the guide address it finds and
// stores, the tab it picks and the status line with the time of the load.
#include "app/app_state.h"
#include "catalog/filter.h"
#include "catalog/m3u_loader.h"
#include "fake_platform.h"
#include "platform/os_error.h"
#include "text/decode.h"
#include "app/actions.h"

#include <gtest/gtest.h>

#include <tuple>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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

// Lists that are not all UTF-8: each line that is not valid UTF-8 is read
// as Windows-1252, the others stay as they are.
TEST_F(Loader, LinesThatAreNotUtf8AreReadAsWindows1252) {
  std::string fifteen = "#EXTM3U\n";
  for (int i = 1; i <= 15; ++i)
    fifteen += "#EXTINF:-1 group-title=\"Not\xED" "cias\",Canal " + std::to_string(i) + (i == 7 ? " Jos\xE9" : "") +
               "\nhttp://127.0.0.1/" + std::to_string(i) + "\n";
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> names;
    std::string group;
  } cases[] = {
      {"a Latin-1 list", fifteen,
       {"Canal 1", "Canal 2", "Canal 3", "Canal 4", "Canal 5", "Canal 6", "Canal 7 José", "Canal 8", "Canal 9",
        "Canal 10", "Canal 11", "Canal 12", "Canal 13", "Canal 14", "Canal 15"},
       "Notícias"},
      {"Windows-1252 quotes and the euro sign", "#EXTINF:-1 group-title=\"Filmes\",\x93O Pre\xE7o\x94 \x80 9\nhttp://f\n",
       {"“O Preço” € 9"}, "Filmes"},
      {"one bad line among UTF-8 lines",
       "#EXTINF:-1 group-title=\"Séries\",Ação\nhttp://a\n#EXTINF:-1 group-title=\"S\xE9ries\",Cora\xE7\xE3o\nhttp://b\n"
       "#EXTINF:-1 group-title=\"Séries\",Última\nhttp://c\n",
       {"Ação", "Coração", "Última"}, "Séries"},
      {"the five undefined bytes", "#EXTINF:-1,\x81\x8D\x8F\x90\x9D\nhttp://u\n",
       {"\u0081\u008D\u008F\u0090\u009D"}, "Geral"},
      {"CR LF line ends", "#EXTM3U\r\n#EXTINF:-1 group-title=\"Esportes\",Fute\xA0" "bol \xE9\r\nhttp://e\r\n",
       {"Fute\u00A0bol é"}, "Esportes"},
  };
  for (const Case& c : cases) {
    load_playlist_file(state, write("lista.m3u", c.text));
    std::vector<std::string> names;
    for (const CatalogItem& item : state.items) {
      names.push_back(item.name);
      EXPECT_EQ(item.group, c.group) << c.what;
    }
    EXPECT_EQ(names, c.names) << c.what;
    EXPECT_EQ(state.status_message, "Carregados " + std::to_string(c.names.size()) + " itens em 0 ms (lista.m3u)")
        << c.what;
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
    ASSERT_EQ(state.items[i].name(), whole.items[i].name()) << i;
    ASSERT_EQ(state.items[i].url(), whole.items[i].url()) << i;
    ASSERT_EQ(state.items[i].tvg_id(), whole.items[i].tvg_id()) << i;
  }
  EXPECT_EQ(state.epg_url_buffer, "http://127.0.0.1/g.xml");
  EXPECT_EQ(state.content_tab, ContentKind::Series);

  // A line longer than several reads is dropped, with the address that
  // would have completed it; the file itself becomes the item.
  const std::string long_name(std::size_t{3} << 20, 'x');
  load_playlist_file(state, write("longa.m3u", "#EXTINF:-1," + long_name + "\nhttp://127.0.0.1/l\n"));
  ASSERT_EQ(state.items.size(), 1u);
  EXPECT_EQ(state.items[0].name(), "Reproduzir longa.m3u");

  // Latin-1 lines: one across the boundary of the first two pieces, one far
  // beyond. Only those two are read as Windows-1252.
  const auto latin1_entry = [](std::size_t i, std::size_t padding) {
    return "#EXTINF:-1 tvg-logo=\"http://127.0.0.1/" + std::string(padding, 'x') +
           "\" group-title=\"S\xE9ries | A\xE7\xE3o\",\xC9p. " + std::to_string(i) + "\r";
  };
  const auto replace_entry = [&](std::string& list, std::size_t line, std::size_t padding) {
    const auto lines_before = std::count(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(line), '\n');
    const auto item = static_cast<std::size_t>(lines_before - 1) / 3;  // a header, then three lines an entry
    list.replace(line, list.find('\n', line) - line, latin1_entry(item, padding));
    return item;
  };
  const std::size_t piece = std::size_t{1} << 20;
  std::string latin1 = text;
  replace_entry(latin1, latin1.rfind("#EXTINF"), 0);
  const std::size_t cut_line = latin1.rfind("#EXTINF", piece - 200);
  const std::size_t cut_item = replace_entry(latin1, cut_line, 600);
  ASSERT_LT(cut_line, piece);
  ASSERT_GT(latin1.find('\n', cut_line), piece);
  load_playlist_file(state, write("grande-latin1.m3u", latin1));
  ASSERT_EQ(state.items.size(), 30000u);
  for (const std::size_t i : {cut_item, std::size_t{29999}}) {
    EXPECT_EQ(state.items[i].name(), "Ép. " + std::to_string(i));
    EXPECT_EQ(state.items[i].group(), "Séries | Ação");
  }
  for (const std::size_t i : {cut_item - 1, cut_item + 1, std::size_t{29998}}) {
    EXPECT_EQ(state.items[i].name(), whole.items[i].name());
    EXPECT_EQ(state.items[i].group(), whole.items[i].group());
  }
}

// Every item, in order, and the categories in the order they were met.
void expect_same_catalog(const Catalog& read, const Catalog& whole, const std::string& what) {
  ASSERT_EQ(read.size(), whole.size()) << what;
  for (std::size_t i = 0; i < read.size(); ++i) {
    const CatalogItem a = read[i], b = whole[i];
    ASSERT_EQ(std::tie(a.name, a.group, a.category, a.url, a.tvg_id, a.tvg_name, a.kind, a.logo),
              std::tie(b.name, b.group, b.category, b.url, b.tvg_id, b.tvg_name, b.kind, b.logo))
        << what << ", item " << i;
    ASSERT_EQ(read.item_category(i), whole.item_category(i)) << what << ", item " << i;
  }
  ASSERT_EQ(read.category_count(), whole.category_count()) << what;
  for (std::size_t c = 0; c < read.category_count(); ++c) {
    EXPECT_EQ(read.category_label(c), whole.category_label(c)) << what;
    EXPECT_EQ(read.category_info(c).counts, whole.category_info(c).counts) << what;
    EXPECT_EQ(read.category_search_text(c), whole.category_search_text(c)) << what;
  }
  EXPECT_EQ(read.kind_counts(), whole.kind_counts()) << what;
  for (const ContentKind kind : {ContentKind::Live, ContentKind::Movie, ContentKind::Series}) {
    // Each kind's entries in order, whatever segments hold them.
    const auto entries = [kind](const Catalog& c) {
      std::vector<std::tuple<std::uint32_t, std::string_view, std::string_view>> all;
      for (std::size_t s = 0; s < c.segment_count(); ++s) {
        const Catalog::KindPart& part = c.kind_part(kind, s);
        for (std::size_t e = 0; e < part.size(); ++e) all.emplace_back(part.items[e], part.search_text(e), part.key(e));
      }
      return all;
    };
    ASSERT_EQ(entries(read), entries(whole)) << what;
  }
}

// A large list is parsed in stretches on several threads while it is read.
// Whatever a stretch begins after (an entry without its address, an
// unclosed group-title, the header lines, a Latin-1 line, an HLS tag far
// in), the file reads as one walk over its text does.
TEST_F(Loader, ListReadInStretchesMatchesOneWalk) {
  const auto entry = [](std::size_t i) {
    std::string e;
    switch (i % 12) {
      case 0: e = "#EXTINF:-1 tvg-logo=\"http://127.0.0.1/l/" + std::to_string(i) + ".png\" group-title=\"Canais | Aberto " + std::to_string(i % 5) + "\",Canal " + std::to_string(i) + "\n"; break;
      case 1: e = "#EXTINF:-1 tvg-id=\"f" + std::to_string(i) + "\" tvg-logo=\" /l/f.png \" group-title=\"Filmes | Ação\",Filme, parte " + std::to_string(i) + "\r\n"; break;
      case 2: e = "#EXTINF:-1 group-title=\"aberto,Sem fim " + std::to_string(i) + "\n"; break;  // unclosed: the group before
      case 3: e = "#EXTINF:-1 tvg-name=\"Séries\",Sem grupo\n"; break;
      case 4: e = "#EXTINF:-1 tvg-logo=\"s\xE9rie.png\" group-title=\"S\xE9ries | Drama\",\xC9p. " + std::to_string(i) + "\n"; break;  // Latin-1
      case 5: e = "  #EXTINF:-1 group-title=\"Séries | Comédia\",Recuado\n\n# comentário\n"; break;
      case 6: e = "#EXTINF:-1 tvg-logo=\"http://127.0.0.1/l/perdido.png\" group-title=\"Filmes | Ação\",Sem endereço\n"; return e;  // the next entry drops it
      case 7: e = "#EXTINF:-1,\n"; break;
      case 8: e = "#EXTINF:-1 group-title=\"Canais " + std::to_string(i % 300) + "\",Canal\xA0 " + std::to_string(i) + "\n"; break;
      case 9: e = "#EXTINF:-1 group-title=\"\",Vazio\n#EXTVLCOPT:x\n"; break;
      case 10: e = "#EXTINF:-1 group-title=\"Canais | Ελλάδα " + std::to_string(i % 7) + "\",Κανάλι " + std::to_string(i) + "\n"; break;
      default: e = "#extinf:-1,minúsculo\n"; break;
    }
    return e + "http://127.0.0.1/" + std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
  };
  std::string list = "\xEF\xBB\xBF\n\n#EXTINF:-1,Primeiro\nhttp://127.0.0.1/p\n#EXTM3U url-tvg=\"http://127.0.0.1/g.xml\"\n";
  for (std::size_t i = 0; list.size() < (std::size_t{6} << 20); ++i) list += entry(i);
  // Nine MiB where no stretch may begin: every group-title is unclosed.
  std::string unclosed = list;
  for (std::size_t i = 0; unclosed.size() < (std::size_t{16} << 20); ++i)
    unclosed += "#EXTINF:-1 group-title=\"aberto,Aberto " + std::to_string(i) + "\nhttp://127.0.0.1/a\n";
  for (std::size_t i = 0; i < 20000; ++i) unclosed += entry(i);
  // A first stretch without a single entry: the header, then comments.
  std::string late = "#EXTM3U\n";
  while (late.size() < (std::size_t{5} << 19)) late += "# comentário sem entrada\n";
  late += "#EXTINF:-1 group-title=\"Ελλάδα\",Πρώτο\nhttp://127.0.0.1/e\n" + list.substr(3);
  // Lines longer than a list may hold, mid-list: an entry's and one after
  // an address. They are read as if they were not there.
  const std::size_t mid = list.find("\n#EXTINF", std::size_t{3} << 20) + 1;
  const std::string long_entry = "#EXTINF:-1 group-title=\"Longo\",Longo" + std::string(std::size_t{3} << 19, 'y') + "\n";
  const std::string long_tail = "http://127.0.0.1/longo\n" + std::string(std::size_t{5} << 19, 'z') + "\r\n";
  struct Case {
    const char* what;
    std::string text;
    std::string read_as = {};  // the text as one walk reads it, when it differs
  } cases[] = {
      {"lines over the longest a line may be", list.substr(0, mid) + long_entry + long_tail + list.substr(mid),
       list.substr(0, mid) + "http://127.0.0.1/longo\n" + list.substr(mid)},
      {"an extended list", list},
      {"without a final line break", list + "#EXTINF:-1,Último\nhttp://127.0.0.1/u"},
      {"a stretch without a line to begin the next at", unclosed},
      {"a first stretch without entries", late},
      {"an HLS master tag near the end", list + "#EXT-X-STREAM-INF:BANDWIDTH=800000\nhttp://127.0.0.1/v.m3u8\n" + list},
      {"an HLS media tag near the end", list + "#EXT-X-TARGETDURATION:10\n"},
      {"no entries", std::string(std::size_t{3} << 20, '\n') + "http://127.0.0.1/s\n#EXTM3U url-tvg=\"http://x\"\n"},
  };
  int counted_while_read = 0;
  for (const Case& c : cases) {
    const std::string path = write("trechos.m3u", c.text);
    std::string decoded;
    const ParsedPlaylist whole = parse_playlist(text::utf8_lines(c.read_as.empty() ? c.text : c.read_as, decoded), path);
    testing::FakeClock clock;
    auto read = read_playlist_file(path, clock);
    ASSERT_TRUE(std::holds_alternative<PlaylistRead>(read)) << c.what;
    const ParsedPlaylist& parsed = std::get<PlaylistRead>(read).playlist;
    EXPECT_EQ(parsed.header_guide_url, whole.header_guide_url) << c.what;
    expect_same_catalog(parsed.items, whole.items, c.what);
    // The characters the fonts are given: each name, each run of one group
    // and each category once, however the items were read and counted.
    text::CodepointTally tally;
    for (std::size_t i = 0; i < whole.items.size(); ++i) {
      tally.add(whole.items[i].name());
      if (i == 0 || whole.items[i].group() != whole.items[i - 1].group()) tally.add(whole.items[i].group());
    }
    for (std::size_t k = 0; k < whole.items.category_count(); ++k) tally.add(whole.items.category_label(k));
    EXPECT_EQ(count_codepoints(parsed.items), tally.result()) << c.what;
    if (parsed.codepoints) {
      EXPECT_EQ(*parsed.codepoints, tally.result()) << c.what;
      ++counted_while_read;
    }
  }
  EXPECT_GT(counted_while_read, 0);
}

// The file is split by size, so where a stretch is looked for may fall
// anywhere: inside a CRLF pair, inside a character of several bytes, inside
// a line too long to be read (one beginning "#EXTINF:" among them, which no
// stretch may begin at: the entry before it takes the address after it).
// Lists dense in each, shifted by a byte, read as one walk reads them.
TEST_F(Loader, ListCutAnywhereMatchesOneWalk) {
  struct Shape {
    const char* what;
    std::size_t size;
    std::function<void(std::size_t, std::string&, std::string&)> entry;  // appends to the text and to what one walk reads
  };
  const std::string long_line(std::size_t{3} << 19, 'x');
  const Shape shapes[] = {
      {"CRLF pairs", std::size_t{4} << 20,
       [](std::size_t i, std::string& text, std::string& read_as) {
         const std::string e = "#EXTINF:-1 group-title=\"Canais " + std::to_string(i % 9) + "\",Canal " + std::to_string(i) +
                               "\r\n\r\n\r\n\r\n\r\nhttp://127.0.0.1/" + std::to_string(i) + "\r\n\r\n\r\n\r\n\r\n\r\n";
         text += e, read_as += e;
       }},
      {"characters of several bytes", std::size_t{4} << 20,
       [](std::size_t i, std::string& text, std::string& read_as) {
         std::string name;
         for (std::size_t n = 0; n < 60; ++n) name += i % 2 == 0 ? "漢字" : "Ελλάδα";
         const std::string e = "#EXTINF:-1 group-title=\"Séries | Ελληνικά " + std::to_string(i % 4) + "\"," + name +
                               "\nhttp://127.0.0.1/" + std::to_string(i) + "\n";
         text += e, read_as += e;
       }},
      {"lines too long to be read", std::size_t{14} << 20,
       [&](std::size_t i, std::string& text, std::string& read_as) {
         // No stretch may begin at the entry before the long line (its
         // group-title is unclosed), so the long line is the first that
         // could, after a cut in the line of x before it.
         const std::string before = "#EXTINF:-1 group-title=\"aberto,Antes " + std::to_string(i) + "\n";
         const std::string after = "http://127.0.0.1/" + std::to_string(i) + "\n#EXTINF:-1 group-title=\"Curto\",Curto\nhttp://127.0.0.1/c\n";
         text += before + "#EXTINF:-1 group-title=\"Longo\",Longo" + long_line + "\n" + after + long_line + "\r\n";
         read_as += before + after;
       }},
  };
  for (const Shape& shape : shapes) {
    for (const std::size_t shift : {0, 1}) {
      // The header's lines come first, short: a list whose header does not
      // fit in the first piece is read in one walk.
      std::string text = "#EXTM3U\n# " + std::string(shift, '-') + "\n";
      for (int n = 0; n < 20; ++n) text += "# comentário\n";
      std::string read_as = text;
      for (std::size_t i = 0; text.size() < shape.size; ++i) shape.entry(i, text, read_as);
      const std::string what = std::string(shape.what) + ", shifted by " + std::to_string(shift);
      const std::string path = write("cortes.m3u", text);
      std::string decoded;
      const ParsedPlaylist whole = parse_playlist(text::utf8_lines(read_as, decoded), path);
      testing::FakeClock clock;
      auto read = read_playlist_file(path, clock);
      ASSERT_TRUE(std::holds_alternative<PlaylistRead>(read)) << what;
      expect_same_catalog(std::get<PlaylistRead>(read).playlist.items, whole.items, what);
    }
  }
}

// A FIFO waits at open for a writer that may never come (as an unreachable
// network mount does), and a device such as /dev/zero never ends: both are
// refused at once, before any byte is read.
TEST_F(Loader, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
  std::vector<std::string> paths;
#ifdef _WIN32
  paths.push_back("NUL");
#else
  const fs::path fifo = fakes.root.path() / "montagem.m3u";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  paths.push_back(fifo.string());
  paths.push_back("/dev/zero");
#endif
  for (const std::string& path : paths) {
    load_playlist_file(state, write("boa.m3u", mixed_list));
    load_playlist_file(state, path);
    EXPECT_EQ(state.status_message, "Erro ao ler arquivo: não é um arquivo comum") << path;
    EXPECT_TRUE(state.items.empty() && state.visible_items.empty() && state.categories.empty()) << path;
    EXPECT_FALSE(state.playlist_loading) << path;
  }
}

// A line longer than max_playlist_line is dropped wherever it lies, and the
// lines after it are read; one of exactly that length is kept.
TEST_F(Loader, OverLongLinesAreDroppedAndReadingGoesOn) {
  const std::string good_a = "#EXTINF:-1,A\nhttp://127.0.0.1/a\n";
  const std::string good_b = "#EXTINF:-1,B\nhttp://127.0.0.1/b\n";
  const std::string two_mib(std::size_t{2} << 20 | 17, 'x');
  const std::string longest_name(max_playlist_line - std::string_view("#EXTINF:-1,").size(), 'y');
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {"an over-long entry between good ones", good_a + "#EXTINF:-1," + two_mib + "\nhttp://127.0.0.1/l\n" + good_b,
       {"A", "B"}},
      {"an over-long first line", two_mib + two_mib + "\n" + good_a + good_b, {"A", "B"}},
      {"an over-long last line without a line break", good_a + good_b + two_mib, {"A", "B"}},
      {"an over-long line cut by CR LF", good_a + two_mib + "\r\n" + good_b, {"A", "B"}},
      {"over-long lines one after another", good_a + two_mib + "\n" + two_mib + "\n\n" + good_b, {"A", "B"}},
      {"the longest line kept, across a piece boundary", good_a + "#EXTINF:-1," + longest_name + "\nhttp://y\n" + good_b,
       {"A", longest_name, "B"}},
  };
  for (const Case& c : cases) {
    load_playlist_file(state, write("longa.m3u", c.text));
    std::vector<std::string> names;
    for (const CatalogItem& item : state.items) names.push_back(item.name);
    EXPECT_EQ(names, c.names) << c.what;
    EXPECT_TRUE(state.status_message.starts_with("Carregados " + std::to_string(c.names.size()) + " itens"))
        << c.what << ": " << state.status_message;
  }
}

#ifndef _WIN32
// The peak memory of reading `path`, measured in a child process of its own
// (beyond what it held before), in bytes; -1 when the child failed.
long long peak_memory_of_read(const std::string& path, std::size_t& items) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    testing::FakeClock clock;
    const auto read = read_playlist_file(path, clock);
    ::getrusage(RUSAGE_SELF, &after);
    const long long result[2] = {static_cast<long long>(after.ru_maxrss - before.ru_maxrss) * 1024,
                                 std::holds_alternative<PlaylistRead>(read)
                                     ? static_cast<long long>(std::get<PlaylistRead>(read).playlist.items.size())
                                     : -1};
    const bool sent = ::write(pipe_ends[1], result, sizeof result) == static_cast<ssize_t>(sizeof result);
    ::_exit(sent ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  long long result[2] = {-1, -1};
  const bool got = child > 0 && ::read(pipe_ends[0], result, sizeof result) == static_cast<ssize_t>(sizeof result);
  ::close(pipe_ends[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  items = static_cast<std::size_t>(result[1]);
  return result[0];
}

// A file without a line break once took twice its size (2 GB cost 4.2 GB);
// now one of 1 GiB (sparse: it costs no disk) is read in a few pieces of
// memory, and the entry after it loads.
TEST(LoaderMemory, AFileWithoutLineBreaksIsReadInBoundedMemory) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "sem-quebras.m3u";
  const std::uint64_t size = std::uint64_t{1} << 30;
  {
    std::ofstream(path, std::ios::binary) << "#EXTM3U ";
    fs::resize_file(path, size);
    std::ofstream(path, std::ios::binary | std::ios::app) << "\n#EXTINF:-1,Depois\nhttp://127.0.0.1/d\n";
  }
  std::size_t items = 0;
  const long long peak = peak_memory_of_read(path.string(), items);
  ASSERT_GE(peak, 0) << "the child failed";
  EXPECT_EQ(items, 1u);
  std::printf("peak memory reading %llu MiB without a line break: %.1f MiB\n",
              static_cast<unsigned long long>(size >> 20), static_cast<double>(peak) / (1 << 20));
  EXPECT_LT(peak, 64ll << 20);
}

// A clock that moves on one microsecond for every byte this process has read
// from files: the time of a load is then the bytes read within it.
class BytesReadClock final : public platform::Clock {
public:
  std::chrono::steady_clock::time_point monotonic_now() const override {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
      if (key == "rchar:") break;
    return std::chrono::steady_clock::time_point(std::chrono::microseconds(value));
  }
  platform::LocalTime local_now() const override { return {}; }
};

// A 2 GB list was once reported as loaded in 1623 ms after 13.7 s: only the
// work between reads was counted. The whole load is, the read included.
TEST(LoaderTime, TheReportedTimeCountsTheRead) {
  if (!fs::exists("/proc/self/io")) GTEST_SKIP() << "no /proc/self/io";
  testing::SandboxedPlatform fakes;
  BytesReadClock clock;
  platform::Platform with_clock{fakes.environment, fakes.processes, fakes.child_windows, fakes.pipe_writer,
                                fakes.data_protection, clock, fakes.file_dialog, fakes.jobs};
  AppState state(with_clock);
  std::string text = "#EXTINF:-1,A\nhttp://127.0.0.1/a\n";
  while (text.size() < (std::size_t{3} << 20)) text += "# " + std::string(98, 'c') + "\n";
  const fs::path path = fakes.root.path() / "lista.m3u";
  std::ofstream(path, std::ios::binary) << text;
  load_playlist_file(state, path.string());
  std::istringstream status(state.status_message);
  std::string carregados, em, ms;
  std::size_t count = 0;
  long long elapsed = -1;
  status >> carregados >> count >> em >> em >> elapsed >> ms;
  EXPECT_EQ(count, 1u) << state.status_message;
  EXPECT_GE(elapsed, static_cast<long long>(text.size() / 1000)) << state.status_message;
}
#endif

TEST(Filter, TabCategoryAndSearch) {
  using K = ContentKind;
  const Catalog items = {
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
