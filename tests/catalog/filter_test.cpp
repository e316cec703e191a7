// The search against its plain reading: every item's lower-cased name, else
// its category, with accents removed, holds the lower-cased, trimmed query
// with accents removed. Accents are removed here by utf8proc's own canonical
// decomposition, independently of the catalog's search texts.
#include "catalog/filter.h"
#include "catalog/m3u_loader.h"
#include "fake_platform.h"
#include "text/text.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace veld {
namespace {

namespace fs = std::filesystem;

// Serves as the tests' own reference for accent removal. Without UTF8PROC_COMPAT the decomposition
// is canonical only, so "ç" becomes "c" plus a mark, while full-width letters and "ß" stay as they
// are.
std::string without_marks(std::string_view s) {
  utf8proc_uint8_t* decomposed = nullptr;
  // utf8proc_map takes the length explicitly, so `s` needs no terminating zero. Invalid UTF-8
  // gives a negative result: the check records a failure without leaving the function, the loop
  // below does not run, and the result is empty.
  const utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                                          static_cast<utf8proc_ssize_t>(s.size()), &decomposed, UTF8PROC_DECOMPOSE);
  EXPECT_GE(n, 0) << s;
  std::string out;
  for (utf8proc_ssize_t i = 0; i < n;) {
    // The step is the number of bytes read for this code point, which is why the loop header has
    // no increment.
    utf8proc_int32_t cp;
    i += utf8proc_iterate(decomposed + i, n - i, &cp);
    // Only nonspacing marks (Mn) are dropped. Spacing marks (Mc) such as "ि" are kept, so "हिंदी"
    // becomes "हिदी" and not "हदी".
    if (utf8proc_category(cp) == UTF8PROC_CATEGORY_MN) continue;
    utf8proc_uint8_t buf[4];
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(utf8proc_encode_char(cp, buf)));
  }
  // utf8proc_map allocates its output with malloc and leaves it to the caller to free.
  std::free(decomposed);
  return out;
}

// Returns catalog indices in ascending order. The tests compare whole vectors, so filter_items has
// to match in order as well as in content.
std::vector<std::size_t> plain_filter(const Catalog& items, ContentKind tab, std::string_view category,
                                      std::string_view search) {
  const std::string lowered = text::to_lower(text::trim(search));
  const std::string query = without_marks(lowered);
  std::vector<std::size_t> visible;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ItemView item = items[i];
    // The category is compared exactly as written, accents and case included; an empty one admits
    // every category.
    if (item.kind() != tab || (!category.empty() && item.category() != category)) continue;
    // The query can be empty when `lowered` is not, as with a lone combining mark. An empty string
    // is found at position 0 of any text, so such a search hides nothing.
    if (!lowered.empty() && without_marks(text::to_lower(item.name())).find(query) == std::string::npos &&
        without_marks(text::to_lower(item.category())).find(query) == std::string::npos)
      continue;
    visible.push_back(i);
  }
  return visible;
}

TEST(Search, IgnoresAccentsOnly) {
  using K = ContentKind;
  const Catalog items = {
      {"Notícias 24h", "", "Jornalismo", "", {}, {}, K::Live},       // 0
      {"Straße TV", "", "Alemanha", "", {}, {}, K::Live},            // 1: ß is no accent
      {"Strasse TV", "", "Alemanha", "", {}, {}, K::Live},           // 2
      {"हिंदी समाचार", "", "Índia", "", {}, {}, K::Live},               // 3: ि spacing, ं nonspacing
      {"ＡＢＣ", "", "Geral", "", {}, {}, K::Live},                   // 4: no compatibility folding
      {"Canal", "", "Esportes Ação", "", {}, {}, K::Live},            // 5: found by its category
  };
  struct Case {
    std::string_view category, search;
    std::vector<std::size_t> visible;
  } cases[] = {
      {"", "noticias", {0}},
      {"", "NOTÍCIAS", {0}},
      {"", "ss", {2}},
      {"", "ß", {1}},
      {"", "हिदी", {3}},
      {"", "हदी", {}},
      {"", "abc", {}},
      {"", "acao", {5}},
      {"", "india", {3}},
      {"Índia", "", {3}},
      {"India", "", {}},  // categories are chosen by their exact label
      {"", "\xCC\x81", {0, 1, 2, 3, 4, 5}},  // a lone mark is no query
  };
  // Both filters are held to the same hand-written results, which also checks the plain reading
  // that the later tests use as their reference.
  for (const Case& c : cases) {
    EXPECT_EQ(filter_items(items, K::Live, c.category, c.search), c.visible) << c.category << "/" << c.search;
    EXPECT_EQ(plain_filter(items, K::Live, c.category, c.search), c.visible) << c.category << "/" << c.search;
  }
}

