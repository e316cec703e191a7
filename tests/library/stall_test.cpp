// A server that accepts the connection and never answers: the add ends with
// a message instead of a dialog spinning for ever, and during the whole
// stalled download no file holds the address and its password.
#include "curl_support.h"
#include "library/playlist_actions.h"
#include "loopback_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <system_error>

namespace veld {
namespace {

namespace fs = std::filesystem;

// What lies under a folder whose files come and go while it is read.
struct FolderScan {
  bool curl_config = false;  // a file named *.curl
  bool partial = false;      // a download's temporary file
  bool secret = false;       // a file holding the secret
  FolderScan& operator|=(const FolderScan& other) {
    curl_config |= other.curl_config;
    partial |= other.partial;
    secret |= other.secret;
    return *this;
  }
};

FolderScan scan(const fs::path& folder, const std::string& secret) {
  FolderScan found;
  std::error_code error;
  fs::recursive_directory_iterator entries(folder, error);
  for (const fs::recursive_directory_iterator end; !error && entries != end; entries.increment(error)) {
    const fs::path& path = entries->path();
    if (path.extension() == ".curl") found.curl_config = true;
    if (path.extension() == ".part") found.partial = true;
    std::error_code ignored;
    if (fs::is_regular_file(entries->symlink_status(ignored)) &&
        testing::read_bytes(path).find(secret) != std::string::npos)
      found.secret = true;
  }
  return found;
}

TEST(StalledServer, TheAddEndsWithTheCheckMessage) {
  testing::CurlPlatform sandbox;
  testing::TempDir root;
  testing::LoopbackServer server({root.path(), {}});
  AppState state(sandbox.platform);
  const std::string secret = "s3nha-da-conta";
  state.add_form.add_window_open = true;
  state.add_form.add_web_url = server.url("/stall/lista.m3u?username=joana&password=" + secret);
  const auto start = std::chrono::steady_clock::now();
  add_web_playlist(state, state.platform);

  // The frame loop's polling, with a look at every file of the sandbox's
  // folders (the cache among them) each time.
  const fs::path folders = sandbox.fakes.root.path();
  FolderScan seen;
  while (state.playlist_job && std::chrono::steady_clock::now() - start < std::chrono::seconds(150)) {
    poll_jobs(state);
    seen |= scan(folders, secret);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(state.playlist_job) << "the add never ended";
  std::printf("timing: stalled server %.1f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  EXPECT_EQ(state.add_form.add_error,
            "URL inacessível ou servidor recusou a conexão (timeout / 404 / 401). — tempo esgotado");
  EXPECT_FALSE(state.add_form.playlist_job_busy);
  EXPECT_TRUE(state.playlists.empty());

  EXPECT_TRUE(seen.partial) << "the folders were watched while curl was downloading";
  EXPECT_FALSE(seen.curl_config) << "a curl config file existed during the download";
  EXPECT_FALSE(seen.secret) << "a file held the password during the download";
  const FolderScan after = scan(folders, secret);
  EXPECT_FALSE(after.curl_config);
  EXPECT_FALSE(after.partial);
  EXPECT_FALSE(after.secret);
}

}  // namespace
}  // namespace veld
