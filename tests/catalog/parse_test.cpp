// The playlist parse, classification and channel keys: tables of the cases
// that real lists contain, and the real-world corpus read end to end.
#include "catalog/channel_key.h"
#include "catalog/classify.h"
#include "catalog/m3u_loader.h"
#include "fake_platform.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace veld {
namespace {

namespace fs = std::filesystem;

// Feeds short playlist texts and whole files to the parser and compares the items that come out.
// Table tests pass text straight to parse_playlist, the classifier, the key maker or the guide
// address functions, while file tests go through read_playlist_file with a fake clock and paths
// built from real_dir. Parsed items are read in two ways: indexing the list gives an entry with
// calls such as name(), and binding or converting that entry to CatalogItem gives plain fields.
// The tests share no changing state, so they can run in any order.
const std::string real_dir = VELD_REAL_FIXTURES_DIR;

// Comparing the whole vector checks the number and order of items as well as their names, so
// callers need no separate size check.
std::vector<std::string> names_of(const ParsedPlaylist& p) {
  std::vector<std::string> names;
  for (const CatalogItem& item : p.items) names.push_back(item.name);
  return names;
}

TEST(PlaylistShape, MarkersAnywhereChooseTheShape) {
  // STREAM-INF inside a comment of an ordinary list still makes it a master.
  const ParsedPlaylist master =
      parse_playlist("#EXTM3U\n# see #EXT-X-STREAM-INF docs\n#EXTINF:-1,Canal A\nhttp://a\n", "/p/lista.m3u");
  // The file itself is the one item. The EXTINF line counts for nothing once the shape is master,
  // and its address is skipped because no STREAM-INF label is pending.
  ASSERT_EQ(master.items.size(), 1u);
  EXPECT_EQ(master.items[0].name(), "Qualidade Automática (Master HLS)");
  EXPECT_EQ(master.items[0].group(), "Stream Adaptativo");
  EXPECT_EQ(master.items[0].category(), "Stream Adaptativo");
  EXPECT_EQ(master.items[0].url(), "/p/lista.m3u");
  EXPECT_EQ(master.items[0].kind(), ContentKind::Live);

  // A media playlist is one item, the file itself, even for EVENT lists;
  // the media markers win over STREAM-INF.
  for (std::string_view text : {"#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:9.0,\nseg1.ts\n",
                                "#EXTM3U\n#EXT-X-PLAYLIST-TYPE:EVENT\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n"}) {
    const ParsedPlaylist media = parse_playlist(text, "/videos/aula.m3u8");
    ASSERT_EQ(media.items.size(), 1u) << text;
    // Indexing gives an entry that converts to CatalogItem. The const reference keeps that
    // temporary alive to the end of the loop body, so its fields can be read below.
    const CatalogItem& item = media.items[0];
    EXPECT_EQ(item.name, "Reproduzir aula.m3u8");
    EXPECT_EQ(item.group, "Vídeo HLS (VOD)");
    EXPECT_EQ(item.category, "Vídeo HLS (VOD)");
    EXPECT_EQ(item.kind, ContentKind::Movie);
    EXPECT_EQ(item.url, "/videos/aula.m3u8");
    EXPECT_FALSE(item.tvg_id || item.tvg_name);
  }
  // The path "/" has no file name to put after "Reproduzir", so the fixed words "Vídeo HLS" take
  // its place.
  EXPECT_EQ(parse_playlist("#EXT-X-TARGETDURATION:4\n", "/").items[0].name(), "Reproduzir Vídeo HLS");
}

// Bits per second are divided by 1000, so 2560000 reads as 2560 kbps. A BANDWIDTH that is there
// but is no usable number still prints as 0 kbps, while one that is absent leaves its part out of
// the label. With neither attribute only "Qualidade " remains, with its trailing space.
TEST(PlaylistShape, MasterVariantLabels) {
  struct Case {
    std::string_view stream_inf, label;
  } cases[] = {
      {"BANDWIDTH=2560000,RESOLUTION=1280x720", "Qualidade 1280x720 (2560 kbps)"},
      {"RESOLUTION=640x360", "Qualidade 640x360"},
      {"PROGRAM-ID=1, BANDWIDTH=40000", "Qualidade 40 kbps"},
      {"BANDWIDTH=abc,RESOLUTION=1x1", "Qualidade 1x1 (0 kbps)"},
      {"BANDWIDTH=+2000", "Qualidade 2 kbps"},
      {"BANDWIDTH=99999999999999999999999", "Qualidade 0 kbps"},  // overflow
      {"BANDWIDTH=", "Qualidade 0 kbps"},
      {"AVERAGE-BANDWIDTH=1000000,BANDWIDTH=3000000", "Qualidade 1000 kbps"},
      {"PROGRAM-ID=1", "Qualidade "},
      {"", "Qualidade "},
  };
  for (const Case& c : cases) {
    const std::string text = "#EXTM3U\n#EXT-X-STREAM-INF:" + std::string(c.stream_inf) + "\n  v/index.m3u8  \n";
    const ParsedPlaylist p = parse_playlist(text, "/m.m3u8");
    // Item 0 is the automatic entry for the master file, so the variant under test is item 1. The
    // assertion stops the test before an index past the end.
    ASSERT_EQ(p.items.size(), 2u) << c.stream_inf;
    EXPECT_EQ(p.items[1].name(), c.label) << c.stream_inf;
    EXPECT_EQ(p.items[1].url(), "v/index.m3u8");  // trimmed, not resolved
    EXPECT_EQ(p.items[1].group(), "Resoluções HLS");
    EXPECT_EQ(p.items[1].kind(), ContentKind::Live);
  }
  // Two STREAM-INF lines in a row: the second label names the next address;
  // an address with no label pending is skipped.
  const ParsedPlaylist p = parse_playlist(
      "#EXT-X-STREAM-INF:RESOLUTION=1x1\n#EXT-X-STREAM-INF:RESOLUTION=2x2\na.m3u8\nb.m3u8\n", "/m.m3u8");
  EXPECT_EQ(names_of(p), (std::vector<std::string>{"Qualidade Automática (Master HLS)", "Qualidade 2x2"}));
}

// What one parsed item should hold. Rows fill the fields by position, so a new field must go at
// the end with a default, as logo does, or the tables below shift. A row that leaves logo out
// still checks something: that the item has none.
struct Entry {
  std::string name, group, category;
  std::optional<std::string> tvg_id, tvg_name;
  ContentKind kind;
  std::string url;
  std::optional<std::string> logo = std::nullopt;
};

// Compares a playlist with the expected rows, field by field and in order. The size assertion
// returns from this helper alone, before the loop can index past the shorter list; the calling
// test goes on to its next case. The context and row number in each message tell which table row
// failed.
void expect_items(const ParsedPlaylist& p, const std::vector<Entry>& expected, std::string_view context) {
  ASSERT_EQ(p.items.size(), expected.size()) << context;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const CatalogItem& got = p.items[i];
    const Entry& want = expected[i];
    EXPECT_EQ(got.name, want.name) << context << " #" << i;
    EXPECT_EQ(got.group, want.group) << context << " #" << i;
    EXPECT_EQ(got.category, want.category) << context << " #" << i;
    EXPECT_EQ(got.tvg_id, want.tvg_id) << context << " #" << i;
    EXPECT_EQ(got.tvg_name, want.tvg_name) << context << " #" << i;
    EXPECT_EQ(got.kind, want.kind) << context << " #" << i;
    EXPECT_EQ(got.url, want.url) << context << " #" << i;
    EXPECT_EQ(got.logo, want.logo) << context << " #" << i;
  }
}

