// The playback logic against fakes: the player's command line, the launch,
// the control messages, channel stepping and the supervision of attempts.
#include "app/app_state.h"
#include "platform/paths.h"
#include "playback/control.h"
#include "playback/launch.h"
#include "playback/placement.h"
#include "playback/player_contract.h"
#include "playback/supervision.h"

#include "fake_platform.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace veld {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;

// Drives the playback code from a launch to its final failure without a real player. play_item
// sets the playback fields and spawns through the fake process layer; supervise_player, called by
// hand as the frame loop would, then reads exit codes and the fake clock and moves the same
// AppState on to playing, a new attempt or an error. Control calls change the volume fields and
// send JSON messages to the player's endpoint. Launch, Control and Supervision are one fixture
// under three names, so each of their tests starts with five channels and a sandbox of its own.
const Args linux_options{"--vo=gpu,x11", "--input-vo-keyboard=no", "--input-cursor=no"};

// Compares whole vectors, so order counts as much as content. The address comes last, after "--",
// which makes the player take it as a file even when it starts with dashes, as the third case
// shows.
TEST(PlayerArguments, ContractOrder) {
  struct Case {
    const char* name;
    // Filled by position: channel name, address, volume, endpoint, platform options, host window.
    // The window is optional and signed: no value gives --force-window=immediate, while -5 is
    // passed on as --wid=-5.
    PlayerCommandLine line;
    Args expected;
  };
  const Case cases[] = {
      {"embedded, with the platform's options between the channel and the window",
       {"Globo HD", "http://127.0.0.1/live/1.ts", 70, "/run/user/1000/veld_mpv_pipe", linux_options, 12345},
       {"--title=Veld - Globo HD", "--hwdec=auto", "--no-border", "--volume=70",
        "--user-agent=Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "--network-timeout=6",
        "--input-ipc-server=/run/user/1000/veld_mpv_pipe", "--vo=gpu,x11", "--input-vo-keyboard=no",
        "--input-cursor=no", "--wid=12345", "--", "http://127.0.0.1/live/1.ts"}},
      {"no host window: a window of the player's own, just before the marker",
       {"A", "u", 0, R"(\\.\pipe\veld_mpv_pipe)", {}, std::nullopt},
       {"--title=Veld - A", "--hwdec=auto", "--no-border", "--volume=0",
        "--user-agent=Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "--network-timeout=6",
        R"(--input-ipc-server=\\.\pipe\veld_mpv_pipe)", "--force-window=immediate", "--", "u"}},
      {"an address that looks like an option stays the address",
       {"X", "--script=/tmp/evil.lua", 100, "p", {}, -5},
       {"--title=Veld - X", "--hwdec=auto", "--no-border", "--volume=100",
        "--user-agent=Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "--network-timeout=6", "--input-ipc-server=p",
        "--wid=-5", "--", "--script=/tmp/evil.lua"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(player_arguments(c.line), c.expected);
  }
}

// Five live channels, all visible.
void fill_catalog(AppState& state, std::size_t count = 5) {
  // Both lists are cleared together because visible_items holds indices into items. Here position
  // and index agree, and channel i has an address ending in /i, so a launch can be recognised by
  // its last argument.
  state.items.clear();
  state.visible_items.clear();
  for (std::size_t i = 0; i < count; ++i) {
    state.items.push_back(CatalogItem{"Canal " + std::to_string(i), "Geral", "Geral",
                                      "http://127.0.0.1:9/" + std::to_string(i), {}, {}, ContentKind::Live});
    state.visible_items.push_back(i);
  }
}

struct Fixture : ::testing::Test {
  testing::SandboxedPlatform fakes;
  // Declared after the fakes, so it is built on a finished platform and destroyed while the
  // platform still exists. Its destruction does real work: it removes the player's socket.
  AppState state{fakes.platform};
  Fixture() {
    // Puts the player's endpoint inside the sandbox folder, so the tests never touch a socket in
    // the user's real runtime directory.
    fakes.environment.variables["XDG_RUNTIME_DIR"] = (fakes.root.path() / "home").string();
    fill_catalog(state);
  }
  // Call it only after a launch, since back() on an empty list is undefined. The next spawn may
  // move the list, so the reference must not be kept across one.
  const platform::ProcessOptions& last_spawn() { return fakes.processes.spawned.back(); }
  // Drops the endpoint of each message and keeps the order in which they were sent.
  std::vector<std::string> sent() const {
    std::vector<std::string> texts;
    for (const auto& [endpoint, text] : fakes.pipe_writer.sent) texts.push_back(text);
    return texts;
  }
  std::filesystem::path endpoint() const { return platform::player_ipc_path(fakes.environment); }
};

using Launch = Fixture;

TEST_F(Launch, PlayEmbedsThePlayerAndReportsTheFirstAttempt) {
  // An arbitrary id. It is marked visible first so that the launch has something to hide, and the
  // old attempt and error below are there to be reset.
  state.player_window = 777;
  fakes.child_windows.visible.insert(777);
  state.attempt = 3;
  state.player_error = "old";
  play_item(state, 2);

  EXPECT_EQ(state.playing_item, 2u);
  EXPECT_EQ(state.highlighted_item, 2u);
  EXPECT_EQ(state.attempt, 1u);
  EXPECT_FALSE(state.player_error);
  EXPECT_EQ(state.status_message, "Conectando ao canal 'Canal 2' (Tentativa 1 de 3)...");
  EXPECT_EQ(state.attempt_started_at, fakes.clock.now);
  EXPECT_FALSE(fakes.child_windows.visible.contains(777)) << "hidden until the attempt has had time to start";
  ASSERT_EQ(fakes.processes.spawned.size(), 1u);
  const auto& options = last_spawn();
  // The bare name, left to the search path, because no player is installed in the sandbox.
  EXPECT_EQ(options.program, "mpv");
  EXPECT_TRUE(options.kill_with_parent);
  // Unset only when the player is embedded. Without that variable it does not pick Wayland, which
  // fits the X11 output asked for in linux_options and the window id given with --wid.
  EXPECT_EQ(options.unset_environment, Args{"WAYLAND_DISPLAY"});
  const Args& args = options.args;
  ASSERT_GE(args.size(), 4u);
  // Title, decoding, border, volume, agent and timeout take places 0 to 5, so the endpoint is at
  // 6, the three platform options at 7 to 9 and the window at 10.
  EXPECT_EQ(args[6], "--input-ipc-server=" + endpoint().string());
  EXPECT_EQ(Args(args.begin() + 7, args.begin() + 10), linux_options);
  EXPECT_EQ(args[10], "--wid=777");
  EXPECT_EQ(args.back(), "http://127.0.0.1:9/2");
  ASSERT_TRUE(state.player_process);
  // The fake numbers processes from 1000, so the next launch in the same test is 1001.
  EXPECT_EQ(state.player_process->process.id, 1000);
}

TEST_F(Launch, SwitchingChannelsKillsTheOldPlayerFirst) {
  play_item(state, 0);
  play_item(state, 1);
  // Only the first player is ended. If the old one were left running, two players would share one
  // endpoint.
  ASSERT_EQ(fakes.processes.terminated.size(), 1u);
  EXPECT_EQ(fakes.processes.terminated[0].id, 1000);
  EXPECT_EQ(state.player_process->process.id, 1001);
  EXPECT_EQ(state.status_message, "Conectando ao canal 'Canal 1' (Tentativa 1 de 3)...");
}

TEST_F(Launch, MutedStartsSilentAndKeepsTheLevel) {
  state.muted = true;
  state.volume = 70;
  play_item(state, 0);
  // Silence is a matter of the argument alone: the stored level stays 70, so unmuting can return
  // to it.
  EXPECT_EQ(last_spawn().args[3], "--volume=0");
  EXPECT_EQ(state.volume, 70u);
  // Without a host window: the player's own window, nothing to unset.
  EXPECT_EQ(last_spawn().args[last_spawn().args.size() - 3], "--force-window=immediate");
  EXPECT_TRUE(last_spawn().unset_environment.empty());
}

TEST_F(Launch, AnIndexPastTheEndLeavesTheRunningPlayerAlone) {
  play_item(state, 0);
  // The size is the first index out of range. The index has to be checked before the running
  // player is stopped, or a bad one would end playback with nothing to replace it.
  play_item(state, state.items.size());
  EXPECT_TRUE(fakes.processes.terminated.empty());
  EXPECT_EQ(fakes.processes.spawned.size(), 1u);
  EXPECT_EQ(state.playing_item, 0u);
}

TEST_F(Launch, AFailedStartIsShownAndNotRetried) {
  fakes.processes.fail_spawn_with = ENOENT;
  play_item(state, 1);
  EXPECT_FALSE(state.player_process);
  const std::string reason = "arquivo ou pasta não encontrado";
  EXPECT_EQ(state.player_error, "Erro ao iniciar player: " + reason);
  EXPECT_EQ(state.status_message, "Erro: " + reason);
  // With no process to watch, supervision must leave the error in place. The fake counts the
  // failed start as a spawn, so a count of one afterwards means that nothing was retried.
  supervise_player(state);
  EXPECT_EQ(fakes.processes.spawned.size(), 1u);
  EXPECT_EQ(player_screen(state), PlayerScreen::Failure);
}

// A socket file as a killed player leaves it: bound, never removed.
void make_socket_file(const std::filesystem::path& path) {
  // Closing the descriptor does not remove the name that bind created, which is how the file
  // outlives its owner.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path too long for sun_path would be cut here and the socket bound under another name, which
  // the last assertion would catch.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  // An assertion in a helper returns from the helper only and the calling test goes on. It also
  // requires the helper to return void.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  ASSERT_TRUE(std::filesystem::is_socket(path));
}

TEST_F(Launch, RemovesAStaleSocketButNothingElse) {
  const std::filesystem::path path = endpoint();
  make_socket_file(path);
  // The fake player creates no socket, so a missing path afterwards can only mean that the launch
  // removed the stale one.
  play_item(state, 0);
  EXPECT_FALSE(std::filesystem::exists(path));

  std::ofstream(path) << "not a socket";
  play_item(state, 0);
  EXPECT_TRUE(std::filesystem::exists(path)) << "only a socket is ours to remove";
}

// The player is killed at exit, so its socket stays unless Veld removes it.
// One instance runs per user, so a socket at that path is never another's.
TEST_F(Launch, ClosingRemovesThePlayersSocketButNothingElse) {
  struct Case {
    const char* name;
    bool played;
    // A plain function pointer, which takes make_socket_file as well as the lambda below, since
    // the latter captures nothing.
    void (*make)(const std::filesystem::path&);
    bool left;
  };
  const auto regular_file = [](const std::filesystem::path& path) { std::ofstream(path) << "not a socket"; };
  const Case cases[] = {
      {"the socket of a killed player", true, make_socket_file, false},
      {"a regular file of the same name", true, regular_file, true},
      {"a socket an earlier run left, with nothing played now", false, make_socket_file, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Lives in an inner scope because its destruction is the step under test.
      AppState run(fakes.platform);
      fill_catalog(run);
      // Played before the file is made: a launch removes a stale socket itself, and in the other
      // order the check would prove nothing about closing.
      if (c.played) play_item(run, 0);
      c.make(endpoint());
    }
    // symlink_status looks at the entry itself and does not follow a link.
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(endpoint())), c.left);
    // The cases share one path. The regular file that the second case leaves behind would make the
    // bind of the third one fail.
    std::filesystem::remove(endpoint());
  }
}

