// Which programme list a catalog item finds, and which programme is on the air.
#include "guide/lookup.h"

#include "fake_platform.h"

#include <gtest/gtest.h>

namespace veld {
namespace {

// Times are local wall-clock digits, year down to second: 20261220210000 is 21:00:00 on 20
// December 2026. A start or stop of 0 means that end is not given.
Programme programme(std::string_view title, std::uint64_t start, std::uint64_t stop) {
  return Programme{title, "", "", "", start, stop};
}

CatalogItem item(std::string name, std::optional<std::string> tvg_id, std::optional<std::string> tvg_name) {
  return CatalogItem{std::move(name), "", "", "", std::move(tvg_id), std::move(tvg_name), ContentKind::Live};
}

TEST(FindChannelProgrammes, KeysInOrder) {
  ProgrammeGuide guide;
  // Each key holds one programme with its own title, so the title found tells which key matched.
  // The keys are lower case without outer blanks, and the rows vary only the item's spelling.
  guide["globo.br"] = {programme("por id", 0, 0)};
  guide["globo hd"] = {programme("por nome tvg", 0, 0)};
  guide["globo"] = {programme("por nome", 0, 0)};
  guide["écran"] = {programme("unicode", 0, 0)};
  struct Row {
    const char* case_name;
    CatalogItem item;
    const char* found;  // title of the first programme, or null
  };
  // The third row proves the order: "globo.sp" is not a key, and both "globo hd" and "globo" would
  // match after it, so "por nome tvg" shows that tvg-name is tried before the name.
  const std::vector<Row> rows = {
      {"tvg-id first", item("Globo", "globo.br", "Globo HD"), "por id"},
      {"tvg-id in other letter case, with blanks", item("x", "  GLOBO.BR\t", std::nullopt), "por id"},
      {"tvg-id not in the guide: tvg-name next", item("Globo", "globo.sp", "GLOBO HD"), "por nome tvg"},
      {"neither: the name", item(" Globo ", "nada", "nada"), "por nome"},
      {"only the name", item("GLOBO", std::nullopt, std::nullopt), "por nome"},
      {"full Unicode lower-casing", item("ÉCRAN", std::nullopt, std::nullopt), "unicode"},
      {"empty tvg-id is still a key to try", item("Globo", "", std::nullopt), "por nome"},
      {"nothing matches", item("Cultura", "cultura.br", "Cultura"), nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.case_name);
    const auto* found = find_channel_programmes(guide, r.item);
    if (r.found == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      // ASSERT leaves the test here, because front() below would read through a null pointer.
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->front().title, r.found);
    }
  }
  EXPECT_EQ(find_channel_programmes(ProgrammeGuide{}, item("Globo", "globo.br", std::nullopt)), nullptr);
}

TEST(CurrentProgramme, OnAirRules) {
  // The two programmes share the second 21:00:00, so a row at that time shows which side owns the
  // boundary.
  const std::vector<Programme> evening = {programme("20h", 20261220200000, 20261220210000),
                                          programme("21h", 20261220210000, 20261220220000)};
  struct Row {
    const char* case_name;
    std::vector<Programme> list;
    std::uint64_t now;
    const char* current;
  };
  // Where the fallback to the first entry could hide a mistake, the expected programme stands
  // second: "sem fim" and "sem início" can only be found by the on-air rule.
  const std::vector<Row> rows = {
      {"inside the first", evening, 20261220203000, "20h"},
      {"stop is exclusive at exactly 21:00:00", evening, 20261220210000, "21h"},
      {"all in the past: the first", evening, 20261221090000, "20h"},
      {"none begun yet: the first", evening, 20261220100000, "20h"},
      {"no clock: the first", evening, 0, "20h"},
      {"no stop: on the air from its start on",
       {programme("antes", 20261220100000, 20261220110000), programme("sem fim", 20261220200000, 0)},
       20271231235959, "sem fim"},
      {"no start: on the air until its stop",
       {programme("futuro", 20261221000000, 20261221010000), programme("sem início", 0, 20261220220000)},
       20261220213000, "sem início"},
      {"overlaps: the first on the air in file order",
       {programme("longo", 20261220180000, 20261220230000), programme("curto", 20261220210000, 20261220213000)},
       20261220211500, "longo"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.case_name);
    const Programme* got = current_programme(r.list, r.now);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->title, r.current);
  }
  // An empty list has no first programme to fall back on, so here the result is null.
  EXPECT_EQ(current_programme({}, 20261220210000), nullptr);
  // The interval is half-open: 20:59:59 is still inside, while 21:00:00 and 19:59:59 are outside.
  EXPECT_FALSE(is_on_air(evening[0], 20261220210000));
  EXPECT_TRUE(is_on_air(evening[0], 20261220205959));
  EXPECT_FALSE(is_on_air(evening[0], 20261220195959));
}

TEST(GuideClockNow, LocalWallClockAsNumber) {
  testing::FakeClock clock;
  clock.local = {2026, 12, 20, 21, 0, 0};
  EXPECT_EQ(guide_clock_now(clock), 20261220210000u);
  // One-digit fields must be padded to two digits, or the numbers would not compare in time order.
  clock.local = {2027, 1, 2, 3, 4, 5};
  EXPECT_EQ(guide_clock_now(clock), 20270102030405u);
  clock.local = {};  // the clock could not be read
  EXPECT_EQ(guide_clock_now(clock), 0u);
  // A month of 123 would spill into the year's digits (2026 * 100 + 123 = 202723), so the reading
  // counts as no clock.
  clock.local = {2026, 123, 1, 0, 0, 0};
  EXPECT_EQ(guide_clock_now(clock), 0u);
}

}  // namespace
}  // namespace veld