// The group carries over from entry to entry, as the unterminated group-title case shows: A sets
// "Séries | Drama", B's open quote leaves it in force, C has no group-title and goes back to
// "Geral", and D's open quote then keeps "Geral". The kind and category follow the group that
// results, so B is a series although its own line says Filmes.
TEST(ExtendedM3u, EntriesAndFallbacks) {
  using K = ContentKind;
  struct Case {
    const char* what;
    std::string text;
    std::vector<Entry> items;
  } cases[] = {
      {"a comma inside the title stays in the name; a blank tvg-id is absent",
       "#EXTINF:-1 tvg-id=\"  \" group-title=\"Filmes | Ação\",Título, parte 2\nhttp://x/1\n",
       {{"Título, parte 2", "Filmes | Ação", "Ação", {}, {}, K::Movie, "http://x/1"}}},
      {"commas inside quoted values are not the name's comma",
       "#EXTINF:-1 tvg-name=\"The Good, the Bad\" tvg-logo=\"http://l/a,b.png\",The Good, the Bad\nhttp://x/2\n",
       {{"The Good, the Bad", "Geral", "Geral", {}, "The Good, the Bad", K::Live, "http://x/2", "http://l/a,b.png"}}},
      {"unbalanced quotes fall back to the last comma",
       "#EXTINF:-1 tvg-id=SaabTV.so\" status=\"online\",Saab TV\nhttp://x/3\n",
       {{"Saab TV", "Geral", "Geral", {}, {}, K::Live, "http://x/3"}}},
      {"a comma followed by spaces only, or no comma, gives the fallback name",
       "#EXTINF:-1 tvg-id=\" id.1 \",   \nhttp://x/4\n#EXTINF:-1\nhttp://x/5\n",
       {{"Canal sem nome", "Geral", "Geral", "id.1", {}, K::Live, "http://x/4"},
        {"Canal sem nome", "Geral", "Geral", {}, {}, K::Live, "http://x/5"}}},
      {"an unterminated group-title keeps the previous group; a missing one resets it",
       "#EXTINF:-1 group-title=\"Séries | Drama\",A\nhttp://a\n#EXTINF:-1 group-title=\"Filmes,B\nhttp://b\n"
       "#EXTINF:-1,C\nhttp://c\n#EXTINF:-1 group-title=\"Filmes,D\nhttp://d\n",
       {{"A", "Séries | Drama", "Drama", {}, {}, K::Series, "http://a"},
        {"B", "Séries | Drama", "Drama", {}, {}, K::Series, "http://b"},
        {"C", "Geral", "Geral", {}, {}, K::Live, "http://c"},
        {"D", "Geral", "Geral", {}, {}, K::Live, "http://d"}}},
      {"an empty group-title stays empty and classifies as Geral",
       "#EXTINF:-1 group-title=\"\",E\nhttp://e\n", {{"E", "", "Geral", {}, {}, K::Live, "http://e"}}},
      {"two EXTINF lines before one address: only the second; a dangling entry at the end is dropped",
       "#EXTINF:-1,Primeiro\n#EXTINF:-1,Segundo\nhttp://s\n#EXTINF:-1,Sem endereço\n",
       {{"Segundo", "Geral", "Geral", {}, {}, K::Live, "http://s"}}},
      {"directives, blank lines, CR LF and indentation between an entry and its address",
       "#EXTM3U\r\n  #EXTINF:-1 tvg-name=\"  N  \" group-title=\"Canais | Notícias\", Jornal HD \r\n\r\n"
       "#EXTVLCOPT:http-user-agent=x\r\n   http://j/1 \r\n",
       {{"Jornal HD", "Canais | Notícias", "Notícias", {}, "N", K::Live, "http://j/1"}}},
      {"tags not written exactly as #EXTINF: are skipped like comments",
       "#extinf:-1,minúsculo\nhttp://l\n#EXTINF-1 tvg-id=\"x\",Sem dois pontos\nhttp://m\n#EXTINF:-1,Certo\nhttp://n\n",
       {{"Certo", "Geral", "Geral", {}, {}, K::Live, "http://n"}}},
  };
  for (const Case& c : cases) expect_items(parse_playlist(c.text, "/l.m3u"), c.items, c.what);
}

