// Adding and refreshing remote playlists with the real curl against the
// loopback server: successes, HTTP errors, servers that refuse HEAD, Xtream
// accounts, replaced jobs and failed refreshes.
#include "child_processes.h"
#include "curl_support.h"
#include "library/playlist_actions.h"
#include "library/registry.h"
#include "library/remote.h"
#include "loopback_server.h"
#include "services/cache.h"
#include "app/actions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace veld {
namespace {

namespace fs = std::filesystem;
using testing::CurlPlatform;
using testing::LoopbackServer;
using testing::read_bytes;
using testing::TempDir;
using testing::wait_for_playlist_job;

const std::string real_m3u = std::string(VELD_REAL_FIXTURES_DIR) + "/m3u";
const std::string unreachable = "URL inacessível ou servidor recusou a conexão (timeout / 404 / 401).";
const std::string not_saved = "Falha ao salvar os dados da playlist remota.";

// A loopback port nothing listens on: connections are refused at once.
int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

class RemoteAdd : public ::testing::Test {
protected:
  CurlPlatform sandbox;
  TempDir log_dir;
  std::unique_ptr<AppState> state = std::make_unique<AppState>(sandbox.platform);

  fs::path cache() const { return sandbox.fakes.root.path() / "data" / "veldhome" / "cache"; }
  std::string log(const fs::path& file) const { return read_bytes(file); }

