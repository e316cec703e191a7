// Cache names, the Xtream Codes address, and the download procedure with a
// scripted process layer: argument vectors, exit codes and the messages.
#include "fake_platform.h"
#include "library/remote.h"
#include "platform/os_error.h"
#include "services/cache.h"
#include "services/download.h"
#include "platform/programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>

namespace veld {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Pins the steps that turn a playlist address into a cached file. Hashing and address building are
// checked as plain functions, while the download runs against ScriptedProcesses, which answers the
// n-th spawn with the n-th entry of its script and keeps a copy of what it was asked to run. The
// download tests therefore read the result from three places: the message returned, the recorded
// argument vectors and the files left in a temporary folder. The add and refresh jobs share one
// script per case, so their messages differ only by prefix.
TEST(UrlHash, NamesCacheFiles) {
  EXPECT_EQ(hash_hex(url_hash64("abc")), "ef09e0f4895a251d");
  EXPECT_EQ(cache_file_name("web_", "abc"), "web_ef09e0f4895a251d.m3u");
  // Lengths around the 8-byte block edge, where the 0xFF byte fills a block.
  EXPECT_NE(url_hash64("1234567"), url_hash64("12345678"));
  // The hex form carries no leading zeros, so its length varies: 0x0f gives "f", not "0f", and
  // zero still gives one digit. Padding it would rename the cache files of addresses whose hash
  // starts with a zero digit.
  EXPECT_EQ(hash_hex(0), "0");
  EXPECT_EQ(hash_hex(0x0fULL), "f");
}

TEST(XtreamUrl, BuildsTheDownloadAddress) {
  const std::string tail = "&type=m3u_plus&output=m3u8";
  struct Case {
    const char* host;
    const char* user;
    const char* password;
    std::string expected;  // the URL, or the message
    bool ok;
  } cases[] = {
      {"http://painel.exemplo.tv:8080", "joana", "abc123",
       "http://painel.exemplo.tv:8080/get.php?username=joana&password=abc123" + tail, true},
      {"  http://painel.exemplo.tv:8080// \t", " joana ", "\u00a0abc123 ",
       "http://painel.exemplo.tv:8080/get.php?username=joana&password=abc123" + tail, true},
      {"https://painel.exemplo.tv/", "jo ana", "a&b#c%d+e/f?=~._-",
       "https://painel.exemplo.tv/get.php?username=jo%20ana&password=a%26b%23c%25d%2Be%2Ff%3F%3D~._-" + tail, true},
      {"http://h", "usuário", "señal", "http://h/get.php?username=usu%C3%A1rio&password=se%C3%B1al" + tail, true},
      {"painel.exemplo.tv:8080", "", "", "O Host deve começar com http:// ou https://", false},
      {"HTTP://painel.exemplo.tv", "a", "b", "O Host deve começar com http:// ou https://", false},
      {"", "a", "b", "O Host deve começar com http:// ou https://", false},
      {"http://h/painel/", "a", "b", "http://h/painel/get.php?username=a&password=b" + tail, true},
      // The account would land in the query before get.php or in the fragment.
      {"http://exemplo tv:8080/?a=b#frag", "joana", "x", "O Host não pode conter espaços, \"?\" nem \"#\".", false},
      {"http://painel.exemplo.tv/?a=b", "joana", "x", "O Host não pode conter espaços, \"?\" nem \"#\".", false},
      {"http://painel.exemplo.tv#x", "joana", "x", "O Host não pode conter espaços, \"?\" nem \"#\".", false},
      {"http://painel\t.exemplo.tv\u00a0", "joana", "x", "O Host não pode conter espaços, \"?\" nem \"#\".", false},
      {"http://painel\u3000exemplo.tv", "joana", "x", "O Host não pode conter espaços, \"?\" nem \"#\".", false},
      {"http://painel\x01.tv", "joana", "x", "O Host não pode conter espaços, \"?\" nem \"#\".", false},
      {"http://h", "joana", "   ", "Usuário e senha são obrigatórios.", false},
      {"http://h", "", "x", "Usuário e senha são obrigatórios.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " / " + c.user + " / " + c.password);
    auto result = build_xtream_url(c.host, c.user, c.password);
    if (c.ok) {
      // The assertion has to come before std::get, which throws on the wrong alternative. It also
      // ends the whole test, so later rows are not run after such a failure.
      ASSERT_TRUE(std::holds_alternative<XtreamUrl>(result));
      EXPECT_EQ(std::get<XtreamUrl>(result).url, c.expected);
    } else {
      ASSERT_TRUE(std::holds_alternative<XtreamError>(result));
      EXPECT_EQ(std::get<XtreamError>(result).message, c.expected);
    }
  }
}

// Plays back one outcome per spawn: a start error, or an exit code after
// writing `body` to the "-o" file and `headers` to the "-D" file when given.
class ScriptedProcesses final : public platform::Processes {
public:
  // The scripts below fill this by position: start error, exit code, body, headers. {{}, 22, {},
  // {}} is thus a process that starts, writes nothing and exits with 22, and {ENOENT, 0, {}, {}}
  // is one that never starts.
  struct Outcome {
    std::optional<int> spawn_error;
    int exit_code = 0;
    std::optional<std::string> body;
    std::optional<std::string> headers;
  };
  // Needs an entry for each run that is waited on: spawn falls back to a plain success past the
  // end, but wait looks the entry up with at(), which throws there.
  std::vector<Outcome> script;
  // Failed starts are recorded as well, because the options are stored before the outcome is
  // looked up. That is why a missing curl counts as one run.
  std::vector<platform::ProcessOptions> spawned;
  // Runs before the scripted files are written, so it sees the folder exactly as the download code
  // prepared it for curl.
  std::function<void(const platform::ProcessOptions&)> on_spawn;

  platform::SpawnResult spawn(const platform::ProcessOptions& options) override {
    spawned.push_back(options);
    if (on_spawn) on_spawn(options);
    // The new entry is already in the list, so its size is the 1-based number of this run: the
    // first spawn sees size 1 and takes script[0].
    const Outcome outcome = spawned.size() <= script.size() ? script[spawned.size() - 1] : Outcome{};
    if (outcome.spawn_error) return platform::SpawnError{*outcome.spawn_error};
    // Stops one short of the end because the value is read from the argument after the option.
    // Written as i + 1 < size, it also holds for an empty list, where size - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < options.args.size(); ++i) {
      if (options.args[i] == "-o" && outcome.body) std::ofstream(options.args[i + 1], std::ios::binary) << *outcome.body;
      if (options.args[i] == "-D" && outcome.headers)
        std::ofstream(options.args[i + 1], std::ios::binary) << *outcome.headers;
    }
    // The id is the run's number, which wait turns back into a script index by subtracting one. A
    // failed start uses up a number too, so ids and script entries stay in step.
    return platform::ProcessHandle{static_cast<std::int64_t>(spawned.size())};
  }
  // Reports the exit at the first poll and never "still running", so a polling loop ends without
  // any real time passing.
  std::optional<int> try_wait(platform::ProcessHandle p) override { return wait(p); }
  int wait(platform::ProcessHandle p) override { return script.at(static_cast<std::size_t>(p.id) - 1).exit_code; }
  void terminate(platform::ProcessHandle) override {}
};

// A missing file reads as an empty string, so comparing with non-empty text also proves that the
// file exists.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Download, RunsTheHeadCheckThenTheDownloadIntoATemporaryFile) {
  TempDir dir;
  const fs::path destination = dir.path() / "xtream_1.m3u";
  // The quote, the backslash and the line break are there to exercise the escaping of the config
  // text compared further down.
  const std::string url = "http://127.0.0.1:9/get.php?username=joana&password=a%26\"\\b\n";
  ScriptedProcesses curl;
  curl.script = {{{}, 0, {}, {}}, {{}, 0, "#EXTM3U\n", {}}};
  std::vector<std::vector<std::string>> beside;  // the files in the folder while each run goes
  curl.on_spawn = [&](const platform::ProcessOptions&) {
    std::vector<std::string> files;
    for (const auto& f : fs::directory_iterator(dir.path())) files.push_back(f.path().extension().string());
    // A directory iterator gives entries in no particular order, so the names are sorted before
    // they are compared.
    std::sort(files.begin(), files.end());
    beside.push_back(files);
  };
  EXPECT_EQ(download_playlist(curl, url, destination), std::nullopt);