// tvg-logo is found by the rule that finds tvg-id: the first `tvg-logo="`
// of the line, up to the next quote, trimmed, absent when blank or open.
TEST(ExtendedM3u, LogoAttribute) {
  struct Case {
    const char* what;
    std::string attributes;
    std::optional<std::string> logo;
  } cases[] = {
      {"a plain address", "tvg-logo=\"http://127.0.0.1/l/a.png\"", "http://127.0.0.1/l/a.png"},
      {"none", "tvg-id=\"a\"", std::nullopt},
      {"trimmed", "tvg-logo=\"  http://127.0.0.1/l/b.png\t\"", "http://127.0.0.1/l/b.png"},
      {"blank", "tvg-logo=\"   \"", std::nullopt},
      {"empty", "tvg-logo=\"\"", std::nullopt},
      {"no closing quote", "tvg-logo=\"http://127.0.0.1/l/c.png", std::nullopt},
      {"single quotes are not the rule's quotes", "tvg-logo='http://127.0.0.1/l/d.png'", std::nullopt},
      {"a space before the equals sign", "tvg-logo =\"http://127.0.0.1/l/e.png\"", std::nullopt},
      {"upper case is another attribute", "TVG-LOGO=\"http://127.0.0.1/l/f.png\"", std::nullopt},
      {"the first of two", "tvg-logo=\"/l/1.png\" tvg-logo=\"/l/2.png\"", "/l/1.png"},
      {"the name as the end of a longer one, as a substring search finds it", "x-tvg-logo=\"/l/x.png\"",
       "/l/x.png"},
      {"a file path with a comma", "tvg-logo=\"/l/a, b.png\"", "/l/a, b.png"},
  };
  for (const Case& c : cases) {
    // group-title must come before the attribute under test. Were it after, the open quote of the
    // "no closing quote" case would be closed by the first quote of group-title, and a logo would
    // be found. In this order that line has three quotes, so the name is taken from the last comma
    // and is still "Nome".
    const std::string text = "#EXTINF:-1 group-title=\"G\" " + c.attributes + ",Nome\nhttp://127.0.0.1/1\n";
    const ParsedPlaylist p = parse_playlist(text, "/l.m3u");
    ASSERT_EQ(p.items.size(), 1u) << c.what;
    EXPECT_EQ(p.items[0].logo(), c.logo) << c.what;
    // The logo's text sits among the item's texts: the others are intact.
    EXPECT_EQ(p.items[0].name(), "Nome") << c.what;
    EXPECT_EQ(p.items[0].url(), "http://127.0.0.1/1") << c.what;
    EXPECT_EQ(p.items[0].group(), "G") << c.what;
  }
}

