// The guide download with the real curl against the loopback server, from
// start_guide_download to the result the frame applies; and the job body
// with a scripted process layer.
#include "guide/download.h"
#include "guide/guide_file.h"

#include "app/app_state.h"
#include "app/poll_jobs.h"
#include "fake_platform.h"
#include "library/registry.h"
#include "loopback_server.h"
#include "test_files.h"
#include "services/cache.h"
#include "app/actions.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace veld {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LoopbackServer;
using testing::SandboxedPlatform;
using testing::TempDir;
using guide_test::gzip;
using guide_test::read_all;
using guide_test::write_file;

const fs::path small_guide = fs::path(VELD_FIXTURES_DIR) / "guide" / "small.xml";
constexpr std::string_view loaded_small = "EPG ativo: 3 programas carregados em 2 canais.";
constexpr std::string_view download_failed = "Aviso EPG: Falha ao baixar arquivo EPG (XMLTV).";
std::string failed_because(std::string_view reason) { return std::string(download_failed) + " — " + std::string(reason); }

// AppState over fakes, except for the real process layer, with a loopback
// server whose files are the small guide in plain and gzip form.
struct RealCurl {
  SandboxedPlatform fakes;
  platform::SystemProcesses processes;
  platform::Platform platform{fakes.environment,     processes,   fakes.child_windows, fakes.pipe_writer,
                              fakes.data_protection, fakes.clock, fakes.file_dialog,
                              platform::system_job_runner()};
  TempDir served;
  fs::path log = served.path() / "requests.log";
  std::unique_ptr<LoopbackServer> server;
  std::unique_ptr<AppState> state;

  RealCurl() {
    fs::create_directories(served.path() / "files");
    fs::copy_file(small_guide, served.path() / "files" / "g.xml");
    write_file(served.path() / "files" / "g.xml.gz", gzip(read_all(small_guide)));
    server = std::make_unique<LoopbackServer>(testing::LoopbackServerOptions{served.path() / "files", log});
    state = std::make_unique<AppState>(platform);
  }
  std::string url(const std::string& path) const { return server->url(path); }
  fs::path cache() const { return cache_folder_path(fakes.environment); }

  // Runs frames' job polling until the guide result has been applied.
  void wait_for_result(std::chrono::seconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (state->guide_job_busy && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
      poll_jobs(*state);
    }
    ASSERT_FALSE(state->guide_job_busy) << "no guide result within the limit";
    EXPECT_FALSE(state->guide_job.has_value());
  }
  void download(const std::string& path) {
    start_guide_download(*state, url(path));
    wait_for_result();
  }
  std::size_t requests() const {
    std::ifstream in(log);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  }
  bool leftover_temporary_files() const {
    for (const auto& entry : fs::directory_iterator(cache()))
      if (entry.path().extension() == ".part") return true;
    return false;
  }
};

TEST(GuideDownload, SuccessReplacesGuideAndKeepsCopyInCache) {
  RealCurl app;
  start_guide_download(*app.state, app.url("/files/g.xml"));
  EXPECT_TRUE(app.state->guide_job_busy);
  EXPECT_EQ(app.state->guide_status, "Baixando guia de programação (EPG)...");
  app.wait_for_result();
  EXPECT_EQ(app.state->guide_status, loaded_small);
  ASSERT_EQ(app.state->guide.count("globo.br"), 1u);
  EXPECT_EQ(app.state->guide.at("globo.br").at(1).title, "Novela das Nove");
  const fs::path cached = guide_cache_path(app.cache(), app.url("/files/g.xml"));
  EXPECT_EQ(cached.filename().string().rfind("epg_", 0), 0u);
  EXPECT_EQ(read_all(cached), read_all(small_guide));
  EXPECT_FALSE(app.leftover_temporary_files());
}

