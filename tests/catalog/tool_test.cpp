// veld-tool's catalog commands, run as a program: the JSON they print, their
// exit codes, and nothing on stdout when a file cannot be read.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs the command-line tool through the shell and compares its output and exit code with fixed
// expectations. Every test goes through run_tool, which fills one ToolRun: stdout from a pipe,
// then the status once that pipe is closed. Expected rows follow the order of the fixture
// playlist, so a 2 or 3 in a filter result is a position in the whole list, not within its kind.
struct ToolRun {
  // Stays -1 unless the command ended with an exit code; no test expects -1, so a run that never
  // started fails its status check.
  int status = -1;
  std::string out;
};

// Runs veld-tool with `args` (already quoted for the shell), stderr dropped.
ToolRun run_tool(const std::string& args) {
  ToolRun result;
  // Just the program path is quoted here. The arguments reach the shell as written, which lets a
  // case use $(printf ...) to pass a byte that is not UTF-8.
  const std::string command = std::string("'") + VELD_TOOL + "' " + args + " 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
  // Closing waits for the child, so it comes after the loop has read to the end of the output. It
  // returns a wait status, from which the macros take the exit code.
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

const std::string fixture = std::string("'") + VELD_FIXTURES_DIR + "/catalog/mixed.m3u'";

TEST(VeldTool, PlaylistPrintsOneObjectPerItemThenTheCounts) {
  const ToolRun r = run_tool("playlist " + fixture);
  EXPECT_EQ(r.status, 0);
  const std::string load_ms = "\"load_ms\":";
  // The last match is the key in the closing counts object. The time after it varies between runs,
  // so the comparison stops just before it.
  const std::size_t at = r.out.rfind(load_ms);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(r.out.substr(0, at),
            "{\"name\":\"Jornal HD\",\"group\":\"Canais | Notícias\",\"category\":\"Notícias\",\"kind\":\"live\","
            "\"url\":\"http://127.0.0.1/1\",\"tvg_id\":\"jornal.br\",\"tvg_name\":\"Jornal\",\"logo\":\"http://127.0.0.1/logos/jornal.png\"}\n"
            "{\"name\":\"Filme \\\"Clássico\\\" \\\\ 2, parte\\tfinal\",\"group\":\"Filmes | Ação\",\"category\":\"Ação\","
            "\"kind\":\"movie\",\"url\":\"http://127.0.0.1/2\",\"tvg_id\":null,\"tvg_name\":null,\"logo\":null}\n"
            "{\"name\":\"Jornal da Noite\",\"group\":\"Filmes | Ação\",\"category\":\"Ação\",\"kind\":\"movie\","
            "\"url\":\"http://127.0.0.1/3\",\"tvg_id\":null,\"tvg_name\":null,\"logo\":null}\n"
            "{\"name\":\"Série S01E01\",\"group\":\"Séries | Drama\",\"category\":\"Drama\",\"kind\":\"series\","
            "\"url\":\"http://127.0.0.1/4\",\"tvg_id\":null,\"tvg_name\":null,\"logo\":null}\n"
            "{\"counts\":{\"live\":1,\"movie\":2,\"series\":1},\"header_guide_url\":\"http://127.0.0.1/guia.xml\",");
}

// A list with Latin-1 and Windows-1252 lines and one UTF-8 line reads as the
// player reads it: each line that is not UTF-8 as Windows-1252.
TEST(VeldTool, PlaylistNotInUtf8) {
  const ToolRun r = run_tool(std::string("playlist '") + VELD_FIXTURES_DIR + "/catalog/latin1.m3u'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, r.out.rfind("\"load_ms\":")),
            "{\"name\":\"Jornal da Manhã\",\"group\":\"Notícias\",\"category\":\"Notícias\",\"kind\":\"live\","
            "\"url\":\"http://127.0.0.1/1\",\"tvg_id\":null,\"tvg_name\":null,\"logo\":null}\n"
            "{\"name\":\"“Clássico” € 2\",\"group\":\"Filmes | Ação\",\"category\":\"Ação\",\"kind\":\"movie\","
            "\"url\":\"http://127.0.0.1/2\",\"tvg_id\":null,\"tvg_name\":null,\"logo\":null}\n"
            "{\"name\":\"Série em UTF-8\",\"group\":\"Séries\",\"category\":\"Séries\",\"kind\":\"series\","
            "\"url\":\"http://127.0.0.1/3\",\"tvg_id\":null,\"tvg_name\":null,\"logo\":null}\n"
            "{\"counts\":{\"live\":1,\"movie\":1,\"series\":1},\"header_guide_url\":null,");
}

TEST(VeldTool, CommandsAndTheirErrors) {
  struct Case {
    std::string args;
    int status;
    // Compared whole, so an empty string demands a silent stdout. In the filter cases the counts
    // ignore search and category: JORNAL matches row 2 alone, yet Ação still counts 2.
    std::string out;
  } cases[] = {
      {"classify 'Filmes | Ação' '   ' 'Drama | Séries'", 0,
       "{\"kind\":\"movie\",\"category\":\"Ação\"}\n{\"kind\":\"live\",\"category\":\"Geral\"}\n"
       "{\"kind\":\"series\",\"category\":\"Drama | Séries\"}\n"},
      {"key 'BR: Globo HD' 'HD'", 0, "\"globo\"\n\"\"\n"},
      {"alternatives " + fixture + " 0", 0, "[]\n"},
      {"filter " + fixture + " movie --search JORNAL", 0, "[{\"label\":\"Ação\",\"count\":2}]\n[2]\n"},
      {"filter " + fixture + " series --category Drama", 0, "[{\"label\":\"Drama\",\"count\":1}]\n[3]\n"},
      {"filter " + fixture + " live --category Nada --search x", 0, "[{\"label\":\"Notícias\",\"count\":1}]\n[]\n"},
      {"playlist /nao/existe.m3u", 1, ""},
      {"filter " + fixture + " filmes", 2, ""},
      {"alternatives " + fixture + " -1", 2, ""},
      {"key \"$(printf '\\377')\"", 2, ""},
  };
  for (const Case& c : cases) {
    const ToolRun r = run_tool(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
  }
}

}  // namespace
