// Finding a logo's file: local files read where they are, downloads with
// the real curl against the loopback server into the logo cache, kept
// across restarts, failures remembered for a day.
#include "curl_support.h"
#include "fake_platform.h"
#include "loopback_server.h"
#include "platform/process.h"
#include "services/cache.h"
#include "services/logo_fetch.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>

namespace veld {
namespace {

namespace fs = std::filesystem;
using testing::LoopbackServer;
using testing::read_bytes;
using testing::TempDir;

// Steps one character past each hit, so overlapping matches count too. A longer address that
// begins with the searched text also matches, which is why some callers end it with a newline.
int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class LogoFetch : public ::testing::Test {
protected:
  // The served folder is both the server's root and the base for relative addresses. Keeping cache
  // and log apart from it means a file found in the cache folder was put there by a fetch or by
  // the test itself.
  TempDir served, cache, logs;
  platform::SystemProcesses processes;
  // Read once per test, so every offset is measured from the same instant however long the
  // downloads take.
  std::chrono::system_clock::time_point now = std::chrono::system_clock::now();

  void serve(const std::string& name, const std::string& bytes) {
    std::ofstream(served.path() / name, std::ios::binary) << bytes;
  }
  fs::path log_path() const { return logs.path() / "requests.log"; }
  // Until a log file exists this gives empty text, so counting in it yields 0 instead of failing
  // on the read.
  std::string log() const { return fs::exists(log_path()) ? read_bytes(log_path()) : std::string(); }
  // A fresh context each time, as after a restart.
  LogoFetchResult fetch(const std::string& url, std::chrono::system_clock::duration later = {}) {
    LogoFetchContext context;
    context.logos = logo_cache_folder(cache.path());
    context.base_folder = served.path();
    // Only the clock handed to the fetch moves; a day passes without any waiting.
    context.now = now + later;
    return fetch_logo(url, context, processes);
  }
};

TEST_F(LogoFetch, ADownloadIsCachedUnderAHashAndReusedAfterARestart) {
  serve("canal.png", "\x89PNG bytes");
  LoopbackServer server({served.path(), log_path()});
  // The query carries a word that the loop at the end looks for in the cache folder.
  const std::string url = server.url("/files/canal.png?token=segredo");
  const LogoFetchResult first = fetch(url);
  EXPECT_EQ(first.origin, LogoOrigin::downloaded);
  ASSERT_TRUE(first.file);
  EXPECT_EQ(read_bytes(*first.file), "\x89PNG bytes");
  EXPECT_EQ(*first.file, logo_cache_path(cache.path() / "logos", url));

  const LogoFetchResult again = fetch(url);
  EXPECT_EQ(again.origin, LogoOrigin::cached);
  EXPECT_EQ(again.file, first.file);
  // The searched text stops before the query, so it matches whether or not the log keeps that
  // part.
  EXPECT_EQ(count_of(log(), "GET /files/canal.png"), 1) << "no request the second time";
  // Only hash-named files: the address (and its token) is in no name.
  for (const auto& entry : fs::directory_iterator(cache.path() / "logos")) {
    const std::string name = entry.path().filename().string();
    // With no dot in the name, find gives npos and substr returns the whole name, so files without
    // an extension are checked as well.
    EXPECT_TRUE(is_hash_hex(name.substr(0, name.find('.')))) << name;
    EXPECT_EQ(read_bytes(entry.path()).find("segredo"), std::string::npos);
  }
}

TEST_F(LogoFetch, FailuresAreRememberedForADay) {
  // One byte over is the smallest size that must be refused. The cast comes first so that the
  // addition is done in size_t.
  serve("grande.png", std::string(static_cast<std::size_t>(logo_size_limit) + 1, 'x'));
  serve("vazio.png", "");
  LoopbackServer server({served.path(), log_path()});
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"an HTTP error", "/status/404"},
      {"a server error", "/status/500"},
      {"a file over the size limit", "/files/grande.png"},
      {"one whose size is not announced", "/chunked/100000000/grande.png"},
      {"an empty body", "/files/vazio.png"},
  };
  for (const Case& c : cases) {
    const std::string url = server.url(c.path);
    const LogoFetchResult first = fetch(url);
    EXPECT_EQ(first.origin, LogoOrigin::failed) << c.what;
    EXPECT_FALSE(first.file) << c.what;
    EXPECT_FALSE(fs::exists(logo_cache_path(cache.path() / "logos", url))) << c.what;
    // The baseline is read after the first fetch instead of assumed to be 1. The newline keeps a
    // longer path with the same beginning out of the count.
    const int asked = count_of(log(), "GET " + c.path + "\n");
    // 23 and 25 hours lie on either side of the day, both counted from the clock of the first
    // failure.
    EXPECT_EQ(fetch(url, std::chrono::hours(23)).origin, LogoOrigin::remembered_failure) << c.what;
    EXPECT_EQ(count_of(log(), "GET " + c.path + "\n"), asked) << c.what << ": not asked again within the day";
    EXPECT_EQ(fetch(url, std::chrono::hours(25)).origin, LogoOrigin::failed) << c.what;
    EXPECT_EQ(count_of(log(), "GET " + c.path + "\n"), asked + 1) << c.what << ": asked again after it";
  }
  // Without curl nothing is held against the address.
  {
    // ENOENT is what starting a program that does not exist reports. The context is built by hand
    // because fetch() always runs the real processes.
    testing::FakeProcesses no_curl;
    no_curl.fail_spawn_with = ENOENT;
    LogoFetchContext context;
    context.logos = logo_cache_folder(cache.path());
    context.now = now;
    const std::string url = server.url("/files/sem-curl.png");
    EXPECT_EQ(fetch_logo(url, context, no_curl).origin, LogoOrigin::failed);
    // The origin is the same as for a real failure, so only the absent marker shows that the next
    // try will not be held back.
    EXPECT_FALSE(fs::exists(logo_failure_path(context.logos, url)));
  }
  // A server that recovered.
  serve("volta.png", "ok");
  const std::string url = server.url("/files/volta.png");
  const fs::path marker = logo_failure_path(logo_cache_folder(cache.path()), url);
  // A marker holds its time as decimal seconds since the epoch. 30 hours ago is past the day, so
  // the address is asked again. The temporary stream closes at the end of the statement, so the
  // marker is complete before the fetch reads it.
  std::ofstream(marker) << std::chrono::duration_cast<std::chrono::seconds>(
                               (now - std::chrono::hours(30)).time_since_epoch()).count();
  EXPECT_EQ(fetch(url).origin, LogoOrigin::downloaded);
  EXPECT_FALSE(fs::exists(marker)) << "a success clears the old failure";
  // A marker dated ahead of the clock (set back since) is not trusted.
  const std::string ahead = server.url("/files/volta.png?2");
  // The added query makes this a different address, so the copy just cached for volta.png does not
  // answer for it. The marker's age works out at minus 48 hours, which a bare "less than a day"
  // comparison would take for a recent failure.
  std::ofstream(logo_failure_path(cache.path() / "logos", ahead))
      << std::chrono::duration_cast<std::chrono::seconds>((now + std::chrono::hours(48)).time_since_epoch()).count();
  EXPECT_EQ(fetch(ahead).origin, LogoOrigin::downloaded);
}

