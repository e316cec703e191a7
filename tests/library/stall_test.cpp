// A server that accepts the connection and never answers: the add ends with
// a message instead of a dialog spinning for ever.
#include "curl_support.h"
#include "library/playlist_actions.h"
#include "loopback_server.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace veld {
namespace {

TEST(StalledServer, TheAddEndsWithTheCheckMessage) {
  testing::CurlPlatform sandbox;
  testing::TempDir root;
  testing::LoopbackServer server({root.path(), {}});
  AppState state(sandbox.platform);
  state.add_form.add_window_open = true;
  state.add_form.add_web_url = server.url("/stall/lista.m3u");
  const auto start = std::chrono::steady_clock::now();
  add_web_playlist(state, state.platform);
  ASSERT_TRUE(testing::wait_for_playlist_job(state, std::chrono::seconds(150)));
  std::printf("timing: stalled server %.1f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  EXPECT_EQ(state.add_form.add_error, "URL inacessível ou servidor recusou a conexão (timeout / 404 / 401).");
  EXPECT_FALSE(state.add_form.playlist_job_busy);
  EXPECT_TRUE(state.playlists.empty());
}

}  // namespace
}  // namespace veld
