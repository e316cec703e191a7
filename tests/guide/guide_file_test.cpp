// Reading downloaded guide files: plain and gzip files, damaged ones, text
// that is not UTF-8, and characters cut by the reader's chunk boundaries.
#include "guide/guide_file.h"
#include "platform/os_error.h"

#include "fake_platform.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <numeric>
#include <string_view>

namespace veld {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using guide_test::gzip;
using guide_test::read_all;
using guide_test::write_file;

const fs::path real_guides = fs::path(VELD_REAL_FIXTURES_DIR) / "xmltv";
const fs::path small_guide = fs::path(VELD_FIXTURES_DIR) / "guide" / "small.xml";

std::size_t programmes(const ProgrammeGuide& guide) {
  return std::accumulate(guide.begin(), guide.end(), std::size_t{0},
                         [](std::size_t n, const auto& entry) { return n + entry.second.size(); });
}

// The number of programmes read, or the failure text.
std::string outcome(const fs::path& path) {
  const auto result = read_guide_file(path);
  if (const auto* guide = std::get_if<ProgrammeGuide>(&result)) return std::to_string(programmes(*guide));
  return std::get<GuideReadError>(result).message;
}

std::string programme_text(std::size_t n, std::string_view title) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i)
    text += "<programme start=\"20261220200000 -0300\" channel=\"c" + std::to_string(i % 7) + "\"><title>" +
            std::string(title) + "</title></programme>\n";
  return text;
}

// The reader's message for an OS error: Linux's text as written, or the
// system's own text for the Windows code, which differs between versions.
std::string read_error([[maybe_unused]] std::string_view linux_text, [[maybe_unused]] int windows_code) {
#ifdef _WIN32
  return "Erro ao ler cache do EPG: " + platform::os_error_text(windows_code);
#else
  return "Erro ao ler cache do EPG: " + std::string(linux_text);
#endif
}

// ERROR_NO_UNICODE_TRANSLATION on Windows.
const std::string not_utf8 = read_error("Invalid or incomplete multibyte or wide character", 1113);

TEST(ReadGuideFile, PlainAndCompressed) {
  TempDir dir;
  const std::string small = read_all(small_guide);
  const std::string two_members = gzip(small) + gzip(small);
  write_file(dir.path() / "small.xml.gz", gzip(small));
  write_file(dir.path() / "two.xml.gz", two_members);
  write_file(dir.path() / "cut.xml.gz", two_members.substr(0, two_members.size() / 2 + 7));
  write_file(dir.path() / "empty.xml", "");

  EXPECT_EQ(outcome(small_guide), "3");
  EXPECT_EQ(outcome(dir.path() / "small.xml.gz"), "3");
  EXPECT_EQ(outcome(dir.path() / "two.xml.gz"), "6");  // concatenated members are one text
  EXPECT_EQ(outcome(dir.path() / "cut.xml.gz"), read_error("Bad message", 13));  // ERROR_INVALID_DATA
  EXPECT_EQ(outcome(dir.path() / "empty.xml"), "0");
  EXPECT_EQ(outcome(real_guides / "iptvorgepg_epgshare01.online_content.xml.gz"), "203");
  EXPECT_EQ(outcome(real_guides / "iptvorgepg_guide_ru.xml"), "11097");
}

TEST(ReadGuideFile, Failures) {
  TempDir dir;
  write_file(dir.path() / "cut_char.xml", "<tv>\xc3");
  write_file(dir.path() / "latin1.xml.gz", gzip(read_all(real_guides / "veld_latin1.xml")));
  EXPECT_EQ(outcome(dir.path() / "missing.xml"), read_error("arquivo ou pasta não encontrado", 2));
  // A folder cannot be opened for reading on Windows: ERROR_ACCESS_DENIED.
  EXPECT_EQ(outcome(dir.path()), read_error("é uma pasta", 5));
  EXPECT_EQ(outcome(real_guides / "veld_latin1.xml"), not_utf8);  // raw Latin-1
  EXPECT_EQ(outcome(dir.path() / "latin1.xml.gz"), not_utf8);
  EXPECT_EQ(outcome(dir.path() / "cut_char.xml"), not_utf8);  // ends inside a character
}

// The reader works in 1 MiB chunks; characters of two, three and four bytes
// placed across every chunk boundary must still read, and a bad byte there
// must still be refused.
TEST(ReadGuideFile, CharactersAcrossChunks) {
  TempDir dir;
  const std::size_t chunk = std::size_t{1} << 20;
  for (const std::string_view character : {"é", "€", "📺"}) {
    for (std::size_t before = 1; before < character.size(); ++before) {
      SCOPED_TRACE(std::string(character) + " with " + std::to_string(before) + " byte(s) before the boundary");
      const std::string open = "<programme channel=\"x\"><title>";
      std::string text = programme_text(1, "a");
      text.append(chunk - before - text.size() - open.size(), ' ');
      text += open + std::string(character) + "</title></programme>";
      text += std::string(chunk, ' ') + programme_text(3, character);
      write_file(dir.path() / "g.xml", text);
      EXPECT_EQ(outcome(dir.path() / "g.xml"), "5");
      write_file(dir.path() / "g.xml.gz", gzip(text));
      EXPECT_EQ(outcome(dir.path() / "g.xml.gz"), "5");
    }
  }
  std::string bad(chunk - 1, ' ');
  bad += "\xe2\x82\x41";  // a continuation byte missing after the boundary
  write_file(dir.path() / "bad.xml", bad);
  EXPECT_EQ(outcome(dir.path() / "bad.xml"), not_utf8);
}

}  // namespace
}  // namespace veld