// Logos that share a folder keep it once per stretch of the file: every
// address still reads back whole, whether it shared its folder, had none
// worth sharing, came after an entry dropped for want of an address, or
// came after the stretch's table of folders was full.
TEST(ExtendedM3u, LogosSharingAFolderReadBackWhole) {
  // The addresses expected back, in file order. Each one added here must also pass through entry()
  // with an address, or the lists no longer line up.
  std::vector<std::string> logos = {
      "http://127.0.0.1:8080/images/a.png",
      "http://127.0.0.1:8080/images/b.png",
      "http://127.0.0.1:8080/outras/c.png",
      "http://127.0.0.1:8080/images/d.png",
      "/l/e.png",                                        // a folder too short to share
      "logo.png",                                        // no folder
      "http://127.0.0.1:8080/images/",                   // nothing after the folder
      "data:image/png;base64,iVBORw0KGgo/AAAANSUhEUg==",  // an inline image
  };
  std::string text = "#EXTM3U\n";
  // Appends one entry to the text. The text's length so far goes into the address, and as the text
  // only grows, no two addresses are the same. Without an address the EXTINF line stays pending
  // until the next EXTINF replaces it, so that logo yields no item.
  const auto entry = [&](const std::string& logo, bool with_address) {
    text += "#EXTINF:-1 tvg-logo=\"" + logo + "\" group-title=\"G\",Canal\n";
    if (with_address) text += "http://127.0.0.1/" + std::to_string(text.size()) + "\n";
  };
  for (const std::string& logo : logos) entry(logo, true);
  // A folder first met by an entry that never gets its address.
  entry("http://127.0.0.1:8080/perdida/x.png", false);
  logos.push_back("http://127.0.0.1:8080/perdida/y.png");
  entry(logos.back(), true);
  // More folders than one stretch keeps.
  for (int i = 0; i < 300; ++i) {
    logos.push_back("http://127.0.0.1:8080/pasta" + std::to_string(i) + "/logo.png");
    entry(logos.back(), true);
  }
  // Goes back to the folder of the very first logo, now that 300 others have been met in between.
  logos.push_back("http://127.0.0.1:8080/images/z.png");
  entry(logos.back(), true);

  const ParsedPlaylist p = parse_playlist(text, "/l.m3u");
  // 8 logos from the list, 1 after the dropped entry, 300 folders and the last one make 310 items.
  // A dropped entry that slipped in would make 311.
  ASSERT_EQ(p.items.size(), logos.size());
  for (std::size_t i = 0; i < logos.size(); ++i) {
    EXPECT_EQ(p.items[i].logo(), logos[i]) << i;
    EXPECT_EQ(p.items[i].name(), "Canal") << i;
    // Converting to CatalogItem is a second way to read the logo, apart from the accessor, and it
    // must give the same whole address.
    EXPECT_EQ(CatalogItem(p.items[i]).logo, logos[i]) << i;
  }
}