  ASSERT_EQ(curl.spawned.size(), 2u);
  const std::string agent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64)";
  const std::vector<std::string>& check = curl.spawned[0].args;
  EXPECT_EQ(curl.spawned[0].program, platform::curl_program);
  ASSERT_EQ(check.size(), 12u);
  // The last element is left out here and checked by itself below, where the failure text can
  // explain it.
  EXPECT_EQ(std::vector<std::string>(check.begin(), check.end() - 1),
            (std::vector<std::string>{"-s", "-f", "-L", "-I", "--connect-timeout", "7", "--max-time", "20", "-A",
                                      agent, "-K"}));
  EXPECT_EQ(check.back(), "-") << "the config comes on standard input";
  const std::vector<std::string>& args = curl.spawned[1].args;
  ASSERT_EQ(args.size(), 17u);
  // Only the first twelve arguments are fixed text. The thirteenth is the path of the temporary
  // file, whose name is left open, so just its folder is checked.
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 12),
            (std::vector<std::string>{"-s", "-f", "-L", "--connect-timeout", "20", "--speed-limit", "1024",
                                      "--speed-time", "30", "-A", agent, "-o"}));
  EXPECT_EQ(fs::path(args[12]).parent_path(), dir.path()) << "the temporary file lies beside the destination";
  EXPECT_NE(fs::path(args[12]), destination);
  EXPECT_EQ(args[13], "-D") << "the headers, for the status of a failure";
  EXPECT_EQ(fs::path(args[14]).parent_path(), dir.path());
  EXPECT_EQ(args[15], "-K");
  EXPECT_EQ(args[16], "-");
  // Both runs end with the program, even a killed one.
  EXPECT_TRUE(curl.spawned[0].kill_with_parent);
  EXPECT_TRUE(curl.spawned[1].kill_with_parent);

  // The address, password included, is never on a command line nor in a
  // file: each run gets it on its standard input, and while curl runs the
  // folder holds nothing but the file it writes.
  for (const auto& run : curl.spawned)
    for (const std::string& arg : run.args) EXPECT_EQ(arg.find("joana"), std::string::npos) << arg;
  const std::string expected_config = "url = \"http://127.0.0.1:9/get.php?username=joana&password=a%26\\\"\\\\b\\n\"\n";
  for (const auto& run : curl.spawned) EXPECT_EQ(run.standard_input, expected_config);
  // The check leaves the folder empty. Both temporary files already exist when the second curl is
  // spawned, since the look is taken before the script writes anything.
  EXPECT_EQ(beside, (std::vector<std::vector<std::string>>{{}, {".headers", ".part"}}));
  EXPECT_EQ(read_file(destination), "#EXTM3U\n");