TEST(GuideDownload, RedirectsAndCompressedForms) {
  RealCurl app;
  for (const std::string path : {"/redirect/g.xml", "/gzip/g.xml", "/files/g.xml.gz", "/redirect/g.xml.gz"}) {
    SCOPED_TRACE(path);
    app.state->guide.clear();
    app.download(path);
    EXPECT_EQ(app.state->guide_status, loaded_small);
    EXPECT_EQ(app.state->guide.size(), 2u);
  }
  // A transfer compressed by the server is stored decompressed.
  EXPECT_EQ(read_all(guide_cache_path(app.cache(), app.url("/gzip/g.xml"))), read_all(small_guide));
}

// Without curl's --fail an error page was a "successful" download that
// replaced the guide with an empty one.
TEST(GuideDownload, HttpErrorIsAFailureAndKeepsGuideAndCache) {
  RealCurl app;
  app.download("/files/g.xml");
  ASSERT_EQ(app.state->guide_status, loaded_small);
  const fs::path cached = guide_cache_path(app.cache(), app.url("/files/g.xml"));

  for (const std::string code : {"404", "500"}) {
    SCOPED_TRACE(code);
    app.download("/status/" + code);
    EXPECT_EQ(app.state->guide_status, failed_because("erro HTTP " + code));
    EXPECT_EQ(app.state->guide.size(), 2u);
  }
  // The same address failing later leaves the earlier copy whole.
  fs::remove(app.served.path() / "files" / "g.xml");
  app.download("/files/g.xml");
  EXPECT_EQ(app.state->guide_status, failed_because("erro HTTP 404"));
  EXPECT_EQ(read_all(cached), read_all(small_guide));
  EXPECT_FALSE(app.leftover_temporary_files());

  // Unreachable host: nothing listens on the server's port once it is gone.
  const std::string gone = app.url("/files/g.xml");
  app.server.reset();
  start_guide_download(*app.state, gone);
  app.wait_for_result();
  EXPECT_EQ(app.state->guide_status, failed_because("conexão recusada"));
  EXPECT_EQ(app.state->guide.size(), 2u);
}

// A guide downloaded once is read from its cache file the next time, before
// the download: with the server gone it is still there, beside the warning
// that names the failure; an address never downloaded has nothing to show.
TEST(GuideDownload, TheCachedGuideStaysWhenTheServerIsDown) {
  RealCurl app;
  app.download("/files/g.xml");
  ASSERT_EQ(app.state->guide_status, loaded_small);
  const std::string known = app.url("/files/g.xml");
  const std::string unknown = app.url("/files/outro.xml");
  app.server.reset();  // nothing listens on the port any more

  app.state->guide.clear();
  start_guide_download(*app.state, known);
  app.wait_for_result();
  EXPECT_EQ(app.state->guide_status, failed_because("conexão recusada"));
  ASSERT_EQ(app.state->guide.count("globo.br"), 1u);
  EXPECT_EQ(app.state->guide.at("globo.br").at(1).title, "Novela das Nove");
  EXPECT_FALSE(app.state->cached_guide_job);

  app.state->guide.clear();
  start_guide_download(*app.state, unknown);
  app.wait_for_result();
  EXPECT_EQ(app.state->guide_status, failed_because("conexão recusada"));
  EXPECT_TRUE(app.state->guide.empty());
  EXPECT_FALSE(app.state->cached_guide_job);
}

