// Job results applied by the frame: the playlist and guide rules, a worker
// that vanished, and a replaced job whose result is never applied.
#include "app/app_state.h"
#include "app/poll_jobs.h"
#include "fake_platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

namespace veld {
namespace {

using testing::SandboxedPlatform;

// A receiver in the playlist slot whose sender the test holds.
OneShotSender<PlaylistJobResult> pending_playlist_job(AppState& state) {
  auto [sender, receiver] = make_one_shot<PlaylistJobResult>();
  state.playlist_job = std::move(receiver);
  state.add_form.playlist_job_busy = true;
  return std::move(sender);
}

TEST(PlaylistJobApply, SuccessRegistersSelectsAndClosesTheDialog) {
  SandboxedPlatform fakes;
  AppState state(fakes.platform);
  state.add_form.add_window_open = true;
  auto sender = pending_playlist_job(state);
  poll_jobs(state);
  EXPECT_TRUE(state.playlist_job) << "nothing arrived yet: the slot waits";
  EXPECT_TRUE(state.add_form.playlist_job_busy);

  const std::string path = (fakes.root.path() / "web_1.m3u").string();
  sender.send(PlaylistJobSuccess{"Web", path, std::string("http://127.0.0.1:9/a.m3u")});
  poll_jobs(state);
  EXPECT_FALSE(state.playlist_job);
  EXPECT_FALSE(state.add_form.playlist_job_busy);
  EXPECT_FALSE(state.add_form.add_window_open);
  ASSERT_EQ(state.playlists.size(), 1u);
  EXPECT_EQ(state.playlists[0].location, path);
  EXPECT_EQ(state.playlists[0].source_url, "http://127.0.0.1:9/a.m3u");
  EXPECT_EQ(state.selected_playlist, std::optional<std::size_t>(0));
  EXPECT_TRUE(std::filesystem::exists(fakes.registry_file()));
}

TEST(PlaylistJobApply, FailuresLandInTheDialogAndKeepItAsItWas) {
  const std::string syncing = "Sincronizando 'X' com o servidor...";
  struct Case {
    const char* name;
    bool window_open;
    bool worker_vanishes;
    std::string expected_error;
    std::string expected_status;  // a closed dialog cannot show the message
  } cases[] = {
      {"failure, dialog open", true, false, "Falha ao salvar os dados da playlist remota.", syncing},
      {"failure, dialog closed (a refresh)", false, false, "Falha ao salvar os dados da playlist remota.",
       "Falha ao salvar os dados da playlist remota."},
      {"worker ended without a result", true, true, std::string(job_lost_message), syncing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SandboxedPlatform fakes;
    AppState state(fakes.platform);
    state.add_form.add_window_open = c.window_open;
    state.status_message = syncing;
    {
      auto sender = pending_playlist_job(state);
      if (!c.worker_vanishes) sender.send(JobFailure{"Falha ao salvar os dados da playlist remota."});
    }
    poll_jobs(state);
    EXPECT_EQ(state.add_form.add_error, c.expected_error);
    EXPECT_EQ(state.add_form.add_window_open, c.window_open);
    EXPECT_FALSE(state.add_form.playlist_job_busy);
    EXPECT_FALSE(state.playlist_job);
    EXPECT_TRUE(state.playlists.empty());
    EXPECT_EQ(state.status_message, c.expected_status);
  }
}

TEST(PlaylistJobApply, AReplacedJobIsNeverApplied) {
  SandboxedPlatform fakes;
  AppState state(fakes.platform);
  std::promise<void> release_first;
  auto first_sent = std::make_shared<std::promise<bool>>();
  auto first_sent_result = first_sent->get_future();
  auto release = release_first.get_future().share();
  start_job(state.playlist_job, platform::system_job_runner(),
            [release, first_sent](OneShotSender<PlaylistJobResult> sender, platform::Processes&) {
    release.wait();
    first_sent->set_value(sender.send(JobFailure{"primeira"}));
  });
  start_job(state.playlist_job, platform::system_job_runner(),
            [](OneShotSender<PlaylistJobResult> sender, platform::Processes&) { sender.send(JobFailure{"segunda"}); });
  state.add_form.playlist_job_busy = true;
  for (int i = 0; i < 500 && state.playlist_job; ++i) {
    poll_jobs(state);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(state.add_form.add_error, "segunda");
  release_first.set_value();
  EXPECT_FALSE(first_sent_result.get()) << "the older worker's send fails silently";
  state.add_form.add_error.reset();
  poll_jobs(state);
  EXPECT_FALSE(state.add_form.add_error);
}

TEST(GuideJobApply, SuccessReplacesTheGuideAndFailureKeepsIt) {
  SandboxedPlatform fakes;
  AppState state(fakes.platform);
  auto deliver = [&state](GuideJobResult result) {
    auto [sender, receiver] = make_one_shot<GuideJobResult>();
    state.guide_job = std::move(receiver);
    state.guide_job_busy = true;
    sender.send(std::move(result));
    poll_jobs(state);
    EXPECT_FALSE(state.guide_job_busy);
    EXPECT_FALSE(state.guide_job);
  };
  state.guide["velho"] = {Programme{"Antigo", "", "", "", 1, 2}};

  ProgrammeGuide guide;
  guide["canal1.br"] = {Programme{"Jornal", "", "", "", 1, 2}, Programme{"Filme", "", "", "", 2, 3}};
  guide["canal2.br"] = {Programme{"Futebol", "", "", "", 1, 2}};
  deliver(guide);
  EXPECT_EQ(state.guide_status, "EPG ativo: 3 programas carregados em 2 canais.");
  EXPECT_EQ(state.guide.size(), 2u);
  EXPECT_FALSE(state.guide.contains("velho"));

  deliver(JobFailure{"Falha ao baixar o guia."});
  EXPECT_EQ(state.guide_status, "Aviso EPG: Falha ao baixar o guia.");
  EXPECT_EQ(state.guide.size(), 2u);

  deliver(ProgrammeGuide{});
  EXPECT_EQ(state.guide_status, "EPG ativo: 0 programas carregados em 0 canais.");
  EXPECT_TRUE(state.guide.empty());
}

// The guide read from the cache file and the download's result arrive on two
// channels; whatever the order, the download's guide is the one kept, and a
// failed download leaves the cached guide with its warning.
TEST(GuideJobApply, ACachedGuideNeverReplacesTheDownloadedOne) {
  ProgrammeGuide cached, downloaded;
  cached["canal1.br"] = {Programme{"Antigo", "", "", "", 1, 2}};
  downloaded["canal1.br"] = {Programme{"Novo", "", "", "", 1, 2}, Programme{"Depois", "", "", "", 2, 3}};
  const std::string cached_status = "EPG ativo: 1 programas carregados em 1 canais.";
  const std::string downloaded_status = "EPG ativo: 2 programas carregados em 1 canais.";
  const std::string warning = "Aviso EPG: Falha ao baixar arquivo EPG (XMLTV). — conexão recusada";
  struct Case {
    const char* name;
    bool download_succeeds;
    bool cached_first;
    std::string title, status_after_cached, final_status;
  } cases[] = {
      {"cached, then downloaded", true, true, "Novo", cached_status, downloaded_status},
      {"downloaded, then a late cached read", true, false, "Novo", downloaded_status, downloaded_status},
      {"cached, then a failed download", false, true, "Antigo", cached_status, warning},
      {"a failed download, then cached", false, false, "Antigo", warning, warning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SandboxedPlatform fakes;
    AppState state(fakes.platform);
    auto [cached_sender, cached_receiver] = make_one_shot<GuideJobResult>();
    auto [sender, receiver] = make_one_shot<GuideJobResult>();
    state.cached_guide_job = std::move(cached_receiver);
    state.guide_job = std::move(receiver);
    state.guide_job_busy = true;
    auto send_download = [&] {
      if (c.download_succeeds) sender.send(downloaded);
      else sender.send(JobFailure{"Falha ao baixar arquivo EPG (XMLTV). — conexão recusada"});
      poll_jobs(state);
    };
    if (!c.cached_first) send_download();
    cached_sender.send(cached);
    poll_jobs(state);
    EXPECT_EQ(state.guide_status, c.status_after_cached);
    if (c.cached_first) send_download();
    EXPECT_EQ(state.guide_status, c.final_status);
    EXPECT_FALSE(state.guide_job_busy);
    EXPECT_FALSE(state.cached_guide_job);
    ASSERT_EQ(state.guide.count("canal1.br"), 1u);
    EXPECT_EQ(state.guide.at("canal1.br").at(0).title, c.title);
  }
}

}  // namespace
}  // namespace veld