#ifndef _WIN32
  // Windows has no mode bits: the user's own profile folders are closed to others.
  EXPECT_EQ(fs::status(destination).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
      << "an account's list is for its user only";
#endif
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
      << "no temporary file is left";
}

TEST(Download, MessagesOfEachJob) {
  const std::string unreachable = "URL inacessível ou servidor recusou a conexão (timeout / 404 / 401).";
  const std::string not_saved = "Falha ao salvar os dados da playlist remota.";
  const std::string no_curl = "Falha ao executar curl: " + platform::os_error_text(ENOENT);
  const std::string no_download = "Falha ao baixar lista: " + platform::os_error_text(EACCES);
  // With redirects followed, the header file holds one block per response. The message must take
  // its status from the last block, 404 here, and not from the 302 before it.
  const std::string redirected_404 = "HTTP/1.1 302 Found\r\nLocation: /b\r\n\r\nHTTP/1.1 404 Not Found\r\n\r\n";
  using Outcome = ScriptedProcesses::Outcome;
  // A refused check does not stop the job, since the download is still tried and may succeed. If
  // both fail, the address is called unreachable; if only the download fails, the data could not
  // be saved. A process that cannot start ends the job at once, so a missing curl gives one run
  // and not two.
  struct Case {
    const char* name;
    std::vector<Outcome> script;
    std::optional<std::string> message;  // of the bare download; absent: success
    std::size_t runs;
  } cases[] = {
      {"curl missing", {{ENOENT, 0, {}, {}}}, no_curl, 1},
      {"check and download fail", {{{}, 22, {}, {}}, {{}, 22, {}, redirected_404}}, unreachable + " — erro HTTP 404", 2},
      {"HEAD refused, download fine", {{{}, 22, {}, {}}, {{}, 0, "#EXTM3U\n", {}}}, std::nullopt, 2},
      {"download fails after a good check", {{{}, 0, {}, {}}, {{}, 18, "#EXT", {}}},
       not_saved + " — transferência incompleta", 2},
      {"download cannot start", {{{}, 0, {}, {}}, {EACCES, 0, {}, {}}}, no_download, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path cache = dir.path();
    const std::string url = "http://127.0.0.1:9/lista.m3u";
    const std::optional<std::string> xtream =
        c.message ? std::optional<std::string>("Falha ao conectar no Xtream: " + *c.message) : std::nullopt;
    const std::optional<std::string> refresh =
        c.message ? std::optional<std::string>("Falha ao atualizar lista: " + *c.message) : std::nullopt;
    const fs::path old_copy = cache / "existente.m3u";
    std::ofstream(old_copy, std::ios::binary) << "#EXTM3U\nantiga\n";

    auto message_of = [](const PlaylistJobResult& r) -> std::optional<std::string> {
      if (auto* f = std::get_if<JobFailure>(&r)) return f->message;
      return std::nullopt;
    };
    // One process layer per job, because each counts its spawns from the start of its own script.
    ScriptedProcesses a, b, r;
    a.script = b.script = r.script = c.script;
    const PlaylistJobResult web = add_url_job(a, cache, url, "Web");
    EXPECT_EQ(message_of(web), c.message);
    EXPECT_EQ(message_of(add_xtream_job(b, cache, url, "VIP")), xtream);
    EXPECT_EQ(message_of(refresh_job(r, url, old_copy.string(), "Velha")), refresh);
    EXPECT_EQ(a.spawned.size(), c.runs);
    if (c.message) {
      EXPECT_EQ(read_file(old_copy), "#EXTM3U\nantiga\n") << "a failed refresh keeps the cached copy";
      // The three jobs used the same folder, so a single remaining entry, the old copy, covers the
      // leftovers of all of them.
      EXPECT_EQ(std::distance(fs::directory_iterator(cache), fs::directory_iterator()), 1) << "nothing left behind";
      EXPECT_FALSE(fs::exists(cache / cache_file_name("web_", url))) << "a failed add leaves no file";
    } else {
      const auto& success = std::get<PlaylistJobSuccess>(web);
      EXPECT_EQ(success.name, "Web");
      // The name depends only on the prefix and the address, so adding the same address again
      // leads to the same file, while the web and Xtream copies stay apart.
      EXPECT_EQ(success.file_path, (cache / cache_file_name("web_", url)).string());
      EXPECT_EQ(success.source_url, url);
      EXPECT_TRUE(fs::exists(cache / cache_file_name("xtream_", url)));
      EXPECT_EQ(read_file(old_copy), "#EXTM3U\n");
    }
  }

  // A job cancelled before its curl starts runs none, and every kind of job
  // says the same.
  auto cancelled = std::make_shared<DownloadCancel>();
  // Requested before any job is called, so the empty script is never consulted.
  cancelled->request();
  const PlaylistDownloadControls controls{cancelled, {}};
  TempDir dir;
  ScriptedProcesses none;
  for (const PlaylistJobResult& result :
       {add_url_job(none, dir.path(), "http://127.0.0.1:9/l.m3u", "Web", controls),
        add_xtream_job(none, dir.path(), "http://127.0.0.1:9/l.m3u", "VIP", controls),
        refresh_job(none, "http://127.0.0.1:9/l.m3u", (dir.path() / "l.m3u").string(), "Velha", controls)}) {
    ASSERT_TRUE(std::holds_alternative<JobFailure>(result));
    EXPECT_EQ(std::get<JobFailure>(result).message, "Download cancelado.");
  }
  EXPECT_TRUE(none.spawned.empty());
}

// The reason after the message, from curl's exit code (and the status of the
// last response, for an HTTP error).
TEST(Download, TheReasonCurlGave) {
  // Exit code 22 is the one that uses the status: with 401 known the text ends in the number,
  // without it the text stops at "erro HTTP". A code with no text of its own, such as 35, is shown
  // as a number.
  struct Case {
    int exit_code;
    std::optional<int> status;
    const char* reason;
  } cases[] = {
      {6, {}, "servidor não encontrado"},   {7, {}, "conexão recusada"},        {28, {}, "tempo esgotado"},
      {22, 401, "erro HTTP 401"},           {22, {}, "erro HTTP"},              {60, {}, "certificado inválido"},
      {23, {}, "disco cheio"},              {63, {}, "grande demais"},          {42, {}, "cancelado"},
      {18, {}, "transferência incompleta"}, {35, {}, "curl terminou com o código 35"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exit_code);
    CurlRun run;
    run.exit_code = c.exit_code;
    run.http_status = c.status;
    EXPECT_EQ(curl_failure_reason(run), c.reason);
  }
  // No exit code is set here: the stop alone decides the reason. Its two values give the same
  // words as exit codes 42 and 63 above.
  CurlRun stopped;
  stopped.stopped = CurlStop::cancelled;
  EXPECT_EQ(curl_failure_reason(stopped), "cancelado");
  stopped.stopped = CurlStop::too_large;
  EXPECT_EQ(curl_failure_reason(stopped), "grande demais");
}

}  // namespace
}  // namespace veld