TEST_F(LogoFetch, LocalFilesAreReadWhereTheyAre) {
  serve("local.png", "png");
  serve("com espaço.png", "png");
  serve("enorme.png", std::string(static_cast<std::size_t>(logo_size_limit) + 1, 'x'));
  const std::string folder = served.path().string();
  // Both failed and unsupported come without a file; the origin tells them apart. Failed is for an
  // address form that is understood but leads to no usable file, unsupported for a form or host
  // that is refused outright. In the escaped case %20 is the space and %C3%A7 the two UTF-8 bytes
  // of ç.
  struct Case {
    const char* what;
    std::string url;
    std::optional<fs::path> file;
    LogoOrigin origin;
  } cases[] = {
      {"an absolute path", folder + "/local.png", served.path() / "local.png", LogoOrigin::local},
      {"a path beside the playlist", "local.png", served.path() / "local.png", LogoOrigin::local},
      {"a file address", "file://" + folder + "/local.png", served.path() / "local.png", LogoOrigin::local},
      {"with percent escapes", "file://" + folder + "/com%20espa%C3%A7o.png", served.path() / "com espaço.png",
       LogoOrigin::local},
      {"with localhost", "file://localhost" + folder + "/local.png", served.path() / "local.png", LogoOrigin::local},
      {"a missing file", folder + "/nada.png", std::nullopt, LogoOrigin::failed},
      {"a folder", folder, std::nullopt, LogoOrigin::failed},
      {"over the size limit", folder + "/enorme.png", std::nullopt, LogoOrigin::failed},
      {"another host's file", "file://servidor" + folder + "/local.png", std::nullopt, LogoOrigin::unsupported},
      {"a protocol other than http(s)", "ftp://127.0.0.1/l.png", std::nullopt, LogoOrigin::unsupported},
      {"an inline image", "data:image/png;base64,iVBORw0KGgo=", std::nullopt, LogoOrigin::unsupported},
  };
  for (const Case& c : cases) {
    const LogoFetchResult r = fetch(c.url);
    EXPECT_EQ(r.file, c.file) << c.what;
    EXPECT_EQ(r.origin, c.origin) << c.what;
  }
  // Checked after all the cases, so it also shows that the missing and oversized local files left
  // no failure marker. is_empty throws if the folder is absent, so the folder has to exist even
  // when nothing was downloaded.
  EXPECT_TRUE(fs::is_empty(cache.path() / "logos")) << "local files are not copied";
  EXPECT_EQ(local_logo_path("local.png", std::nullopt), std::nullopt) << "relative, without a playlist folder";
}

}  // namespace
}  // namespace veld
