// Building and destroying AppState: the start-up sequence and clean-up.
#include "app/app_state.h"
#include "services/cache.h"
#include "fake_platform.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <fstream>
#include <sstream>

namespace veld {
namespace {

namespace fs = std::filesystem;
using testing::SandboxedPlatform;

// Creates missing parent folders so tests can name deep paths directly. Binary mode keeps "\n" as
// one byte on Windows, and the temporary stream is closed by the end of the statement, so the text
// is on disk before AppState reads it.
void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A missing file gives nullopt and an empty one gives "". The registry test depends on that
// difference to tell a file that was never created from one left with zero bytes.
std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The place where start-up looks for a playlist to register by itself, inside the sandbox's own
// home folder.
fs::path default_playlist(const SandboxedPlatform& fakes) {
  return fakes.root.path() / "home" / "Downloads" / std::string(default_playlist_folder) /
         std::string(default_playlist_file);
}

// Nothing is prepared before AppState is built and no frame runs, so these are the values a first
// start leaves behind. The status texts are compared exactly, so rewording them in the program
// means changing them here too.
TEST(Startup, InitialValuesWithNothingConfigured) {
  SandboxedPlatform fakes;
  AppState state(fakes.platform);

  EXPECT_EQ(state.status_message, "Nenhuma lista selecionada.");
  EXPECT_EQ(state.guide_status, "Nenhum guia EPG carregado.");
  EXPECT_FALSE(state.fullscreen);
  EXPECT_FALSE(state.fullscreen_list_visible);
  EXPECT_FALSE(state.focus_search_requested);
  EXPECT_TRUE(state.playlists.empty());
  EXPECT_FALSE(state.selected_playlist);
  EXPECT_EQ(state.rename_buffer, "");
  EXPECT_EQ(state.epg_url_buffer, "");
  EXPECT_FALSE(state.rename_active);
  EXPECT_EQ(state.add_form.add_mode, 0);
  EXPECT_EQ(state.add_form.add_m3u_source, 0);
  EXPECT_EQ(state.add_form.add_name, "");
  EXPECT_FALSE(state.add_form.add_local_file);
  EXPECT_FALSE(state.add_form.add_xtream_has_full_url);
  EXPECT_FALSE(state.add_form.add_error);
  EXPECT_FALSE(state.add_form.add_window_open);
  EXPECT_FALSE(state.add_form.playlist_job_busy);
  EXPECT_FALSE(state.playlist_job);
  EXPECT_TRUE(state.items.empty());
  EXPECT_TRUE(state.visible_items.empty());
  EXPECT_EQ(state.search_text, "");
  EXPECT_EQ(state.selected_category, "");
  EXPECT_TRUE(state.categories.empty());
  EXPECT_EQ(state.kind_counts, (std::array<std::uint64_t, 3>{0, 0, 0}));
  EXPECT_EQ(state.content_tab, ContentKind::Live);
  EXPECT_FALSE(state.list_pinned);
  EXPECT_FALSE(state.highlighted_item);
  EXPECT_FALSE(state.player_window);
  EXPECT_FALSE(state.player_process);
  EXPECT_FALSE(state.playing_item);
  EXPECT_EQ(state.attempt, 1u);
  EXPECT_FALSE(state.attempt_started_at);
  EXPECT_FALSE(state.player_error);
  EXPECT_EQ(state.volume, 100u);
  EXPECT_FALSE(state.muted);
  EXPECT_FALSE(state.player_rect);
  EXPECT_TRUE(state.guide.empty());
  EXPECT_FALSE(state.guide_job_busy);
  EXPECT_FALSE(state.guide_job);
  EXPECT_FALSE(state.guide_window_open);

  // Nothing configured and no default file: nothing is written.
  EXPECT_FALSE(fs::exists(fakes.registry_file()));
  // Start-up alone must not launch a child process when there is nothing to load.
  EXPECT_TRUE(fakes.processes.spawned.empty());
}

TEST(Startup, DefaultPlaylistIsRegisteredOnlyIntoAnEmptyRegistry) {
  struct Case {
    const char* name;
    // nullopt means that no file is created, while "" creates one of zero bytes. Start-up treats
    // both as an empty registry.
    std::optional<std::string> registry;  // file text before start-up
    bool default_file_exists;
    std::size_t expected_entries;
    std::string expected_first_name;
  } cases[] = {
      {"empty registry, default file present", std::nullopt, true, 1, "Lista Principal"},
      {"zero-byte registry, default file present", "", true, 1, "Lista Principal"},
      {"registered playlist, default file present", "Minha lista|/srv/minha.m3u||\n", true, 1, "Minha lista"},
      {"lines that cannot be read, default file present", "Minha lista\xe9|/srv/minha.m3u||\nsem barra\n", true, 0,
       ""},
      {"empty registry, no default file", std::nullopt, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SandboxedPlatform fakes;
    // Both files must be in place before AppState is built, because the registry is read and the
    // default playlist is looked for in its constructor.
    if (c.registry) write_file(fakes.registry_file(), *c.registry);
    if (c.default_file_exists) write_file(default_playlist(fakes), "#EXTM3U\n");

    AppState state(fakes.platform);

    // Has to be an ASSERT: the checks below index playlists[0], which would be out of range after
    // a wrong count of zero.
    ASSERT_EQ(state.playlists.size(), c.expected_entries);
    if (c.expected_entries == 0) {
      EXPECT_FALSE(state.selected_playlist);
      // Without entries the registry must be just as it was. Where there was no file, both sides
      // are nullopt, so none was created. The unreadable case has a byte that is not valid UTF-8
      // and a line without "|": it yields no playlists, yet the text survives and the default is
      // not added, since the file is not empty.
      EXPECT_EQ(read_file(fakes.registry_file()), c.registry);
      continue;
    }
    EXPECT_EQ(state.playlists[0].name, c.expected_first_name);
    EXPECT_EQ(state.selected_playlist, std::optional<std::size_t>(0));
    // Only here did the entry come from the default file, so its location is known and the
    // registry must have been written. The two empty fields at the end of the line go with the
    // absent source_url and epg_url.
    if (!c.registry || c.registry->empty()) {
      EXPECT_EQ(state.playlists[0].location, default_playlist(fakes).string());
      EXPECT_FALSE(state.playlists[0].source_url);
      EXPECT_FALSE(state.playlists[0].epg_url);
      EXPECT_EQ(read_file(fakes.registry_file()), "Lista Principal|" + default_playlist(fakes).string() + "||\n");
    } else {
      EXPECT_EQ(read_file(fakes.registry_file()), c.registry) << "an existing registry is not rewritten";
    }
  }
}

TEST(Startup, WithoutHomeTheDefaultPlaylistIsNotLookedFor) {
  SandboxedPlatform fakes;
  // The file is there to be found, so an empty list can only come from the missing home folder.
  // Both variables are erased because either could name it.
  write_file(default_playlist(fakes), "#EXTM3U\n");
  fakes.environment.variables.erase("HOME");
  fakes.environment.variables.erase("USERPROFILE");
  AppState state(fakes.platform);
  EXPECT_TRUE(state.playlists.empty());
  EXPECT_FALSE(state.selected_playlist);
}

// Earlier versions left the curl config of a download cut short, address and
// password in it, beside the cache files, and a run ended mid-download leaves
// its partial file. Start-up removes those and only those: regular "*.curl"
// and "*.part" files directly in the cache folder and in its logos' folder.
TEST(Startup, RemovesCurlConfigsAndPartialDownloadsLeftInTheCacheAndNothingElse) {
  SandboxedPlatform fakes;
  const fs::path cache = fakes.root.path() / "data" / "veldhome" / "cache";
  const fs::path outside = fakes.root.path() / "home" / "fora.curl";
  const std::string config = "url = \"http://127.0.0.1:9/get.php?username=u&password=p\"\n";
  // One file for each place and ending that start-up clears: both endings in the cache folder
  // itself, and a partial download among the logos.
  const fs::path stale[] = {cache / "xtream_1f.m3u.9a3c-1.curl", cache / "epg_2b.xml.77d-4.curl",
                            cache / "web_3.m3u.5e-2.part", cache / "logos" / "4c.img.88-1.part"};
  for (const fs::path& path : stale) write_file(path, config);
  // Each of these tests one limit of the clean-up: finished downloads, ".curl" in the middle of a
  // name, a matching name in a folder other than logos, and one outside the cache altogether.
  const fs::path kept[] = {cache / "xtream_1f.m3u", cache / "epg_2b.xml", cache / "notas.curl.txt",
                           cache / "sub" / "outro.curl", cache / "logos" / "4c.img", cache / "logos" / "5d.failed",
                           outside};
  for (const fs::path& path : kept) write_file(path, "#EXTM3U\n");
  // A folder whose name matches the pattern, to show that the name alone is not enough.
  fs::create_directories(cache / "pasta.curl");
#ifndef _WIN32
  // A link goes neither itself nor through its target.
  fs::create_symlink(outside, cache / "ligacao.curl");
#endif

  AppState state(fakes.platform);

  for (const fs::path& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
  // Comparing the text, not just existence, also catches a file that was emptied or rewritten. The
  // link's target is in this list, so it is covered too.
  for (const fs::path& path : kept) EXPECT_EQ(read_file(path), "#EXTM3U\n") << path;
  EXPECT_TRUE(fs::is_directory(cache / "pasta.curl"));
#ifndef _WIN32
  // is_symlink looks at the link itself, whereas exists would follow it to the target.
  EXPECT_TRUE(fs::is_symlink(cache / "ligacao.curl"));
#endif
}

#ifndef _WIN32
// Cache names and contents tell what a user watches, and the folders once
// were open to everyone: start-up closes the folders and the files in them.
TEST(Startup, TheDataAndCacheFoldersAndTheCacheFilesAreThisUsersAlone) {
  // lstat reports on a link itself instead of following it. The mask drops the file type and keeps
  // the permission, set-id and sticky bits, so a regular file's 0100644 compares as 0644.
  const auto mode = [](const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  };
  {
    // First case: the folders do not exist yet, and the path functions alone, without an AppState,
    // must create them closed.
    SandboxedPlatform fresh;
    const fs::path data = fresh.root.path() / "data" / "veldhome";
    ASSERT_TRUE(data_folder_path(fresh.environment));
    cache_folder_path(fresh.environment);
    EXPECT_EQ(mode(data), 0700u);
    EXPECT_EQ(mode(data / "cache"), 0700u);
  }
  SandboxedPlatform fakes;
  const fs::path data = fakes.root.path() / "data" / "veldhome";
  const fs::path cache = data / "cache";
  const fs::path outside = fakes.root.path() / "home" / "lista.m3u";
  write_file(cache / "epg_2b.xml", "<tv/>");
  write_file(outside, "#EXTM3U\n");
  fs::create_symlink(outside, cache / "ligacao.m3u");
  // Second case: folders and files that already exist with wider modes. They are set explicitly
  // because the modes given at creation depend on the umask of whoever runs the tests.
  for (const fs::path& path : {data, cache}) ::chmod(path.c_str(), 0755);
  for (const fs::path& path : {cache / "epg_2b.xml", outside}) ::chmod(path.c_str(), 0644);

  AppState state(fakes.platform);

  EXPECT_EQ(mode(data), 0700u);
  EXPECT_EQ(mode(cache), 0700u);
  EXPECT_EQ(mode(cache / "epg_2b.xml"), 0600u);
  EXPECT_EQ(mode(outside), 0644u) << "a link's target is not ours to change";
}
#endif

TEST(Startup, ClosingTerminatesThePlayerAndDestroysItsWindowWithoutWaiting) {
  SandboxedPlatform fakes;
  {
    // The inner block ends AppState's life while the fakes are still alive, so what its destructor
    // asked of them can be checked afterwards.
    AppState state(fakes.platform);
    state.player_process = PlayerSession{platform::ProcessHandle{77}};
    state.player_window = fakes.child_windows.create(4242);
    // A job still running is simply dropped.
    auto [sender, receiver] = make_one_shot<GuideJobResult>();
    state.guide_job = std::move(receiver);
    state.guide_job_busy = true;
  }
  // Exactly one termination is expected, and it must be for the handle stored in the session.
  // ASSERT protects the index on the next line.
  ASSERT_EQ(fakes.processes.terminated.size(), 1u);
  EXPECT_EQ(fakes.processes.terminated[0].id, 77);
  EXPECT_EQ(fakes.child_windows.destroyed.size(), 1u);
  // The count above shows one destroy call; this shows that it was for the window that had been
  // created.
  EXPECT_TRUE(fakes.child_windows.alive.empty());
}

TEST(OneShot, DeliversOnceAndReportsAVanishedWorker) {
  auto [sender, receiver] = make_one_shot<int>();
  std::optional<int> got;
  // Empty means that the sender still exists and may yet deliver, so a caller should ask again
  // later.
  EXPECT_EQ(receiver.try_receive(got), ReceiveStatus::Empty);
  EXPECT_TRUE(sender.send(7));
  EXPECT_EQ(receiver.try_receive(got), ReceiveStatus::Ready);
  EXPECT_EQ(got, 7);

  // Declared outside the block so that the receiver outlives its sender, which is destroyed at the
  // closing brace.
  std::optional<OneShotReceiver<int>> waiting;
  {
    auto [lost_sender, r] = make_one_shot<int>();
    waiting = std::move(r);
  }  // the worker ended without sending
  // Closed, unlike Empty, tells the caller to stop waiting: no value can arrive any more.
  EXPECT_EQ(waiting->try_receive(got), ReceiveStatus::Closed);

  // The opposite order: the receiver goes first. Moving it into a local of the one-line block
  // destroys it there, and the later send returns false instead of throwing, so a worker can
  // finish normally after its result is no longer wanted.
  auto [late_sender, dropped] = make_one_shot<int>();
  { auto gone = std::move(dropped); }
  EXPECT_FALSE(late_sender.send(1)) << "a replaced receiver makes the send fail silently";
}

}  // namespace
}  // namespace veld