// A header or entry tag counts only when its line starts with it, so three bytes left in front of
// "#" would hide the guide address in the first text and lose the entry "Primeiro" in the second.
// The guide function is also called by itself, as it must drop the mark without the parser's help.
TEST(ExtendedM3u, ByteOrderMarkIsDropped) {
  const ParsedPlaylist header = parse_playlist(
      "\xEF\xBB\xBF#EXTM3U url-tvg=\"http://127.0.0.1/guia.xml\"\n#EXTINF:-1,A\nhttp://a\n", "/l.m3u");
  EXPECT_EQ(header.header_guide_url, "http://127.0.0.1/guia.xml");
  EXPECT_EQ(names_of(header), std::vector<std::string>{"A"});
  EXPECT_EQ(extract_header_guide_url("\xEF\xBB\xBF#EXTM3U url-tvg=\"http://g\"\n"), "http://g");

  const ParsedPlaylist first = parse_playlist("\xEF\xBB\xBF#EXTINF:-1,Primeiro\nhttp://1\n#EXTINF:-1,B\nhttp://2\n", "/l");
  EXPECT_EQ(names_of(first), (std::vector<std::string>{"Primeiro", "B"}));
}

// Addresses with no EXTINF line before them are not entries, and neither is an EXTINF line with no
// address after it. In each case the result is one item that plays the file itself, so the list is
// never empty.
TEST(ExtendedM3u, FilesWithoutEntriesBecomeOneItem) {
  for (std::string_view text : {"", "#EXTM3U\n", "http://a/1.ts\nhttp://a/2.ts\n", "#EXTINF:-1,Sem endereço"}) {
    const ParsedPlaylist p = parse_playlist(text, "/home/u/Vídeos/filme.m3u");
    ASSERT_EQ(p.items.size(), 1u) << text;
    EXPECT_EQ(p.items[0].name(), "Reproduzir filme.m3u");
    EXPECT_EQ(p.items[0].group(), "Vídeo Individual");
    EXPECT_EQ(p.items[0].category(), "Vídeo Individual");
    EXPECT_EQ(p.items[0].kind(), ContentKind::Live);
    EXPECT_EQ(p.items[0].url(), "/home/u/Vídeos/filme.m3u");
  }
  EXPECT_EQ(parse_playlist("", "/tmp/").items[0].name(), "Reproduzir Vídeo");
  // The byte FF cannot occur in UTF-8, so this file name is not shown and the fixed name is used,
  // as for a path that ends in a slash.
  EXPECT_EQ(parse_playlist("", "/tmp/\xFF.m3u").items[0].name(), "Reproduzir Vídeo");
}

TEST(GuideAddresses, HeaderGuideUrl) {
  struct Case {
    std::string text;
    std::optional<std::string> url;
  } cases[] = {
      {"#EXTM3U url-tvg=\" http://a/g.xml \"\n", "http://a/g.xml"},
      {"#EXTM3U x-tvg-url=\"http://a/1.xml, http://a/2.xml\"\r\n", "http://a/1.xml, http://a/2.xml"},
      {"#EXTM3U url-tvg=\"  \" x-tvg-url=\"http://b\"\n", "http://b"},
      {"#EXTM3U url-tvg=\"http://unterminated\n", std::nullopt},
      {" #EXTM3U url-tvg=\"http://indented\"\n", std::nullopt},
      {"#EXTINF:-1 url-tvg=\"http://not-a-header\",A\n", std::nullopt},
      {std::string(19, '\n') + "#EXTM3U url-tvg=\"http://line20\"\n", "http://line20"},
      {std::string(20, '\n') + "#EXTM3U url-tvg=\"http://line21\"\n", std::nullopt},
      {"#EXTM3U\n#EXTM3U x-tvg-url=\"http://second\"", "http://second"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extract_header_guide_url(c.text), c.url) << c.text;
    // The parser must give the same answer as the function on its own, for every row.
    EXPECT_EQ(parse_playlist(c.text, "/l").header_guide_url, c.url) << c.text;
  }
}

TEST(GuideAddresses, XtreamGuideUrl) {
  EXPECT_EQ(derive_xtream_guide_url("http://srv:8080/get.php?username=u&password=p&type=m3u_plus"),
            "http://srv:8080/xmltv.php?username=u&password=p&type=m3u_plus");
  EXPECT_EQ(derive_xtream_guide_url("http://a/get.php?x=/get.php?"), "http://a/xmltv.php?x=/xmltv.php?");
  EXPECT_EQ(derive_xtream_guide_url("http://a/get.php"), std::nullopt);
  EXPECT_EQ(derive_xtream_guide_url("http://a/lista.m3u"), std::nullopt);
}