TEST(GuideDownload, ReadFailuresAndEmptyGuides) {
  RealCurl app;
  const std::string compressed = gzip(read_all(small_guide));
  write_file(app.served.path() / "files" / "cut.xml.gz", compressed.substr(0, compressed.size() / 2));
  write_file(app.served.path() / "files" / "latin1.xml", "<programme channel=\"c\"><title>\xa3</title></programme>");
  write_file(app.served.path() / "files" / "page.html", "<html><body>nada aqui</body></html>");
  write_file(app.served.path() / "files" / "empty.xml", "");

  app.download("/files/cut.xml.gz");
  EXPECT_EQ(app.state->guide_status, "Aviso EPG: Erro ao ler cache do EPG: dados danificados");
  // Text that is not UTF-8 is read as Windows-1252, not refused.
  app.download("/files/latin1.xml");
  EXPECT_EQ(app.state->guide_status, "EPG ativo: 1 programas carregados em 1 canais.");
  EXPECT_EQ(app.state->guide.at("c").at(0).title, "£");
  for (const std::string path : {"/files/empty.xml", "/files/page.html"}) {
    SCOPED_TRACE(path);
    app.download(path);
    EXPECT_EQ(app.state->guide_status, "EPG ativo: 0 programas carregados em 0 canais.");
  }
}

// Slow transfers end at curl's 30 s limit; meanwhile further requests are
// dropped, and the guide loaded before stays.
TEST(GuideDownload, SlowTransferTimesOutWhileRequestsAreIgnored) {
  RealCurl app;
  app.download("/files/g.xml");
  ASSERT_EQ(app.state->guide_status, loaded_small);
  const std::size_t before = app.requests();

  const auto started = std::chrono::steady_clock::now();
  start_guide_download(*app.state, app.url("/trickle/10/g.xml"));  // about 100 s for the file
  ASSERT_TRUE(app.state->guide_job_busy);
  app.state->guide_status = "marca";
  start_guide_download(*app.state, app.url("/files/g.xml.gz"));
  start_guide_download(*app.state, app.url("/redirect/g.xml"));
  EXPECT_EQ(app.state->guide_status, "marca");  // the refused requests change nothing
  app.wait_for_result(45s);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 29s);
  EXPECT_EQ(app.state->guide_status, failed_because("tempo esgotado"));
  EXPECT_EQ(app.state->guide.size(), 2u);
  EXPECT_EQ(app.requests(), before + 1);
}

// Scripted processes: the argument vector, and curl that cannot be started.
TEST(DownloadGuide, CurlArgumentsAndStartFailure) {
  TempDir cache;
  testing::FakeProcesses processes;
  const std::string url = "-K/etc/passwd";  // from a playlist header: an address, never an option
  download_guide(url, cache.path(), processes);
  ASSERT_EQ(processes.spawned.size(), 1u);
  const platform::ProcessOptions& run = processes.spawned[0];
  EXPECT_EQ(run.program, "curl");
  ASSERT_EQ(run.args.size(), 20u);
  const fs::path output = run.args[5];
  EXPECT_EQ(std::vector<std::string>(run.args.begin(), run.args.begin() + 5),
            (std::vector<std::string>{"-s", "--fail", "-L", "--compressed", "-o"}));
  EXPECT_EQ(std::vector<std::string>(run.args.begin() + 6, run.args.begin() + 17),
            (std::vector<std::string>{"--connect-timeout", "10", "--max-time", "30", "--speed-limit", "1024",
                                      "--speed-time", "30", "--max-filesize", "1073741824", "-D"}));
  EXPECT_EQ(fs::path(run.args[17]).parent_path(), cache.path());
  EXPECT_EQ(run.args[18], "-K");
  // The address (which may carry a password) is never on the command line:
  // curl reads it from its standard input.
  EXPECT_EQ(std::find(run.args.begin(), run.args.end(), url), run.args.end());
  EXPECT_EQ(run.args.back(), "-");
  EXPECT_EQ(run.standard_input, curl_config_for(url));
  EXPECT_TRUE(run.kill_with_parent) << "curl ends with the program";
  // The temporary file sits beside the cache file and is named after it.
  EXPECT_EQ(output.parent_path(), cache.path());
  EXPECT_EQ(output.filename().string().rfind(guide_cache_path(cache.path(), url).filename().string() + ".", 0), 0u);

  processes.fail_spawn_with = ENOENT;
  const GuideJobResult failed = download_guide(url, cache.path(), processes);
  ASSERT_TRUE(std::holds_alternative<JobFailure>(failed));
  EXPECT_EQ(std::get<JobFailure>(failed).message,
            "Erro ao executar curl para EPG: arquivo ou pasta não encontrado");
}