TEST(FindPlayerExecutable, CandidatesInOrder) {
  testing::TempDir dir;
  testing::FakeEnvironment env;
  const auto app = dir.path() / "app";
  const auto data = dir.path() / "data";
  env.executable = app / "veld";
  env.variables["XDG_DATA_HOME"] = data.string();
  const auto touch = [](const std::filesystem::path& p) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "";
  };
  // The candidates are then created from the lowest rank to the highest, so each new file has to
  // change the answer: data folder, program folder, its bin folder.
  EXPECT_EQ(find_player_executable(env), "mpv") << "nothing installed: the search path";
  touch(data / "Veld" / "bin" / "mpv");
  EXPECT_EQ(find_player_executable(env), (data / "Veld" / "bin" / "mpv").string());
  touch(app / "mpv");
  EXPECT_EQ(find_player_executable(env), (app / "mpv").string());
  touch(app / "bin" / "mpv");
  EXPECT_EQ(find_player_executable(env), (app / "bin" / "mpv").string()) << "bin beats the folder itself";
  // Without a known program path both candidates beside it drop out, although their files still
  // exist, and the data folder is next.
  env.executable.reset();
  EXPECT_EQ(find_player_executable(env), (data / "Veld" / "bin" / "mpv").string());
}

using Control = Fixture;