// The part before the first bar is dropped from the category only when it is a keyword: "Filmes |
// Ação" gives "Ação", but "Drama | Séries" stays whole and is a series by the word found later in
// it. If nothing is left after the bar, as in "Filmes |", the category is "Geral". A live prefix
// settles the kind before later words are looked at, so "TV | Filmes" is live, while "TV Séries"
// has no bar and is a series.
TEST(Classification, GroupTitles) {
  using K = ContentKind;
  struct Case {
    std::string_view group;
    K kind;
    std::string_view category;
  } cases[] = {
      {"Filmes | Ação", K::Movie, "Ação"},
      {"SÉRIES | Drama", K::Series, "Drama"},
      {"Canais | Esportes", K::Live, "Esportes"},
      {"Filmes |", K::Movie, "Geral"},
      {"Drama | Séries", K::Series, "Drama | Séries"},
      {"Novelas - Temporada 2", K::Series, "Novelas - Temporada 2"},
      {"Temporada | Ação", K::Series, "Temporada | Ação"},  // "temporada" is no prefix keyword
      {"TV | Filmes", K::Live, "Filmes"},                 // live keywords decide only as a prefix
      {"Cinema 4K", K::Movie, "Cinema 4K"},
      {"VOD|Terror", K::Movie, "Terror"},
      {"TV Séries", K::Series, "TV Séries"},
      {"| Esportes", K::Live, "| Esportes"},
      {"Esportes", K::Live, "Esportes"},
      {"   ", K::Live, "Geral"},
      {"", K::Live, "Geral"},
      {"  Séries  |  Anime  ", K::Series, "Anime"},
  };
  for (const Case& c : cases) {
    const Classification got = classify_group(c.group);
    EXPECT_EQ(got.kind, c.kind) << c.group;
    EXPECT_EQ(got.category, c.category) << c.group;
  }
}

// A short country prefix is cut only when a colon or bar follows it: "BR: Globo HD" loses "br" and
// then the quality word, leaving "globo", while the brackets of "[BR]" just become spaces and "br"
// stays. "Discovery Channel:" is not taken for such a prefix and keeps its colon. A name made only
// of quality words has an empty key, which callers must expect.
TEST(ChannelKeys, Keys) {
  struct Case {
    std::string_view name, key;
  } cases[] = {
      {"BR: Globo HD", "globo"},
      {"[BR] ESPN 2 FHD", "br espn 2"},
      {"PT | RTP 1 (720p)", "rtp 1"},
      {"Discovery Channel: HD", "discovery channel:"},
      {"HBO.HD", "hbo"},
      {"Cinema_1080p.mkv", "cinema mkv"},
      {"Canal+ Sport", "canal+ sport"},
      {"Record News (Plus +)", "record news"},
      {"HD", ""},
      {"ÉPOCA\xC2\xA0TV  UHD", "época tv"},  // Unicode lower-casing and white space
      {":Globo", "globo"},
  };
  for (const Case& c : cases) EXPECT_EQ(channel_match_key(c.name), c.key) << c.name;
}

// Builds a catalog from names and kinds, the two things the search for alternatives compares. The
// other fields are left blank and filled by position, so the order here must follow that of
// CatalogItem.
Catalog catalog(std::initializer_list<std::pair<const char*, ContentKind>> entries) {
  Catalog items;
  for (const auto& [name, kind] : entries) items.push_back(CatalogItem{name, "", "", "", {}, {}, kind});
  return items;
}

TEST(ChannelKeys, Alternatives) {
  using K = ContentKind;
  const auto globo = catalog({{"Globo HD", K::Live}, {"Globo SP", K::Live}, {"GloboNews", K::Live},
                              {"Globo", K::Movie}, {"Globo FHD", K::Live}, {"BR: Globo", K::Live},
                              {"HD", K::Live}, {"Record", K::Live}});
  // The target's key is "globo". Entries 1 and 2 have keys that begin with it, 4 and 5 have the
  // same key, and 6 is in because its key is empty, and any key begins with an empty one. Entry 3
  // has the right key but is a film, and 7 shares nothing.
  EXPECT_EQ(find_alternatives(0, globo), (std::vector<std::size_t>{1, 2, 4, 5, 6}));

  const auto sbt = catalog({{"SBT HD", K::Live}, {"SBT SP", K::Live}, {"SBTV", K::Live}, {"SBT", K::Live}});
  // A key of three bytes must match exactly. "SBT SP" and "SBTV" both begin with "sbt" and would
  // pass for a longer key, but only the plain "SBT" at 3 is taken.
  EXPECT_EQ(find_alternatives(0, sbt), std::vector<std::size_t>{3});

  const auto short_keys = catalog({{"TV", K::Live}, {"HD 4K", K::Live}, {"TV", K::Live}, {"HD", K::Live}});
  // Keys of up to two bytes find nothing, not even the same name: entry 2 is also "TV". Index 9 is
  // past the end of the four entries and gives an empty result as well.
  EXPECT_TRUE(find_alternatives(0, short_keys).empty());
  EXPECT_TRUE(find_alternatives(1, short_keys).empty());
  EXPECT_TRUE(find_alternatives(9, short_keys).empty());

  // Never itself, but its exact duplicate; at most six, in catalog order.
  Catalog many;
  for (int i = 0; i < 10; ++i) many.push_back(CatalogItem{"ESPN HD", "", "", "", {}, {}, K::Live});
  // Nine others match, but the search stops at six. Entry 3 is skipped without using up a place,
  // so the last one found is 6.
  EXPECT_EQ(find_alternatives(3, many), (std::vector<std::size_t>{0, 1, 2, 4, 5, 6}));
}