// The guide goes through the same download routine as playlists: a guide
// address may carry an account's password, so its file is this user's alone
// from the first byte, and nothing is left beside it.
TEST(DownloadGuide, TheCachedGuideIsThisUsersAlone) {
  TempDir cache;
  testing::FakeProcesses processes;
  const std::string url = "http://127.0.0.1:9/xmltv.php?username=u&password=p";
  ASSERT_TRUE(std::holds_alternative<ProgrammeGuide>(download_guide(url, cache.path(), processes)));
  const fs::path cached = guide_cache_path(cache.path(), url);
  ASSERT_TRUE(fs::exists(cached));
  EXPECT_EQ(fs::status(cached).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  EXPECT_EQ(std::distance(fs::directory_iterator(cache.path()), fs::directory_iterator()), 1);
}

TEST(GuideCachePath, OneFilePerAddress) {
  EXPECT_EQ(guide_cache_path("/c", "abc"), fs::path("/c/epg_ef09e0f4895a251d.xml"));
  EXPECT_EQ(guide_cache_path("/c", "abc"), guide_cache_path("/c", "abc"));
  EXPECT_NE(guide_cache_path("/c", "abc"), guide_cache_path("/c", "abd"));
}

// With a scripted process layer the job runs on the calling thread; the
// result still waits for the frame.
TEST(StartGuideDownload, WithScriptedProcesses) {
  SandboxedPlatform fakes;
  AppState state(fakes.platform);
  fakes.processes.exit_codes[fakes.processes.next_id] = 6;  // could not resolve host
  start_guide_download(state, "http://127.0.0.1:9/g.xml");
  ASSERT_EQ(fakes.processes.spawned.size(), 1u);
  EXPECT_TRUE(state.guide_job_busy);
  EXPECT_EQ(state.guide_status, "Baixando guia de programação (EPG)...");
  start_guide_download(state, "http://127.0.0.1:9/outro.xml");
  EXPECT_EQ(fakes.processes.spawned.size(), 1u);
  poll_jobs(state);
  EXPECT_FALSE(state.guide_job_busy);
  EXPECT_EQ(state.guide_status, failed_because("servidor não encontrado"));
}

// A guide file may not pass the limit (1 GiB; 1 MiB here), however the
// server sends it: with its size announced curl refuses it before the
// transfer; compressed, it grows past the limit all at once; chunked, curl
// is ended while it writes, long before the server would be done.
TEST(DownloadGuide, AGuidePastTheLimitIsRefused) {
  EXPECT_EQ(guide_too_large_message(guide_download_limit), "Guia EPG grande demais: mais de 1 GiB.");

  TempDir served;
  write_file(served.path() / "big.xml", "<tv><programme channel=\"a\">" + std::string(16 << 20, ' '));
  LoopbackServer server({served.path(), {}});
  TempDir cache;
  platform::SystemProcesses processes;
  for (const std::string path : {"/files/big.xml", "/gzip/big.xml", "/chunked/2000000/big.xml"}) {
    SCOPED_TRACE(path);
    const auto start = std::chrono::steady_clock::now();
    const GuideJobResult result = download_guide(server.url(path), cache.path(), processes, {nullptr, 1 << 20});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(std::holds_alternative<JobFailure>(result));
    EXPECT_EQ(std::get<JobFailure>(result).message, "Guia EPG grande demais: mais de 1 MiB.");
    std::printf("timing: %s refused after %.2f s\n", path.c_str(), std::chrono::duration<double>(took).count());
    EXPECT_LT(took, 4s) << "the whole takes 8 s at the server's pace";
    EXPECT_TRUE(fs::is_empty(cache.path())) << "no guide file and nothing beside it";
  }
}

}  // namespace
}  // namespace veld