TEST_F(Control, VolumeAndMuteMessages) {
  const auto volume = [](int v) { return R"({"command": ["set_property", "volume", )" + std::to_string(v) + "]}"; };
  const auto mute = [](bool m) { return std::string(R"({"command": ["set_property", "mute", )") + (m ? "true" : "false") + "]}"; };
  // Levels stay within 0 and 100: 98 goes up to 100, 3 goes down to 0, and the largest 32-bit
  // value must not wrap when raised. A step at the limit is still sent. Muting sends mute and then
  // volume 0 but keeps 60 in the state, which unmuting sends back; a volume change while muted
  // sends the unmute first.
  struct Case {
    const char* name;
    std::uint32_t volume;
    bool muted;
    std::function<void(AppState&)> act;
    std::uint32_t volume_after;
    bool muted_after;
    Args messages;
  };
  const Case cases[] = {
      {"up at 98", 98, false, [](AppState& s) { set_volume(s, volume_up_level(s.volume)); }, 100, false, {volume(100)}},
      {"up at 100 still tells", 100, false, [](AppState& s) { set_volume(s, volume_up_level(s.volume)); }, 100, false,
       {volume(100)}},
      {"up saturates", std::numeric_limits<std::uint32_t>::max(), false,
       [](AppState& s) { set_volume(s, volume_up_level(s.volume)); }, 100, false, {volume(100)}},
      {"down at 3", 3, false, [](AppState& s) { set_volume(s, volume_down_level(s.volume)); }, 0, false, {volume(0)}},
      {"a change while muted unmutes first", 40, true, [](AppState& s) { set_volume(s, 45); }, 45, false,
       {mute(false), volume(45)}},
      {"mute at 60", 60, false, toggle_mute, 60, true, {mute(true), volume(0)}},
      {"unmute at 60", 60, true, toggle_mute, 60, false, {mute(false), volume(60)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so messages of the previous one would otherwise be counted
    // again.
    fakes.pipe_writer.sent.clear();
    state.volume = c.volume;
    state.muted = c.muted;
    c.act(state);
    EXPECT_EQ(state.volume, c.volume_after);
    EXPECT_EQ(state.muted, c.muted_after);
    EXPECT_EQ(sent(), c.messages);
    for (const auto& [to, text] : fakes.pipe_writer.sent) EXPECT_EQ(to, endpoint());
  }
}

TEST_F(Control, WithNoPlayerListeningOnlyTheFieldsChange) {
  fakes.pipe_writer.listening = false;
  toggle_mute(state);
  // Setting a level also unmutes, so the state ends unmuted although the mute was switched on just
  // before.
  set_volume(state, 30);
  EXPECT_EQ(state.volume, 30u);
  EXPECT_FALSE(state.muted);
  EXPECT_TRUE(fakes.processes.spawned.empty());
}

TEST_F(Control, StepChannel) {
  struct Case {
    const char* name;
    // Indices into the catalog in list order, and stepping goes by position in this list. With {4,
    // 2, 0} and 2 playing, previous moves from position 1 to position 0, which is channel 4. A
    // playing channel that is not in the list has no position, so either direction starts at the
    // first entry.
    std::vector<std::size_t> visible;
    std::optional<std::size_t> playing;
    StepDirection direction;
    std::optional<std::size_t> plays;
  };
  const auto next = StepDirection::Next, previous = StepDirection::Previous;
  const Case cases[] = {
      {"next", {0, 1, 2, 3, 4}, 1, next, 2},
      {"next wraps", {0, 1, 2, 3, 4}, 4, next, 0},
      {"previous wraps", {0, 1, 2, 3, 4}, 0, previous, 4},
      {"previous in a filtered list", {4, 2, 0}, 2, previous, 4},
      {"nothing playing: the first", {3, 4}, std::nullopt, previous, 3},
      {"playing filtered out, next: the first", {2, 3}, 1, next, 2},
      {"playing filtered out, previous: the first", {2, 3}, 1, previous, 2},
      {"one entry playing restarts it", {3}, 3, next, 3},
      {"empty list: nothing", {}, 1, next, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes.processes.spawned.clear();
    state.visible_items = c.visible;
    state.now_playing.reset();
    // The played item is kept as a copy beside its index, so both are set to imitate a launch
    // without spawning anything.
    if (c.playing) state.now_playing = state.items[*c.playing];
    state.playing_item = c.playing;
    // Any value but 1 would do: finding 1 afterwards shows that a fresh launch took place.
    state.attempt = 2;
    step_channel(state, c.direction);
    if (c.plays) {
      EXPECT_EQ(state.playing_item, c.plays);
      EXPECT_EQ(state.attempt, 1u);
      EXPECT_EQ(fakes.processes.spawned.size(), 1u);
    } else {
      // With nothing to step to, the current channel stays recorded and no process is started.
      EXPECT_EQ(state.playing_item, c.playing);
      EXPECT_TRUE(fakes.processes.spawned.empty());
    }
  }
}

using Supervision = Fixture;

TEST_F(Supervision, ThreeQuickExitsEndInTheFailureTexts) {
  state.player_window = 777;
  play_item(state, 3);
  std::vector<std::string> statuses{state.status_message};
  for (int exit = 0; exit < 3; ++exit) {
    // The exit code is set for the process running now; each relaunch has a new id, so it has to
    // be looked up again in every round.
    fakes.processes.exit_codes[state.player_process->process.id] = exit == 1 ? 0 : 2;  // 0 counts too
    // Well under the two seconds after which an attempt counts as playing, so each exit falls in
    // the connecting phase.
    fakes.clock.advance(200ms);
    supervise_player(state);
    statuses.push_back(state.status_message);
  }
  EXPECT_EQ(statuses, (Args{"Conectando ao canal 'Canal 3' (Tentativa 1 de 3)...",
                            "Conectando ao canal 'Canal 3' (Tentativa 2 de 3)...",
                            "Conectando ao canal 'Canal 3' (Tentativa 3 de 3)...",
                            "❌ Erro: Falha de conexão em 'Canal 3' após 3 tentativas."}));
  EXPECT_EQ(fakes.processes.spawned.size(), 3u) << "no fourth process";
  EXPECT_FALSE(state.player_process);
  EXPECT_EQ(state.player_error,
            "Não foi possível conectar ao canal 'Canal 3'.\n\nFalha após 3 tentativas.\nO link expirou ou o servidor "
            "está offline.");
  // The count stays at the limit rather than going past it, and only a new launch resets it.
  EXPECT_EQ(state.attempt, 3u);
  EXPECT_EQ(state.playing_item, 3u);
  EXPECT_TRUE(fakes.child_windows.visible.empty());

  // Playing again starts from the first attempt.
  play_item(state, 3);
  EXPECT_EQ(state.attempt, 1u);
  EXPECT_FALSE(state.player_error);
}

TEST_F(Supervision, StateTable) {
  // Two seconds is the border between connecting and playing, and it is exclusive: 2000 ms still
  // connects, 2001 ms plays, shows the window and clears an old error. An exit counts as a failed
  // attempt however long playback lasted. A failed query, in contrast, proves no exit, so the
  // process is kept and only the error is set.
  struct Case {
    const char* name;
    std::function<void(AppState&, testing::FakePlatform&)> arrange;
    std::optional<std::string> status;  // absent: unchanged
    std::optional<std::string> error;
    // The window can be hidden while the screen is Video: an open add window keeps the host window
    // hidden but does not change the playback state.
    bool process, window_shown;
    PlayerScreen screen;
  };
  const auto launched = [](AppState& s, testing::FakePlatform&) { play_item(s, 1); };
  const Case cases[] = {
      {"idle", [](AppState&, testing::FakePlatform&) {}, std::nullopt, std::nullopt, false, false, PlayerScreen::Idle},
      {"connecting at 2.0 s", [&](AppState& s, testing::FakePlatform& f) {
         launched(s, f);
         f.clock.advance(2000ms);
       }, "Conectando ao canal 'Canal 1' (Tentativa 1 de 3)...", std::nullopt, true, false, PlayerScreen::Connecting},
      {"playing past 2.0 s", [&](AppState& s, testing::FakePlatform& f) {
         launched(s, f);
         s.player_error = "stale";
         f.clock.advance(2001ms);
       }, "▶ Reproduzindo: Canal 1", std::nullopt, true, true, PlayerScreen::Video},
      {"playing with the add window open stays hidden", [&](AppState& s, testing::FakePlatform& f) {
         launched(s, f);
         s.add_form.add_window_open = true;
         f.clock.advance(3s);
       }, "▶ Reproduzindo: Canal 1", std::nullopt, true, false, PlayerScreen::Video},
      {"an exit after an hour is attempt 2", [&](AppState& s, testing::FakePlatform& f) {
         launched(s, f);
         f.clock.advance(1h);
         f.processes.exit_codes[s.player_process->process.id] = 0;
       }, "Conectando ao canal 'Canal 1' (Tentativa 2 de 3)...", std::nullopt, true, false, PlayerScreen::Connecting},
      {"a failed query keeps the process", [&](AppState& s, testing::FakePlatform& f) {
         launched(s, f);
         f.processes.query_errors[s.player_process->process.id] = EINVAL;
       }, "Conectando ao canal 'Canal 1' (Tentativa 1 de 3)...",
       "Erro ao monitorar player: Invalid argument", true, false, PlayerScreen::Failure},
      {"third exit with nothing played says Canal", [&](AppState& s, testing::FakePlatform& f) {
         launched(s, f);
         s.attempt = 3;
         s.now_playing.reset();
         f.processes.exit_codes[s.player_process->process.id] = 1;
       }, "❌ Erro: Falha de conexão em 'Canal' após 3 tentativas.",
       "Não foi possível conectar ao canal 'Canal'.\n\nFalha após 3 tentativas.\nO link expirou ou o servidor está offline.",
       false, false, PlayerScreen::Failure},
      {"third exit with the item gone from the catalog names the played one", [&](AppState& s, testing::FakePlatform& f) {
         launched(s, f);
         s.attempt = 3;
         s.items.resize(1);
         f.processes.exit_codes[s.player_process->process.id] = 1;
       }, "❌ Erro: Falha de conexão em 'Canal 1' após 3 tentativas.",
       "Não foi possível conectar ao canal 'Canal 1'.\n\nFalha após 3 tentativas.\nO link expirou ou o servidor está offline.",
       false, false, PlayerScreen::Failure},
      {"a relaunch with the item gone from the catalog plays it still", [&](AppState& s, testing::FakePlatform& f) {
         launched(s, f);
         s.items.resize(1);
         f.processes.exit_codes[s.player_process->process.id] = 1;
       }, "Conectando ao canal 'Canal 1' (Tentativa 2 de 3)...", std::nullopt, true, false, PlayerScreen::Connecting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A platform per case instead of the fixture's, since the cases move the clock and leave exit
    // codes and query errors behind.
    testing::SandboxedPlatform f;
    f.environment.variables["XDG_RUNTIME_DIR"] = (f.root.path() / "home").string();
    AppState s(f.platform);
    fill_catalog(s);
    s.player_window = 777;
    c.arrange(s, f);
    // Taken after the arrangement, so a case with no expected status checks that supervision
    // itself left the text alone.
    const std::string before = s.status_message;
    supervise_player(s);
    EXPECT_EQ(s.status_message, c.status.value_or(before));
    EXPECT_EQ(s.player_error, c.error);
    EXPECT_EQ(s.player_process.has_value(), c.process);
    EXPECT_EQ(f.child_windows.visible.contains(777), c.window_shown);
    EXPECT_EQ(player_screen(s), c.screen);
  }
}

// A stand-in for the player that takes the connection and then neither reads
// nor writes: the frame goes on, commands pile up to the link's limit, and
// the attempt fails when its time is up.
TEST_F(Supervision, APlayerThatStopsReadingAndWritingNeverHoldsTheFrame) {
  platform::SystemPlayerLinks links;
  // Real links replace the fakes, because the blocking behaviour of an actual socket is what this
  // test is about.
  fakes.platform.player_links = &links;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", endpoint().c_str());
  play_item(state, 0);  // removes any stale socket first
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);

  auto slowest = std::chrono::microseconds(0);
  int peer = -1;
  // 400 frames of 20 ms are 8 s on the fake clock. In the table above 2 s are enough to count as
  // playing; here a silent connected player stays in the connecting state.
  for (int frame = 0; frame < 400; ++frame) {
    const auto before = std::chrono::steady_clock::now();
    supervise_player(state);
    // One step down and one up queue commands in every frame, up to 800 in all, while the other
    // end reads none of them.
    set_volume(state, volume_down_level(state.volume));
    set_volume(state, volume_up_level(state.volume));
    // Measured with the real clock, unlike the attempt's time: the fake one would not notice a
    // call that blocks.
    slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before));
    // Accepted after the first supervision pass, which is where the link gets to connect, because
    // accept itself waits for a connection. The peer is then held open without being read.
    if (peer < 0) peer = ::accept(listener, nullptr, nullptr);
    fakes.clock.advance(20ms);
  }
  EXPECT_LT(slowest, 50ms);
  // rfind with position 0 can match only at the start, so this is a prefix test; the status text
  // is printed if it fails.
  EXPECT_EQ(state.status_message.rfind("Conectando", 0), 0u) << state.status_message;
  EXPECT_EQ(state.attempt, 1u);
  // Brings the fake clock to 11 s, past the limit for a connected player that reports no playback,
  // so the next pass starts attempt 2.
  fakes.clock.advance(3s);
  supervise_player(state);
  EXPECT_EQ(state.attempt, 2u) << "no playback within the attempt's limit";
  ::close(peer);
  ::close(listener);
}

TEST(Placement, PixelsTruncateAndSaturate) {
  // The input is two corners, the result a position and a size, scaled: the width is (1280 - 390)
  // * 1.5 = 1335 and the height (680 - 40) * 1.5 = 960.
  EXPECT_EQ(pixel_rect(390, 40, 1280, 680, 1.5f), (PixelRect{585, 60, 1335, 960}));
  // Fractions are cut toward zero, so -0.9 becomes 0 and not -1.
  EXPECT_EQ(pixel_rect(0.9f, -0.9f, 10.99f, 5, 1.0f), (PixelRect{0, 0, 10, 5}));
  // 3e9 exceeds the 32-bit maximum of 2147483647. Converting such a float directly is undefined in
  // C++, so the limits, and NaN as 0, must be handled before the cast.
  EXPECT_EQ(to_pixels(3e9f), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(to_pixels(-3e9f), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(to_pixels(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(to_pixels(std::numeric_limits<float>::infinity()), std::numeric_limits<std::int32_t>::max());
}

}  // namespace
}  // namespace veld