  // Submits the web form the way "💾 Validar e Salvar URL" does and waits
  // for the result; returns the seconds it took.
  double add_web(const std::string& url, const std::string& name) {
    state->add_form.add_window_open = true;
    state->add_form.add_m3u_source = 1;
    state->add_form.add_web_url = "  " + url + " ";
    state->add_form.add_name = name;
    const auto start = std::chrono::steady_clock::now();
    add_web_playlist(*state, state->platform);
    EXPECT_TRUE(state->add_form.playlist_job_busy);
    EXPECT_TRUE(wait_for_playlist_job(*state));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

TEST_F(RemoteAdd, AWebPlaylistIsDownloadedRegisteredAndSelected) {
  // The real list without whatever its header says: guide addresses there
  // would send the loader's guide download out of the machine.
  TempDir served;
  std::string list = read_bytes(real_m3u + "/iptvorg-d5fa338_pt.m3u");
  list.replace(0, list.find('\n'), "#EXTM3U");
  std::ofstream(served.path() / "lista_portugal.m3u8", std::ios::binary) << list;
  LoopbackServer server({served.path(), log_dir.path() / "requests.log"});
  const std::string url = server.url("/files/lista_portugal.m3u8");
  const double seconds = add_web(url, "Portugal");
  std::printf("timing: web add %.2f s\n", seconds);

  const fs::path cached = cache() / cache_file_name("web_", url);
  EXPECT_EQ(read_bytes(cached), list);
  ASSERT_EQ(state->playlists.size(), 1u);
  EXPECT_EQ(state->playlists[0].name, "Portugal");
  EXPECT_EQ(state->playlists[0].location, cached.string());
  EXPECT_EQ(state->playlists[0].source_url, url);
  EXPECT_EQ(state->selected_playlist, std::optional<std::size_t>(0));
  EXPECT_FALSE(state->add_form.add_window_open);
  EXPECT_FALSE(state->add_form.playlist_job_busy);
  EXPECT_FALSE(state->add_form.add_error);
  EXPECT_EQ(log(log_dir.path() / "requests.log"),
            "HEAD /files/lista_portugal.m3u8\nGET /files/lista_portugal.m3u8\n");
  for (const auto& f : fs::directory_iterator(cache())) EXPECT_EQ(f.path().extension(), ".m3u") << f.path();

  // The same address again: the same cache file, one entry, the new name.
  add_web(url, "Portugal TV");
  ASSERT_EQ(state->playlists.size(), 1u);
  EXPECT_EQ(state->playlists[0].name, "Portugal TV");
  EXPECT_EQ(load_playlists(sandbox.fakes.environment, sandbox.fakes.data_protection).size(), 1u);
}

TEST_F(RemoteAdd, HttpErrorsAndRefusedHead) {
  LoopbackServer server({testing::library_fixtures(), log_dir.path() / "requests.log"});
  struct Case {
    const char* path;
    std::optional<std::string> message;  // absent: added
  } cases[] = {
      {"/status/404", unreachable + " — erro HTTP 404"},
      {"/status/401", unreachable + " — erro HTTP 401"},
      {"/files/nao-existe.m3u", unreachable + " — erro HTTP 404"},
      {"/nohead/lista.m3u", std::nullopt},  // HEAD gets 405, the download works
      {"/redirect/lista.m3u", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::size_t before = state->playlists.size();
    const double seconds = add_web(server.url(c.path), "Lista");
    std::printf("timing: web add %s %.2f s\n", c.path, seconds);
    if (c.message) {
      EXPECT_EQ(state->add_form.add_error, c.message);
      EXPECT_TRUE(state->add_form.add_window_open) << "the dialog stays open with the message";
      EXPECT_EQ(state->playlists.size(), before);
    } else {
      EXPECT_FALSE(state->add_form.add_error);
      ASSERT_EQ(state->playlists.size(), before + 1);
      EXPECT_EQ(read_bytes(state->playlists.back().location), read_bytes(testing::library_fixtures() + "/lista.m3u"));
    }
    EXPECT_FALSE(state->add_form.playlist_job_busy);
  }
  EXPECT_NE(log(log_dir.path() / "requests.log").find("HEAD /nohead/lista.m3u\nGET /nohead/lista.m3u\n"),
            std::string::npos);
}

TEST_F(RemoteAdd, XtreamAccountInHostAndFullUrlModes) {
  const std::string password = "s3nh@&#%ção";
  LoopbackServer server({testing::library_fixtures(), log_dir.path() / "requests.log", "joana", password});
  AddPlaylistForm& form = state->add_form;
  form.add_window_open = true;
  form.add_mode = 1;
  form.add_xtream_host = " " + server.url("//") + " ";
  form.add_xtream_user = "joana";
  form.add_xtream_password = password;
  auto start = std::chrono::steady_clock::now();
  add_xtream_playlist(*state, state->platform);
  ASSERT_TRUE(wait_for_playlist_job(*state));
  std::printf("timing: xtream add %.2f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

  ASSERT_EQ(state->playlists.size(), 1u) << state->add_form.add_error.value_or("");
  const std::string expected_url = server.url("/get.php?username=joana&password=s3nh%40%26%23%25%C3%A7%C3%A3o"
                                              "&type=m3u_plus&output=m3u8");
  EXPECT_EQ(state->playlists[0].name, "Xtream VIP");
  EXPECT_EQ(state->playlists[0].source_url, expected_url);
  EXPECT_EQ(state->playlists[0].location, (cache() / cache_file_name("xtream_", expected_url)).string());
  EXPECT_EQ(read_bytes(state->playlists[0].location), read_bytes(testing::library_fixtures() + "/xtream.m3u"));

  // A wrong password is refused by the server.
  form.add_window_open = true;
  form.add_xtream_password = "errada";
  add_xtream_playlist(*state, state->platform);
  ASSERT_TRUE(wait_for_playlist_job(*state));
  EXPECT_EQ(form.add_error, "Falha ao conectar no Xtream: " + unreachable + " — erro HTTP 401");
  EXPECT_EQ(state->playlists.size(), 1u);

  // The complete address, typed as the server gave it, is used unchanged.
  form.add_xtream_has_full_url = true;
  form.add_xtream_url = " " + server.url("/painel/get.php?username=joana&password=s3nh%40%26%23%25%C3%A7%C3%A3o") + " ";
  form.add_name = "Painel";
  add_xtream_playlist(*state, state->platform);
  ASSERT_TRUE(wait_for_playlist_job(*state));
  ASSERT_EQ(state->playlists.size(), 2u) << form.add_error.value_or("");
  EXPECT_EQ(state->playlists[1].name, "Painel");
  EXPECT_EQ(state->selected_playlist, std::optional<std::size_t>(1));
}

TEST_F(RemoteAdd, OnlyTheNewestOfTwoRefreshesIsApplied) {
  LoopbackServer server({testing::library_fixtures(), log_dir.path() / "requests.log"});
  const fs::path location = cache() / "web_1.m3u";
  fs::create_directories(cache());
  std::ofstream(location, std::ios::binary) << "#EXTM3U\n";
  const std::string slow = server.url("/trickle/200/lista.m3u");  // about two seconds
  const std::string fast = server.url("/files/lista.m3u");
  add_or_update_playlist(*state, "Lenta", location, slow);

  refresh_playlist(*state, 0);
  EXPECT_EQ(state->status_message, "Sincronizando 'Lenta' com o servidor...");
  // The second click, on the same entry now pointing elsewhere.
  state->playlists[0].source_url = fast;
  state->playlists[0].name = "Rápida";
  refresh_playlist(*state, 0);
  EXPECT_EQ(state->status_message, "Sincronizando 'Rápida' com o servidor...");
  ASSERT_TRUE(wait_for_playlist_job(*state));
  EXPECT_EQ(state->playlists[0].source_url, fast);
  EXPECT_FALSE(state->add_form.playlist_job_busy);

  // Let the first download end; its result is never applied.
  for (int i = 0; i < 100 && log(log_dir.path() / "requests.log").find("GET /trickle") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  poll_jobs(*state);
  ASSERT_EQ(state->playlists.size(), 1u);
  EXPECT_EQ(state->playlists[0].source_url, fast);
  EXPECT_EQ(state->playlists[0].name, "Rápida");
  EXPECT_EQ(read_bytes(location), read_bytes(testing::library_fixtures() + "/lista.m3u"));
}

TEST_F(RemoteAdd, AFailedRefreshLeavesTheCachedCopyUntouched) {
  LoopbackServer server({testing::library_fixtures(), log_dir.path() / "requests.log"});
  fs::create_directories(cache());
  const fs::path location = cache() / "web_2.m3u";
  const std::string cached = read_bytes(real_m3u + "/iptvorg_pt.m3u");
  std::ofstream(location, std::ios::binary) << cached;
  struct Case {
    const char* path;
    std::string message;
  } cases[] = {
      // The server announces the whole list and closes half-way.
      {"/truncate/lista.m3u", "Falha ao atualizar lista: " + not_saved + " — transferência incompleta"},
      {"/status/500", "Falha ao atualizar lista: " + unreachable + " — erro HTTP 500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    add_or_update_playlist(*state, "Portugal", location, server.url(c.path));
    state->add_form.add_error.reset();
    refresh_playlist(*state, 0);
    ASSERT_TRUE(wait_for_playlist_job(*state));
    EXPECT_EQ(state->add_form.add_error, c.message);
    EXPECT_EQ(state->status_message, c.message) << "with the dialog closed the status line shows it";
    EXPECT_EQ(read_bytes(location), cached);
    EXPECT_EQ(std::distance(fs::directory_iterator(cache()), fs::directory_iterator()), 1);
  }
}

// What curl said ends the message: nothing listening, a name that resolves
// nowhere, a server that drips 2 bytes a second (with a stall limit of 2 s
// instead of 30). All on this machine: a label longer than 63 bytes is
// refused by the resolver itself, before any query leaves.
TEST_F(RemoteAdd, EachFailureSaysWhatCurlSaid) {
  LoopbackServer server({testing::library_fixtures(), log_dir.path() / "requests.log"});
  const std::string unresolvable = "http://" + std::string(64, 'a') + ".invalid/lista.m3u";
  struct Case {
    std::string url;
    std::string message;
    double at_most_s;
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(closed_port()) + "/lista.m3u", unreachable + " — conexão recusada", 3},
      {unresolvable, unreachable + " — servidor não encontrado", 3},
      {server.url("/trickle/2/lista.m3u"), not_saved + " — tempo esgotado", 10},
  };
  TempDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(download_playlist(sandbox.processes, c.url, folder.path() / "l.m3u", {nullptr, {1024, 2}}), c.message);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("timing: %s %.2f s\n", c.message.c_str(), took);
    EXPECT_LE(took, c.at_most_s);
  }
  EXPECT_TRUE(fs::is_empty(folder.path())) << "nothing is left of the failed downloads";
}

// A list served at 2 bytes a second: "✖ Cancelar" ends curl at once, the
// dialog says so, nothing is registered and nothing is left in the cache.
TEST_F(RemoteAdd, ACancelledDownloadEndsItsCurlAndSaysSo) {
  LoopbackServer server({testing::library_fixtures(), log_dir.path() / "requests.log"});
  state->add_form.add_window_open = true;
  state->add_form.add_m3u_source = 1;
  state->add_form.add_web_url = server.url("/trickle/2/lista.m3u");
  add_web_playlist(*state, state->platform);
  for (int i = 0; i < 200 && log(log_dir.path() / "requests.log").find("GET /trickle") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_EQ(testing::live_children_named("curl").size(), 1u) << "the download runs";

  const auto start = std::chrono::steady_clock::now();
  cancel_playlist_job(*state);
  ASSERT_TRUE(wait_for_playlist_job(*state, std::chrono::seconds(5)));
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("timing: cancel %.2f s\n", took);
  EXPECT_LE(took, 1.0);
  EXPECT_EQ(state->add_form.add_error, "Download cancelado.");
  EXPECT_FALSE(state->add_form.playlist_job_busy);
  EXPECT_TRUE(state->playlists.empty());
  EXPECT_TRUE(testing::live_children_named("curl").empty());
  EXPECT_TRUE(fs::is_empty(cache()));

  // With no job running the button's action does nothing.
  cancel_playlist_job(*state);
  EXPECT_FALSE(state->playlist_job);
}

// Closing the window ends a running download's curl at once, without waiting
// for the worker that runs it.
TEST_F(RemoteAdd, ClosingEndsTheRunningDownloads) {
  LoopbackServer server({testing::library_fixtures(), log_dir.path() / "requests.log"});
  state->add_form.add_m3u_source = 1;
  state->add_form.add_web_url = server.url("/trickle/2/lista.m3u");
  add_web_playlist(*state, state->platform);
  for (int i = 0; i < 200 && log(log_dir.path() / "requests.log").find("GET /trickle") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_EQ(testing::live_children_named("curl").size(), 1u);
  state.reset();
  // The worker alone would let curl drip on until the stall limit.
  EXPECT_TRUE(testing::no_live_children_within("curl", std::chrono::milliseconds(500)));
}

}  // namespace
}  // namespace veld