// Every query drawn from the names themselves, over every real list.
TEST(Search, AgreesWithThePlainReadingOnRealLists) {
  testing::FakeClock clock;
  // The fixed seed repeats the same sequence of numbers, but directory order is unspecified, so
  // the draws a given list receives can differ between machines.
  std::mt19937 random(18);
  int compared = 0;
  for (const char* folder : {"m3u", "hls"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(VELD_REAL_FIXTURES_DIR) / folder)) {
      auto read = read_playlist_file(entry.path().string(), clock);
      if (!std::holds_alternative<PlaylistRead>(read)) continue;
      const Catalog& items = std::get<PlaylistRead>(read).playlist.items;
      std::vector<std::string> queries = {"a", "tv", "news", "noticias", "ção", " HD ", "é"};
      for (int q = 0; q < 12; ++q) {
        // The remainders need a list with at least one item and, for `from`, a name that is not
        // empty.
        const std::size_t picked = random() % items.size();
        const std::string_view name = items[picked].name();
        ASSERT_EQ(items.search_text_of(picked), without_marks(text::to_lower(name))) << entry.path();
        // The cut is made in bytes, 1 to 6 of them, and may split a character: two bytes from
        // offset 1 of "ção" are A7 C3, which is not valid UTF-8 and is skipped.
        const std::size_t from = random() % name.size();
        std::string piece(name.substr(from, 1 + random() % 6));
        if (!text::is_valid_utf8(piece)) continue;
        queries.push_back(random() % 2 == 0 ? piece : text::to_lower(piece));
      }
      for (const ContentKind tab : {ContentKind::Live, ContentKind::Movie, ContentKind::Series}) {
        const auto categories = category_entries(items, tab);
        for (const std::string& query : queries) {
          ASSERT_EQ(filter_items(items, tab, "", query), plain_filter(items, tab, "", query))
              << entry.path() << " " << query;
          // A tab without categories has no label to draw, and a remainder by zero would be
          // undefined.
          if (!categories.empty()) {
            const std::string& label = categories[random() % categories.size()].label;
            ASSERT_EQ(filter_items(items, tab, label, query), plain_filter(items, tab, label, query))
                << entry.path() << " " << label << "/" << query;
          }
          ++compared;
        }
      }
    }
  }
  // Guards against passing on missing or unreadable fixtures. A list adds at most 3 tabs × (7 +
  // 12) queries = 57, so at least nine lists must have been read.
  EXPECT_GT(compared, 500);
}

// Random names, categories and queries over a small alphabet of letters,
// precomposed and decomposed accents, marks, white space and separators.
TEST(Search, AgreesWithThePlainReadingOnRandomText) {
  const std::array<std::string_view, 22> alphabet = {
      "a", "A", "e", "á", "Á", "a\xCC\x81", "\xCC\x81", "\xCC\xA7", "ç", "Ç", "ß", "ẞ", "Σ", "σ", "ς",
      "İ", "i", " ", "\n", "|", "ि", "ं"};
  std::mt19937 random(7);
  const auto random_text = [&](std::size_t max) {
    std::string s;
    // The length is drawn once, from 0 to `max` pieces; a piece may itself be two code points,
    // such as "a" with a combining acute.
    for (std::size_t n = random() % (max + 1); n > 0; --n) s += alphabet[random() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 40; ++round) {
    Catalog items;
    // The four names may coincide or be empty.
    const std::array<std::string, 4> categories = {random_text(4), random_text(4), random_text(4), random_text(4)};
    for (int i = 0; i < 60; ++i)
      items.push_back(CatalogItem{random_text(8), "", categories[random() % 4], "u", {}, {},
                                  static_cast<ContentKind>(random() % 3)});
    for (int q = 0; q < 40; ++q) {
      const std::string query = random_text(3);
      const ContentKind tab = static_cast<ContentKind>(random() % 3);
      // About one query in three names a category, and an empty name drawn here again means no
      // category filter.
      const std::string category = random() % 3 == 0 ? categories[random() % 4] : "";
      ASSERT_EQ(filter_items(items, tab, category, query), plain_filter(items, tab, category, query))
          << "query '" << query << "' category '" << category << "'";
    }
  }
}

}  // namespace
}  // namespace veld
