// Reading downloaded guide files: plain and gzip files, damaged ones, text
// that is not UTF-8, characters and lines cut by the reader's chunk
// boundaries, files fed in pieces of any size, the limit on the text and a
// gzip bomb read in bounded memory.
#include "guide/guide_file.h"
#include "platform/os_error.h"

#include "fake_platform.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string_view>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#endif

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

// The titles and descriptions of a guide of one channel, in file order, or
// the failure text.
std::string texts(const fs::path& path) {
  const auto result = read_guide_file(path);
  if (const auto* failure = std::get_if<GuideReadError>(&result)) return failure->message;
  std::string out;
  for (const auto& [channel, list] : std::get<ProgrammeGuide>(result))
    for (const Programme& p : list) {
      out.append(out.empty() ? "" : "|").append(p.title);
      if (!p.desc.empty()) out.append(" / ").append(p.desc);
    }
  return out;
}

std::string programme(std::string_view title) {
  return "<programme start=\"20261220200000 -0300\" channel=\"c\"><title>" + std::string(title) +
         "</title></programme>\n";
}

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
  EXPECT_EQ(outcome(dir.path() / "cut.xml.gz"), read_error("dados danificados", 13));  // ERROR_INVALID_DATA
  EXPECT_EQ(outcome(dir.path() / "empty.xml"), "0");
  EXPECT_EQ(outcome(real_guides / "iptvorgepg_epgshare01.online_content.xml.gz"), "203");
  EXPECT_EQ(outcome(real_guides / "iptvorgepg_guide_ru.xml"), "11097");
}

TEST(ReadGuideFile, Failures) {
  TempDir dir;
  EXPECT_EQ(outcome(dir.path() / "missing.xml"), read_error("arquivo ou pasta não encontrado", 2));
  // A folder cannot be opened for reading on Windows: ERROR_ACCESS_DENIED.
  EXPECT_EQ(outcome(dir.path()), read_error("é uma pasta", 5));
}