// The scan stops comparing a name once its key departs from the target's:
// on real names it must agree with the plain reading of the rule.
TEST(ChannelKeys, AlternativesAgreeWithThePlainRuleOnRealNames) {
  // The rule written out in full, with a complete key made for each name it looks at. It must
  // change together with find_alternatives: the limits of 2 and 3 bytes, the same kind and the cap
  // of six are all repeated here. It indexes the failed item without a check, so the caller must
  // pass a valid position.
  const auto plain = [](std::size_t failed, const Catalog& items) {
    std::vector<std::size_t> found;
    const std::string target = channel_match_key(items[failed].name());
    if (target.size() <= 2) return found;
    for (std::size_t i = 0; i < items.size() && found.size() < 6; ++i) {
      if (i == failed || items[i].kind() != items[failed].kind()) continue;
      const std::string key = channel_match_key(items[i].name());
      if (key == target || (target.size() != 3 && (key.starts_with(target) || target.starts_with(key))))
        found.push_back(i);
    }
    return found;
  };
  testing::FakeClock clock;
  for (const char* file : {"m3u/iptvorg-965bc16_unsorted.m3u", "m3u/iptvorg-caebe21_unsorted.m3u"}) {
    auto read = read_playlist_file(real_dir + "/" + file, clock);
    // A reference into the variant held by read, which must therefore stay in scope for the loop.
    // If the file could not be read, std::get throws and the test fails here.
    const auto& items = std::get<PlaylistRead>(read).playlist.items;
    // Takes every 29th item as the target: 0, 29, 58 and so on. The plain rule may make a key for
    // the whole list for each target, so a smaller step covers more names but costs time in
    // proportion.
    for (std::size_t f = 0; f < items.size(); f += 29)
      EXPECT_EQ(find_alternatives(f, items), plain(f, items)) << file << " #" << f << " " << items[f].name();
  }
}

// Every real-world file reads without a fault, and every item keeps the
// invariants the rest of the program relies on.
TEST(RealPlaylists, EveryFileReadsWithItsInvariants) {
  testing::FakeClock clock;
  int files = 0, read = 0;
  for (const char* folder : {"m3u", "hls"}) {
    for (const auto& entry : fs::directory_iterator(real_dir + "/" + folder)) {
      ++files;
      const std::string path = entry.path().string();
      auto result = read_playlist_file(path, clock);
      // A file that cannot be read is passed over here but not forgotten: read falls behind files,
      // and the count after the loops fails.
      if (std::holds_alternative<PlaylistReadError>(result)) continue;
      ++read;
      const ParsedPlaylist& p = std::get<PlaylistRead>(result).playlist;
      ASSERT_FALSE(p.items.empty()) << path;
      for (const CatalogItem& item : p.items) {
        EXPECT_FALSE(item.name.empty()) << path;
        EXPECT_FALSE(item.url.empty()) << path;
        for (const auto& attribute : {item.tvg_id, item.tvg_name})
          if (attribute) {
            EXPECT_EQ(text::trim(*attribute), *attribute) << path;
          }
        // The kind and category stored by the parser must be what the item's group gives when
        // classified afresh. This binds the fixed groups of one-item playlists too: "Vídeo HLS
        // (VOD)" has to classify as a film with the whole title as its category.
        const Classification c = classify_group(item.group);
        EXPECT_EQ(c.kind, item.kind) << path;
        EXPECT_EQ(c.category, item.category) << path;
      }
    }
  }
  // Counts everything in both folders, so adding or removing a fixture means changing both
  // numbers.
  EXPECT_EQ(files, 77);
  EXPECT_EQ(read, 77);  // the GBK and the UTF-16 list too, their lines read as Windows-1252
}

