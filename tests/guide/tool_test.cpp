// veld-tool's guide, hash, xtream and xtream-guide commands, run as a program.
#include "catalog/m3u_loader.h"
#include "library/remote.h"
#include "fake_platform.h"
#include "test_files.h"
#include "services/cache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

namespace veld {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
  std::string out;
  // Stays -1 when the pipe could not be opened or the program did not exit normally, so it matches
  // no real exit code.
  int status = -1;
};

// Runs veld-tool with `args` (already shell-quoted) in the time zone `tz`,
// capturing stdout only.
ToolRun veld_tool(const std::string& args, const std::string& tz = "America/Sao_Paulo") {
  ToolRun run;
  // TZ is set only for the child, leaving the test's own zone alone. The zone and path stand in
  // single quotes, so neither may contain one.
  const std::string command = "TZ='" + tz + "' '" + std::string(VELD_TOOL_PATH) + "' " + args + " 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
  // Called after reading to the end of the output, so the child is never cut off while writing.
  // The result is a wait status, and the exit code must be taken out of it.
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(VeldToolGuide, ProgrammesThenSummary) {
  const fs::path guide = fs::path(VELD_FIXTURES_DIR) / "guide" / "small.xml";
  const ToolRun run = veld_tool("guide '" + guide.string() + "'");
  ASSERT_EQ(run.status, 0);
  const std::string expected =
      R"({"channel":"cultura.br","title":"Roda Viva","desc":"Entrevista & debate.","start_label":"19:00","stop_label":"23:00","start":20261220190000,"stop":20261220230000})"
      "\n"
      R"({"channel":"globo.br","title":"Jornal Nacional","desc":"As notícias do dia.","start_label":"20:00","stop_label":"21:00","start":20261220200000,"stop":20261220210000})"
      "\n"
      R"({"channel":"globo.br","title":"Novela das Nove","desc":"","start_label":"21:00","stop_label":"22:00","start":20261220210000,"stop":20261220220000})"
      "\n"
      R"({"channels":2,"programmes":3,"parse_ms":)";
  // Only the beginning is compared: expected stops at "parse_ms":, because the time after it
  // differs from run to run.
  EXPECT_EQ(run.out.substr(0, expected.size()), expected);
  EXPECT_EQ(run.out.back(), '\n');

  // The guide is written in -0300: the times follow the zone veld-tool runs in.
  const std::string in_lisbon =
      R"({"channel":"cultura.br","title":"Roda Viva","desc":"Entrevista & debate.","start_label":"22:00","stop_label":"02:00","start":20261220220000,"stop":20261221020000})"
      "\n"
      R"({"channel":"globo.br","title":"Jornal Nacional","desc":"As notícias do dia.","start_label":"23:00","stop_label":"00:00","start":20261220230000,"stop":20261221000000})"
      "\n"
      R"({"channel":"globo.br","title":"Novela das Nove","desc":"","start_label":"00:00","stop_label":"01:00","start":20261221000000,"stop":20261221010000})"
      "\n";
  // Lisbon is at UTC in December, three hours ahead of the guide: 19:00 becomes 22:00, and the
  // stop at 23:00 becomes 02:00 with the date moved on to the 21st.
  EXPECT_EQ(veld_tool("guide '" + guide.string() + "'", "Europe/Lisbon").out.substr(0, in_lisbon.size()), in_lisbon);
  // A zone with a half-hour offset: 19:00 at -0300 is 22:00 UTC, which is 03:30 the next day at
  // +0530.
  const std::string in_kolkata =
      R"({"channel":"cultura.br","title":"Roda Viva","desc":"Entrevista & debate.","start_label":"03:30","stop_label":"07:30","start":20261221033000,"stop":20261221073000})"
      "\n";
  EXPECT_EQ(veld_tool("guide '" + guide.string() + "'", "Asia/Kolkata").out.substr(0, in_kolkata.size()), in_kolkata);

  // Compressed files are read as the guide job reads them.
  veld::testing::TempDir dir;
  // The same bytes, gzipped, must give the same lines as the plain file.
  guide_test::write_file(dir.path() / "g.gz", guide_test::gzip(guide_test::read_all(guide)));
  EXPECT_EQ(veld_tool("guide '" + (dir.path() / "g.gz").string() + "'").out.substr(0, expected.size()), expected);

  // A guide that cannot be read exits with 1 and leaves stdout empty; a missing argument, below,
  // exits with 2.
  const ToolRun failed = veld_tool("guide /nonexistent/guide.xml");
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(veld_tool("guide").status, 2);

  // A guide that declares ISO-8859-1 is read as its declaration says.
  const ToolRun latin1 = veld_tool("guide '" VELD_REAL_FIXTURES_DIR "/xmltv/veld_latin1.xml'");
  EXPECT_EQ(latin1.status, 0);
  // The expected text is UTF-8, so the accents show that the input was converted. A programme
  // without a stop prints 0 and the label "--:--".
  const std::string latin1_expected =
      R"({"channel":"cultura.br","title":"Ação","desc":"Programação gravada em Latin-1, sem fuso.","start_label":"18:00","stop_label":"--:--","start":20261220180000,"stop":0})"
      "\n"
      R"({"channels":1,"programmes":1,"parse_ms":)";
  EXPECT_EQ(latin1.out.substr(0, latin1_expected.size()), latin1_expected);
}

TEST(VeldToolGuide, HashOneStringEach) {
  const ToolRun run = veld_tool("hash abc '' 'http://x/epg.xml'");
  ASSERT_EQ(run.status, 0);
  // The first hash is a fixed literal, so a change of algorithm fails here. The other two are
  // computed by the linked code and show that the tool agrees with it, also for an empty argument,
  // which still gets its own line.
  EXPECT_EQ(run.out, "\"ef09e0f4895a251d\"\n\"" + hash_hex(url_hash64("")) + "\"\n\"" +
                         hash_hex(url_hash64("http://x/epg.xml")) + "\"\n");
}

TEST(VeldToolGuide, XtreamAddresses) {
  // Blanks around host and user go, as do the host's trailing slashes. In the password & and #
  // become %26 and %23; left as they are, & would start a new parameter and # would end the query.
  ToolRun run = veld_tool("xtream ' http://h:8080// ' ' u ' 'p&#'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, R"({"url":"http://h:8080/get.php?username=u&password=p%26%23&type=m3u_plus&output=m3u8"})" "\n");
  run = veld_tool("xtream ftp://h u p");
  // Refused input exits with 1, but its message is JSON on stdout, where the helper can capture
  // it.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, R"({"error":"O Host deve começar com http:// ou https://"})" "\n");
  // A user of blanks only counts as missing.
  run = veld_tool("xtream http://h ' ' p");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, R"({"error":"Usuário e senha são obrigatórios."})" "\n");
}

TEST(VeldToolGuide, XtreamGuideAddress) {
  // An address that is not of the get.php form gives a JSON null, not an error text.
  EXPECT_EQ(veld_tool("xtream-guide 'http://h/lista.m3u'").out, "{\"url\":null}\n");
  const ToolRun run = veld_tool("xtream-guide 'http://h/get.php?username=u&password=p'");
  EXPECT_EQ(run.status, 0);
  // Only the script name changes, from get.php to xmltv.php; the user and password carry over.
  EXPECT_EQ(run.out, R"({"url":"http://h/xmltv.php?username=u&password=p"})" "\n");
}

}  // namespace
}  // namespace veld