// Guides that are not all UTF-8. A declaration at the very start that names
// Latin-1, Windows-1252 or ASCII makes the whole text Windows-1252; otherwise
// each line that is not valid UTF-8 is. The same holds for the compressed
// file, and for one whose declaration is cut between two gzip members.
TEST(ReadGuideFile, TextThatIsNotUtf8) {
  TempDir dir;
  const std::string latin1_declaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
  struct Case {
    const char* what;
    std::string text, expected;
  } cases[] = {
      {"a Latin-1 guide with its declaration", read_all(real_guides / "veld_latin1.xml"),
       "Ação / Programação gravada em Latin-1, sem fuso."},
      {"a Latin-1 guide without a declaration", "<tv>\n" + programme("A\xE7\xE3o") + "</tv>\n", "Ação"},
      {"Windows-1252 quotes and the euro sign",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n" + programme("\x93Pre\xE7o\x94 \x80 5 \x96 \x85"),
       "“Preço” € 5 \u2013 …"},
      {"declared Latin-1: the whole text, UTF-8 bytes too", latin1_declaration + programme("Caf\xC3\xA9"), "CafÃ©"},
      {"single quotes, spaces and another label",
       "<?xml version='1.0' encoding = ' Latin1 ' ?>" + programme("Caf\xC3\xA9") + programme("\xE9"), "CafÃ©|é"},
      {"declared us-ascii", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>" + programme("\xE9"), "é"},
      {"declared UTF-8: one bad line among UTF-8 lines",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + programme("Notícias") + programme("Cora\xE7\xE3o") +
           programme("Última"),
       "Notícias|Coração|Última"},
      {"the five undefined bytes", latin1_declaration + programme("\x81\x8D\x8F\x90\x9D") + programme("\x81é"),
       "\u0081\u008D\u008F\u0090\u009D|\u0081Ã©"},
      {"CR LF line ends", "<tv>\r\n<programme channel=\"c\">\r\n<title>Not\xED" "cias</title>\r\n<desc>Diário</desc>\r\n"
                          "</programme>\r\n</tv>\r\n",
       "Notícias / Diário"},
      {"another instruction first is no declaration",
       "<?xml-stylesheet encoding=\"latin1\"?>\n" + programme("é") + programme("\xE9"), "é|é"},
      {"a byte-order mark says UTF-8", "\xEF\xBB\xBF" + latin1_declaration + programme("é") + programme("\xE9"),
       "é|é"},
      {"a declaration after white space is not at the start", " " + latin1_declaration + programme("é"), "é"},
      {"text cut inside a character", "<tv>\n" + programme("ok") + "</tv>\xC3", "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir.path() / "g.xml", c.text);
    EXPECT_EQ(texts(dir.path() / "g.xml"), c.expected);
    write_file(dir.path() / "g.xml.gz", gzip(c.text));
    EXPECT_EQ(texts(dir.path() / "g.xml.gz"), c.expected);
    write_file(dir.path() / "two.xml.gz", gzip(c.text.substr(0, 12)) + gzip(c.text.substr(12)));
    EXPECT_EQ(texts(dir.path() / "two.xml.gz"), c.expected);
  }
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
  // A line cut by the boundary, a Latin-1 byte before it and UTF-8 after:
  // the line is decided whole, so its UTF-8 is read as Windows-1252 too.
  std::string cut = programme("a") + "<programme channel=\"c\"><desc>\xE9</desc><!-- ";
  cut.append(chunk - cut.size(), 'x');
  cut += " --><title>é</title></programme>\n" + programme("b");
  for (const std::string name : {"cut.xml", "cut.xml.gz"}) {
    write_file(dir.path() / name, name.ends_with(".gz") ? gzip(cut) : cut);
    EXPECT_EQ(texts(dir.path() / name), "a|Ã© / é|b") << name;
  }
}

// A guide written as one line much longer than a chunk is read in parts, in
// Latin-1 and in UTF-8 alike.
TEST(ReadGuideFile, OneLongLine) {
  TempDir dir;
  for (const std::string_view title : {"A\xE7\xE3o", "Ação", "📺"}) {
    SCOPED_TRACE(title);
    const std::string block = "<programme channel=\"c\"><title>" + std::string(title) + "</title></programme>";
    std::string line;
    while (line.size() < (std::size_t{3} << 20)) line += block;
    write_file(dir.path() / "line.xml", line);
    const auto result = read_guide_file(dir.path() / "line.xml");
    const auto& guide = std::get<ProgrammeGuide>(result);
    ASSERT_EQ(guide.size(), 1u);
    const std::vector<Programme>& list = guide.at("c");
    EXPECT_EQ(list.size(), line.size() / block.size());
    const std::string expected = title == "📺" ? "📺" : "Ação";
    EXPECT_TRUE(std::all_of(list.begin(), list.end(), [&](const Programme& p) { return p.title == expected; }));
  }
}

// The reader fed in pieces of any size gives what it gives for the whole
// file: the gzip magic, a member's end and the next member's start cut
// anywhere.
TEST(GuideFileReader, PiecesOfAnySize) {
  TempDir dir;
  const std::string small = read_all(small_guide);
  const std::string latin1 = read_all(real_guides / "veld_latin1.xml");
  const std::string two = gzip(small) + gzip(latin1.substr(0, 40)) + gzip(latin1.substr(40));
  const struct {
    const char* what;
    std::string bytes, expected;
  } cases[] = {
      {"plain", small, "3"},
      {"gzip", gzip(small), "3"},
      {"three members, a declaration cut between two", two, "4"},
      {"bytes after the last member are ignored", gzip(small) + "lixo", "3"},
      {"a lone byte after the last member", gzip(small) + "\x1f", "3"},
      {"cut inside a member", two.substr(0, two.size() - 9), read_error("dados danificados", 13)},
      {"the magic alone", "\x1f\x8b", read_error("dados danificados", 13)},
      {"one byte", "\x1f", "0"},
      {"nothing", "", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir.path() / "g", c.bytes);
    EXPECT_EQ(outcome(dir.path() / "g"), c.expected);
    for (const std::size_t piece : {1, 2, 3, 10, 4093}) {
      GuideFileReader reader;
      for (std::size_t at = 0; at < c.bytes.size(); at += piece) reader.feed(std::string_view(c.bytes).substr(at, piece));
      const auto result = reader.finish();
      const auto* guide = std::get_if<ProgrammeGuide>(&result);
      EXPECT_EQ(guide ? std::to_string(programmes(*guide)) : std::get<GuideReadError>(result).message, c.expected)
          << "piece " << piece;
    }
  }
}

// Text past the limit, plain or decompressed, is refused with its message;
// text of the limit reads.
TEST(ReadGuideFile, TextOverTheLimit) {
  EXPECT_EQ(guide_too_large_message(max_guide_text), "Guia EPG grande demais: mais de 2 GiB.");
  EXPECT_EQ(guide_too_large_message(std::uint64_t{3} << 20), "Guia EPG grande demais: mais de 3 MiB.");
  EXPECT_EQ(guide_too_large_message(1536 * 1024), "Guia EPG grande demais: mais de 1536 KiB.");
  EXPECT_EQ(guide_too_large_message(1000), "Guia EPG grande demais: mais de 1000 bytes.");

  TempDir dir;
  const std::uint64_t limit = std::uint64_t{3} << 20;
  std::string text = programme("a");
  text.append(limit - text.size(), ' ');
  const auto read = [&](const std::string& bytes) {
    write_file(dir.path() / "g", bytes);
    const auto result = read_guide_file(dir.path() / "g", limit);
    if (const auto* guide = std::get_if<ProgrammeGuide>(&result)) return std::to_string(programmes(*guide));
    return std::get<GuideReadError>(result).message;
  };
  const std::string refused = "Guia EPG grande demais: mais de 3 MiB.";
  EXPECT_EQ(read(text), "1");
  EXPECT_EQ(read(gzip(text)), "1");
  EXPECT_EQ(read(text + " "), refused);
  EXPECT_EQ(read(gzip(text) + gzip(" ")), refused);  // counted across members
}

#ifndef _WIN32
// The fields "VmRSS" (held now) and "VmHWM" (the most held) of this process, in KiB.
long status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  return -1;
}

struct ChildRead {
  long growth_kib = -1;  // the most resident memory beyond what the child held at its start
  std::string texts;
};

// Reads `path` in a child process, so that nothing else counts.
ChildRead read_in_child(const fs::path& path) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    // Restarts the high-water mark from what is held now.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = status_kib("VmRSS");
    const std::string read = texts(path);
    const std::string report = std::to_string(status_kib("VmHWM") - before) + "\n" + read;
    if (::write(out[1], report.data(), report.size()) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(out[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(got));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ChildRead child;
  const std::size_t eol = report.find('\n');
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || eol == std::string::npos) return child;
  child.growth_kib = std::stol(report.substr(0, eol));
  child.texts = report.substr(eol + 1);
  return child;
}

// A few hundred KB of gzip holding one programme block of 64 MiB of spaces:
// the block is dropped without being held and the programme after it read.
// The bench's bomb holds 5 GiB (bench_guide --bomb).
TEST(ReadGuideFile, GzipBombInBoundedMemory) {
  TempDir dir;
  {
    std::string text = "<programme channel=\"a\"><title>Bomba</title>";
    text.append(std::size_t{64} << 20, ' ');
    text += "</programme>\n" + programme("Depois");
    write_file(dir.path() / "bomb.xml.gz", gzip(text));
  }
  EXPECT_LT(fs::file_size(dir.path() / "bomb.xml.gz"), std::uintmax_t{1} << 20);
  const ChildRead child = read_in_child(dir.path() / "bomb.xml.gz");
  EXPECT_EQ(child.texts, "Depois");
  std::printf("peak memory of the read beyond the child's start: %.1f MiB\n", static_cast<double>(child.growth_kib) / 1024.0);
  EXPECT_GE(child.growth_kib, 0);
  EXPECT_LT(child.growth_kib, 32 * 1024);  // the block alone is 64 MiB
}
#endif

}  // namespace
}  // namespace veld