// Reads one fixture and hands over its playlist. ASSERT macros cannot be used in a function that
// returns a value, so a failed read is recorded with ADD_FAILURE and an empty playlist comes back.
// Callers should check the size before they index it.
ParsedPlaylist read_real(const std::string& relative) {
  testing::FakeClock clock;
  auto result = read_playlist_file(real_dir + "/" + relative, clock);
  if (auto* error = std::get_if<PlaylistReadError>(&result)) {
    ADD_FAILURE() << relative << ": " << error->description;
    return {};
  }
  // The playlist is a part of the local variant, which a plain return would copy; the move hands
  // its contents over instead.
  return std::move(std::get<PlaylistRead>(result).playlist);
}

TEST(RealPlaylists, WhatTheFilesSay) {
  {
    // Indented lines, a tvg-ID spelled in capitals, a comma inside a logo URL.
    const ParsedPlaylist p = read_real("m3u/iptvparser_base.m3u");
    EXPECT_EQ(p.header_guide_url, "http://195.154.221.171/epg/guidealbania.xml.gz");
    ASSERT_FALSE(p.items.empty());
    // Wraps the first entry in a playlist of its own, so that expect_items can check all its
    // fields without the table having to list the rest of the file. The empty tvg_id in the row
    // shows that the attribute name is matched by case.
    expect_items(ParsedPlaylist{Catalog{p.items[0]}, {}, {}},
                 {{"Channel 1 (Tested)", "Music", "Music", {}, "Ch 1", ContentKind::Live,
                   "http://livestream.htp.tv/hls-live/livepkgr/_definst_/H1/H1_HQ.m3u8",
                   "http://www.rtvchannel.com.au/wp-content/uploads/2017/04/"
                   "xshow_08.png,Mic_.2KNN9OHw1p.png.pagespeed.ce.2KNN9OHw1p.png"}},
                 "iptvparser_base");
  }
  {
    // A byte-order mark before "#EXTM3U": all 3 entries, the first one too.
    const ParsedPlaylist p = read_real("m3u/veld_韩国频道.m3u");
    ASSERT_EQ(p.items.size(), 3u);
    EXPECT_EQ(p.items[0].name(), "韩-测试一台");
    EXPECT_EQ(p.items[0].group(), "韩国频道");
    EXPECT_EQ(p.items[0].url(), "http://tv.example/kr/1/playlist.m3u8");
  }
  {
    const ParsedPlaylist p = read_real("m3u/iptvorgtests_at.m3u");
    ASSERT_EQ(p.items.size(), 2u);
    EXPECT_EQ(p.items[0].name(), "Hitradio O3");
    EXPECT_EQ(p.items[0].tvg_id(), "HitradioO3.at@SD");
    EXPECT_EQ(p.items[0].category(), "Geral");
    ASSERT_TRUE(p.header_guide_url);
    // The comma right after the first address shows that a list of guides is kept whole and not
    // split. The assertion above must come first, as reading an absent value is undefined.
    EXPECT_TRUE(p.header_guide_url->starts_with("https://example2.com/guide.xml,"));
  }
  {
    const ParsedPlaylist p = read_real("hls/vjs_master.m3u8");
    // The second variant has no resolution in its label, so it falls back to the rate alone, as in
    // the label table above.
    EXPECT_EQ(names_of(p), (std::vector<std::string>{"Qualidade Automática (Master HLS)",
                                                     "Qualidade 396x224 (240 kbps)", "Qualidade 40 kbps",
                                                     "Qualidade 396x224 (440 kbps)", "Qualidade 960x540 (1928 kbps)"}));
    EXPECT_EQ(p.items[1].url(), "media.m3u8");
  }
  {
    const ParsedPlaylist p = read_real("hls/vjs_event.m3u8");
    EXPECT_EQ(names_of(p), std::vector<std::string>{"Reproduzir vjs_event.m3u8"});
  }
  // The single name is the one given to a file without usable entries, so this list yields the
  // file itself.
  EXPECT_EQ(names_of(read_real("m3u/iptvorg_gl.m3u")), std::vector<std::string>{"Reproduzir iptvorg_gl.m3u"});
  EXPECT_EQ(read_real("m3u/iptvparser_pipe.m3u").items.size(), 2u);
}

}  // namespace
}  // namespace veld
