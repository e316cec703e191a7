// Per-playlist guide corrections: moving clock numbers and labels, the
// selector's labels, and the file that keeps them.
#include "guide/corrections.h"

#include "fake_platform.h"
#include "services/cache.h"

#include <gtest/gtest.h>

#include <fstream>

namespace veld {
namespace {

// Checks guide corrections from the arithmetic up to the stored file. Clock numbers are shifted
// first, then whole programmes with their labels, then the selector's text, and last a set, save
// and load round trip in a sandboxed data folder. Corrections are in minutes throughout, and a
// location without one reads as 0.
TEST(GuideCorrection, ShiftsClockNumbersAcrossDayMonthAndYearEnds) {
  // Numbers are year, month, day, hour, minute and second run together in fourteen digits, so a
  // shift has to carry through the calendar: 23:00 on 31 December plus 720 minutes is 11:00 on 1
  // January. Numbers that are no real date come back unchanged.
  const struct {
    std::uint64_t number;
    int minutes;
    std::uint64_t expected;
  } cases[] = {
      {20261220210000, 60, 20261220220000},
      {20261220233015, 60, 20261221003015},    // past midnight, seconds kept
      {20261221003000, -90, 20261220230000},   // back before midnight
      {20260228233000, 30, 20260301000000},    // end of February, common year
      {20240228233000, 30, 20240229000000},    // leap day
      {20261231230000, 720, 20270101110000},   // into the next year
      {20270101010000, -720, 20261231130000},  // back into the last one
      {20261220210000, 0, 20261220210000},
      {202612202100, 60, 202612202100},        // not a full date and time: as it was
      {20261320210000, 60, 20261320210000},    // month 13
      {20240230210000, 60, 20240230210000},    // 30 February
      {0, 60, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + " " + std::to_string(c.minutes));
    EXPECT_EQ(shift_clock_number(c.number, c.minutes), c.expected);
  }
}

TEST(GuideCorrection, MovesLabelsWithTheNumbersAndKeepsUnknownTimes) {
  ProgrammeGuide guide;
  // The second programme has no known end: stop 0 and the label --:-- must both survive the shift
  // while its start moves from 21:00 to 22:30.
  guide["a"] = {Programme{"Novela", "", "23:30", "00:30", 20261220233000, 20261221003000},
                Programme{"Sem fim", "", "21:00", "--:--", 20261220210000, 0}};
  shift_programme_times(guide, 90);
  const auto& p = guide["a"];
  EXPECT_EQ(p[0].start_label, "01:00");
  EXPECT_EQ(p[0].stop_label, "02:00");
  EXPECT_EQ(p[0].start, 20261221010000u);
  EXPECT_EQ(p[0].stop, 20261221020000u);
  EXPECT_EQ(p[1].start_label, "22:30");
  EXPECT_EQ(p[1].stop_label, "--:--");
  EXPECT_EQ(p[1].stop, 0u);
  shift_programme_times(guide, -90);  // and back
  EXPECT_EQ(guide["a"][0].start_label, "23:30");
  EXPECT_EQ(guide["a"][0].start, 20261220233000u);
}

TEST(GuideCorrection, Labels) {
  // Negative labels use the minus sign U+2212, not a hyphen. The escape takes exactly four hex
  // digits, so the 2 after it is the hour: -150 minutes is 2 h 30.
  const std::pair<int, std::string> cases[] = {
      {0, "0 h"}, {60, "+1 h"}, {-150, "\u22122 h 30"}, {30, "+0 h 30"}, {720, "+12 h"}, {-720, "\u221212 h"}};
  for (const auto& [minutes, label] : cases) EXPECT_EQ(correction_label(minutes), label) << minutes;
}

TEST(GuideCorrection, ValuesPerLocationAndTheirFile) {
  testing::SandboxedPlatform fakes;
  const platform::Environment& env = fakes.environment;
  EXPECT_EQ(correction_for(load_corrections(env), "/a.m3u"), 0);  // no file

  GuideCorrections corrections;
  set_correction(corrections, "/a.m3u", 60);
  set_correction(corrections, "/b.m3u", -150);
  set_correction(corrections, "/c.m3u", 9999);  // clamped
  set_correction(corrections, "/d.m3u", 45);    // to the step
  save_corrections(corrections, env);

  const auto folder = data_folder_path(env);
  // Must hold before going on, since the next line dereferences the folder.
  ASSERT_TRUE(folder);
  const auto file = *folder / corrections_file_name;
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find(".m3u"), std::string::npos) << text;  // hashes only
  EXPECT_NE(text.find(hash_hex(url_hash64("/a.m3u")) + " 60\n"), std::string::npos) << text;

  const GuideCorrections loaded = load_corrections(env);
  EXPECT_EQ(correction_for(loaded, "/a.m3u"), 60);
  EXPECT_EQ(correction_for(loaded, "/b.m3u"), -150);
  EXPECT_EQ(correction_for(loaded, "/c.m3u"), 720);
  EXPECT_EQ(correction_for(loaded, "/d.m3u"), 30);
  EXPECT_EQ(correction_for(loaded, "/e.m3u"), 0);

  set_correction(corrections, "/a.m3u", 0);  // back to none: no line
  // The hash is sought with its trailing space, as it would begin a line, so a stored zero would
  // be caught too.
  EXPECT_EQ(corrections_text(corrections).find(hash_hex(url_hash64("/a.m3u")) + " "), std::string::npos);

  // Damaged lines are skipped, good ones kept.
  const std::string a = hash_hex(url_hash64("/a.m3u"));
  // One good line, ending in CRLF, among bad ones: 45 is off the half-hour step and is dropped
  // here, whereas set_correction above turns it into 30; zz is no hash, and 1e3 is not a plain
  // integer.
  const GuideCorrections read = parse_corrections("garbage\n" + a + " 90\r\n" + hash_hex(url_hash64("/b.m3u")) +
                                                  " 45\nzz 60\n" + hash_hex(url_hash64("/c.m3u")) + " 1e3\n\xff\xfe");
  EXPECT_EQ(correction_for(read, "/a.m3u"), 90);
  EXPECT_EQ(correction_for(read, "/b.m3u"), 0);
  EXPECT_EQ(correction_for(read, "/c.m3u"), 0);
  // A lookup gives 0 both for a dropped line and for a stored zero, so the size is what shows that
  // nothing else was kept.
  EXPECT_EQ(read.minutes.size(), 1u);
}

}  // namespace
}  // namespace veld
