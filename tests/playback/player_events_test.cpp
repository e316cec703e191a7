// The player judged by what it reports over its lasting link, against a
// scripted link: the idle start and its loadfile, the fallback to the command
// line, the attempts, a film's end, fresh attempts after good playback, and
// the volume and mute the player reports. Also the JSON reader those reports
// go through.
#include "app/app_state.h"
#include "playback/control.h"
#include "playback/json_reader.h"
#include "playback/launch.h"
#include "playback/placement.h"
#include "playback/resume.h"
#include "playback/supervision.h"

#include "fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace veld {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;

// Drives the player's supervision step by step on a fake clock and checks three traces of it: the
// messages sent over the link, the processes started or ended, and the status line and screen the
// viewer gets. In the Events fixture a test calls play_item, runs a frame so that the link is made
// and loadfile goes out, queues reports with say, and runs another frame to have them taken up.
// Expectations therefore belong after a frame. The link script and the process records outlive a
// single attempt, so tests clear them before counting. The plain tests cover parsing, time text
// and stored positions without a player.
TEST(JsonReader, Values) {
  const auto parsed = parse_json(R"( {"event":"property-change","id":2,"name":"time-pos","data":-1.5e1,)"
                                 R"("list":[true,false,null,"a\"\\\/\n\u00e9\ud83d\ude00"],"empty":{}} )");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed->find("event")->as_string(), "property-change");
  EXPECT_EQ(parsed->find("data")->as_number(), -15.0);
  const JsonValue& list = *parsed->find("list");
  ASSERT_EQ(list.items.size(), 4u);
  EXPECT_EQ(list.items[0].as_bool(), true);
  EXPECT_EQ(list.items[2].type, JsonValue::Type::Null);
  EXPECT_EQ(list.items[3].string, "a\"\\/\né😀");
  EXPECT_EQ(parsed->find("empty")->type, JsonValue::Type::Object);
  // A missing key gives a null pointer, while a key holding null gives a value of type Null, as
  // list.items[2] does. Callers can tell the two apart.
  EXPECT_EQ(parsed->find("missing"), nullptr);
}

TEST(JsonReader, InvalidTextGivesNothing) {
  // Each text breaks one rule of the grammar: trailing or doubled commas, a missing colon, an
  // unfinished number, an unknown escape, half a surrogate pair, or something left after a
  // complete value. The tab case is an ordinary literal, so it holds a real tab byte, which JSON
  // forbids inside a string.
  const char* cases[] = {"", "{", R"({"a":1,})", "[1,,2]", R"({"a" 1})", "01x", "1.", "-", R"("\x")",
                         R"("\ud800")", "\"tab\there\"", "tru", "{} {}", R"({"a":1}})"};
  for (const char* text : cases) EXPECT_FALSE(parse_json(text)) << text;
  // Nesting is bounded: 100 levels are refused and 60 accepted. The brackets balance, so depth is
  // the only reason for the refusal.
  EXPECT_FALSE(parse_json(std::string(100, '[') + std::string(100, ']'))) << "too deep";
  EXPECT_TRUE(parse_json(std::string(60, '[') + std::string(60, ']')));
}

TEST(JsonReader, QuotedRoundTrip) {
  // The characters that need escaping in a command: quote, backslash, newline and a control byte,
  // plus a non-ASCII letter. What json_quoted writes has to read back byte for byte, or an address
  // holding one of them would reach the player changed.
  const std::string text = "http://h/a\"b\\c\n\x01é";
  const auto parsed = parse_json(json_quoted(text));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->string, text);
}

TEST(PlaybackTime, Text) {
  // Fractions are cut off, not rounded: 754.9 becomes 754 = 12 * 60 + 34. Hours appear from 3600
  // on and are not limited to two digits, so 360000 s gives 100:00:00. Negative and NaN inputs
  // both fall back to 0:00.
  const std::pair<double, const char*> cases[] = {
      {754.9, "12:34"}, {6310, "1:45:10"}, {5, "0:05"}, {3600, "1:00:00"}, {-3, "0:00"}, {NAN, "0:00"}, {36000 * 10, "100:00:00"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(playback_time_text(seconds), text) << seconds;
}

// Members are destroyed in reverse order, so state goes first, while the platform and the links it
// was set up with still exist. Keep it declared last.
struct Events : ::testing::Test {
  testing::SandboxedPlatform fakes;
  testing::FakePlayerLinks links;
  AppState state{fakes.platform};

  Events() {
    fakes.environment.variables["XDG_RUNTIME_DIR"] = (fakes.root.path() / "home").string();
    // Has to be in place before a test calls play_item, since the idle start and the reports
    // depend on this link.
    fakes.platform.player_links = &links;
    // Tests address these rows by index: 0 is live, 1 a film, 2 and 4 are episodes of one
    // category. Row 3 is a series of another category placed between them, so the search for the
    // next episode has something to pass over.
    state.items = {
        CatalogItem{"Ao Vivo", "G", "G", "http://127.0.0.1:9/live/alice/S3cr3t/1.ts", {}, {}, ContentKind::Live},
        CatalogItem{"Filme", "F", "F", "http://127.0.0.1:9/movie/1.mp4", {}, {}, ContentKind::Movie},
        CatalogItem{"S01E01", "S", "Série", "http://127.0.0.1:9/series/1.mp4", {}, {}, ContentKind::Series},
        CatalogItem{"Outro", "S", "Outra", "http://127.0.0.1:9/series/9.mp4", {}, {}, ContentKind::Series},
        CatalogItem{"S01E02", "S", "Série", "http://127.0.0.1:9/series/2.mp4", {}, {}, ContentKind::Series},
    };
    state.visible_items = {0, 1, 2, 3, 4};
    // The number is arbitrary but must match the one window_shown looks for.
    state.player_window = 777;
  }

  void say(std::string_view line) { links.say(line); }
  // The player's reports that its file runs.
  void starts_playing() {
    // The order matters: a playback-restart that arrives before file-loaded does not count as
    // playback.
    say(R"({"event":"file-loaded"})");
    say(R"({"event":"playback-restart"})");
  }
  // The clock moves before the supervision runs, so time limits are judged at the new time. The
  // default of 100 ms is short enough to take up reports without reaching the limits tested here.
  void frame(std::chrono::milliseconds later = 100ms) {
    fakes.clock.advance(later);
    supervise_player(state);
  }
  bool window_shown() const { return fakes.child_windows.visible.contains(777); }
  // Gives 0 when no player runs. Tests use the id as the key into exit_codes to make the current
  // process end, so it has to be read again after each relaunch.
  std::int64_t running() const { return state.player_process ? state.player_process->process.id : 0; }
};

TEST_F(Events, IdleStartLoadsTheAddressAndPlaysOnlyOnceThePlayerSaysSo) {
  state.muted = true;
  state.volume = 70;
  play_item(state, 0);
  const Args& args = fakes.processes.spawned.back().args;
  // The idle start ends in a bare "--" with no address behind it. The loop below checks that no
  // argument carries the key from the address, which may only travel over the link.
  EXPECT_EQ(Args(args.end() - 2, args.end()), (Args{"--idle=yes", "--"}));
  for (const std::string& arg : args) EXPECT_EQ(arg.find("S3cr3t"), std::string::npos) << arg;

  frame();
  const Args& sent = links.script->sent;
  // An ASSERT, because indexes up to 10 are read next. The loadfile is the last of the eleven, so
  // the mute setting and the observe requests go out before the file is opened.
  ASSERT_EQ(sent.size(), 11u);
  // If mute came later, the player's first report could say false and overwrite the mute the
  // viewer had chosen, since state.muted follows these reports.
  EXPECT_EQ(sent[0], R"({"command": ["set_property", "mute", true]})") << "before the first report";
  EXPECT_EQ(sent[2], R"({"command": ["observe_property", 2, "time-pos"]})");
  EXPECT_EQ(sent[10],
            R"({"command": ["loadfile", "http://127.0.0.1:9/live/alice/S3cr3t/1.ts", "replace"], "request_id": 1})");

  // Well past two seconds, the process alive: still connecting.
  say(R"({"request_id":1,"error":"success"})");
  say(R"({"event":"property-change","id":6,"name":"mute","data":true})");
  say(R"({"event":"property-change","id":5,"name":"volume","data":0.0})");
  // Five seconds with a live process would count as playing after a command line start. With a
  // link, only the player's own reports do.
  frame(5s);
  EXPECT_EQ(state.status_message, "Conectando ao canal 'Ao Vivo' (Tentativa 1 de 3)...");
  EXPECT_EQ(player_screen(state), PlayerScreen::Connecting);
  EXPECT_FALSE(window_shown());
  EXPECT_TRUE(state.muted);
  // A volume of 0 reported while muted is a result of the muting. Storing it would lose the 70 to
  // return to.
  EXPECT_EQ(state.volume, 70u) << "the level kept for unmuting";

  say(R"({"event":"playback-restart"})");
  frame();
  EXPECT_EQ(player_screen(state), PlayerScreen::Connecting) << "a restart before file-loaded is not playback";
  starts_playing();
  frame();
  EXPECT_EQ(state.status_message, "▶ Reproduzindo: Ao Vivo");
  EXPECT_EQ(player_screen(state), PlayerScreen::Video);
  EXPECT_TRUE(window_shown());
  // Several frames have run by now, and all of them used the one connection.
  EXPECT_EQ(links.script->connects, 1);
}

TEST_F(Events, AnIdlePlayerThatNeverAnswersIsReplacedByTheCommandLine) {
  // The process starts, but its link never answers, so no loadfile can be delivered.
  links.answering = false;
  play_item(state, 0);
  frame(2900ms);
  // At 2.9 s the idle player is still given time. The next 100 ms complete three seconds and bring
  // the replacement.
  EXPECT_EQ(fakes.processes.spawned.size(), 1u);
  frame(100ms);
  ASSERT_EQ(fakes.processes.spawned.size(), 2u);
  // The idle process is ended when the second one starts, so two players do not run side by side.
  EXPECT_EQ(fakes.processes.terminated.size(), 1u);
  EXPECT_EQ(fakes.processes.spawned.back().args.back(), state.items[0].url());
  EXPECT_EQ(state.attempt, 1u) << "the same attempt";
  // That attempt follows the process alone.
  frame(2100ms);
  // Without a link there are no reports to wait for, so 2.1 s of a living process is enough to be
  // called playing.
  EXPECT_EQ(state.status_message, "▶ Reproduzindo: Ao Vivo");
  // The next attempt tries the idle start again.
  fakes.processes.exit_codes[running()] = 2;
  frame();
  // A final "--" without an address marks the idle start: the fallback held for one attempt only.
  EXPECT_EQ(fakes.processes.spawned.back().args.back(), "--");
  EXPECT_EQ(state.attempt, 2u);
}

TEST_F(Events, ASilentServerFailsAfterThreeTimeoutsAndNeverShowsPlaying) {
  play_item(state, 0);
  std::vector<std::string> statuses;
  // Forty frames of one second are an upper bound that keeps a broken timeout from looping for
  // ever. The loop normally stops at player_error, once three attempts have run out.
  for (int i = 0; i < 40 && !state.player_error; ++i) {
    frame(1s);
    // Collected in every frame, because a brief wrong "Reproduzindo" would be overwritten by the
    // next status and missed by a check at the end.
    if (state.status_message.find("Reproduzindo") != std::string::npos) statuses.push_back(state.status_message);
  }
  EXPECT_TRUE(statuses.empty());
  EXPECT_EQ(fakes.processes.spawned.size(), 3u);
  EXPECT_EQ(fakes.processes.terminated.size(), 3u) << "each silent attempt is ended by Veld";
  EXPECT_EQ(state.status_message, "❌ Erro: Falha de conexão em 'Ao Vivo' após 3 tentativas.");
  EXPECT_EQ(player_screen(state), PlayerScreen::Failure);
}

TEST_F(Events, EndOfFile) {
  struct Case {
    const char* name;
    std::size_t item;
    std::vector<std::string> reports;  // after playback started
    bool finished;
    std::optional<double> resumes_at;
  };
  // The position decides what an eof means when the duration is known: 5399.5 of 5400 is the end,
  // while 1800.25 of 5400 leaves 3599.75 s and counts as a drop. With no duration an eof ends an
  // episode, but a live channel has no end, so there it is a drop as well.
  const Case cases[] = {
      {"a film played to its end", 1,
       {R"({"event":"property-change","id":3,"name":"duration","data":5400})",
        R"({"event":"property-change","id":2,"name":"time-pos","data":5399.5})", R"({"event":"end-file","reason":"eof"})"},
       true, std::nullopt},
      {"an episode with no known duration", 2, {R"({"event":"end-file","reason":"eof"})"}, true, std::nullopt},
      {"a live channel's end of stream is a drop", 0, {R"({"event":"end-file","reason":"eof"})"}, false, std::nullopt},
      {"a film cut off an hour before its end picks up again", 1,
       {R"({"event":"property-change","id":4,"name":"seekable","data":true})",
        R"({"event":"property-change","id":3,"name":"duration","data":5400})",
        R"({"event":"property-change","id":2,"name":"time-pos","data":1800.25})", R"({"event":"end-file","reason":"eof"})"},
       false, 1800.25},
      {"an error in a film is a drop", 1, {R"({"event":"end-file","reason":"error"})"}, false, std::nullopt},
      {"a redirect is no end", 0, {R"({"event":"end-file","reason":"redirect"})"}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one state and one set of fakes. Clearing here makes the counts below mean
    // this case alone: 1 is the first launch, 2 is one relaunch.
    fakes.processes.spawned.clear();
    links.script->sent.clear();
    play_item(state, c.item);
    frame();
    starts_playing();
    for (const std::string& line : c.reports) say(line);
    frame();
    // The frame before this takes up the reports. This one would reveal a relaunch that comes
    // late, after the film was already called finished.
    frame();
    EXPECT_EQ(state.finished, c.finished);
    if (c.finished) {
      EXPECT_FALSE(state.player_process);
      EXPECT_EQ(fakes.processes.spawned.size(), 1u) << "no relaunch";
      EXPECT_FALSE(state.player_error);
      EXPECT_EQ(player_screen(state), PlayerScreen::Finished);
      EXPECT_EQ(state.status_message, "⏹ Fim de '" + std::string(state.items[c.item].name()) + "'");
      EXPECT_FALSE(window_shown());
    } else if (std::string(c.name).find("redirect") != std::string::npos) {
      // This branch is chosen by the word "redirect" in the case name, so renaming that case
      // changes which checks it gets.
      EXPECT_EQ(fakes.processes.spawned.size(), 1u);
      EXPECT_EQ(state.status_message, "▶ Reproduzindo: Ao Vivo");
    } else {
      EXPECT_EQ(fakes.processes.spawned.size(), 2u);
      EXPECT_EQ(state.attempt, 2u);
      if (c.resumes_at) {
        frame();
        // The last message is the loadfile and the one before it sets the start, as the position
        // has to be known when the file opens. 1800.25 is written with three decimals.
        EXPECT_EQ(links.script->sent[links.script->sent.size() - 2], R"({"command": ["set_property", "start", "1800.250"]})");
        // An attempt that fails before it plays keeps the place for the next.
        say(R"({"event":"end-file","reason":"error"})");
        frame();
        frame();
        // The second attempt never reported a position, so the 1800.25 seen in the first one has
        // to survive it.
        EXPECT_EQ(state.attempt, 3u);
        EXPECT_EQ(links.script->sent[links.script->sent.size() - 2], R"({"command": ["set_property", "start", "1800.250"]})");
      }
    }
  }
  // From the end of a series episode: again, or the next of its category.
  play_item(state, 2);
  frame();
  starts_playing();
  say(R"({"event":"end-file","reason":"eof"})");
  frame();
  ASSERT_TRUE(state.finished);
  // Row 3 is also a series but of another category, so the step goes from row 2 to row 4.
  EXPECT_EQ(next_episode(state), 4u);
  play_item(state, 4);
  EXPECT_EQ(next_episode(state), std::nullopt) << "the last of its category";
  EXPECT_FALSE(state.finished);
  play_item(state, 1);
  EXPECT_EQ(next_episode(state), std::nullopt) << "a film";
}

TEST_F(Events, GoodPlaybackEarnsFreshAttempts) {
  struct Case {
    const char* name;
    std::chrono::seconds played;
    std::uint32_t attempt_after;
  };
  const Case cases[] = {{"a drop after 29 s counts", 29s, 3}, {"a drop after 30 s starts again", 30s, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    play_item(state, 0);
    // Starting from the second attempt separates the outcomes: a counted drop gives 3, a fresh
    // start gives 1, and neither can be mistaken for the value set here.
    state.attempt = 2;
    frame();
    starts_playing();
    frame();
    // The frame before this took up the start of playback. The exit is noticed one short frame
    // later, so the two cases drop after 29.1 s and 30.1 s, either side of the 30 s limit.
    frame(c.played);
    // Even a clean exit code of 0 counts as a drop on a live channel.
    fakes.processes.exit_codes[running()] = 0;
    frame();
    EXPECT_EQ(state.attempt, c.attempt_after);
    EXPECT_EQ(state.status_message,
              "Conectando ao canal 'Ao Vivo' (Tentativa " + std::to_string(c.attempt_after) + " de 3)...");
  }
}

TEST_F(Events, ALinkLostBeforeTheFileLoadedIsMadeAgain) {
  play_item(state, 0);
  frame();
  links.script->open = false;
  // This frame has to run while the link is closed, otherwise the loss goes unnoticed and no
  // second connection is made.
  frame();
  links.script->open = true;
  links.script->sent.clear();
  frame();
  EXPECT_EQ(links.script->connects, 2);
  ASSERT_FALSE(links.script->sent.empty());
  // The loadfile is sent again over the new link, as nothing has confirmed that the first one took
  // effect.
  EXPECT_NE(links.script->sent.back().find("loadfile"), std::string::npos);
  starts_playing();
  frame();
  EXPECT_EQ(state.status_message, "▶ Reproduzindo: Ao Vivo");
  // Once playing, a lost link is not made again: the process tells the rest.
  links.script->open = false;
  frame();
  links.script->open = true;
  frame();
  EXPECT_EQ(links.script->connects, 2);
  // Neither loss cost an attempt: the same process has run throughout.
  EXPECT_EQ(fakes.processes.spawned.size(), 1u);
}

TEST_F(Events, ALoadfileTheFileRefusesIsAFailedAttempt) {
  play_item(state, 0);
  frame();
  // The request_id ties this answer to the loadfile sent with id 1. Anything but "success" fails
  // the attempt at once, with no wait for a timeout.
  say(R"({"request_id":1,"error":"unrecognized file format"})");
  frame();
  EXPECT_EQ(state.attempt, 2u);
  // The player itself is still alive after refusing the file, so it has to be ended before the
  // next attempt.
  EXPECT_EQ(fakes.processes.terminated.size(), 1u);
}

TEST_F(Events, VolumeAndMuteFollowThePlayer) {
  play_item(state, 0);
  frame();
  say(R"({"event":"property-change","id":5,"name":"volume","data":42.4})");
  frame();
  EXPECT_EQ(state.volume, 42u);
  // Commands go over the lasting link while it is connected.
  links.script->sent.clear();
  toggle_mute(state);
  // Muting also sends volume 0, but state.volume stays at 42. The player's echo of that 0 further
  // down must not replace it.
  EXPECT_EQ(links.script->sent, (Args{R"({"command": ["set_property", "mute", true]})",
                                      R"({"command": ["set_property", "volume", 0]})"}));
  // The pipe writer is the other way to send commands. It stays unused here, so the player does
  // not get a command twice.
  EXPECT_TRUE(fakes.pipe_writer.sent.empty());
  say(R"({"event":"property-change","id":6,"name":"mute","data":true})");
  say(R"({"event":"property-change","id":5,"name":"volume","data":0})");
  frame();
  EXPECT_TRUE(state.muted);
  EXPECT_EQ(state.volume, 42u);
  // Changed in the player by other means.
  say(R"({"event":"property-change","id":6,"name":"mute","data":false})");
  say(R"({"event":"property-change","id":5,"name":"volume","data":130})");
  frame();
  EXPECT_FALSE(state.muted);
  // The player may go above 100, but the stored level is capped there.
  EXPECT_EQ(state.volume, 100u);
  // Garbage and half lines change nothing.
  say("not json");
  // Added to the buffer directly, without a newline, so that the report is cut in the middle of
  // the word "volume". The first half has to be kept until the rest arrives, and only the
  // completed line sets 7.
  links.script->incoming += R"({"event":"property-change","id":5,"name":"vol)";
  frame();
  EXPECT_EQ(state.volume, 100u);
  links.script->incoming += "ume\",\"data\":7}\n";
  frame();
  EXPECT_EQ(state.volume, 7u);
}

TEST(ResumePoints, FileText) {
  const std::string text =
      "a1 b2 1200\n"
      "damaged line\n"
      "a1 b3 -5\n"      // negative
      "A1 b4 100\n"     // not our hex
      "a1 b5 12x\n"
      "a1 b6 3\n"       // too near the start
      "a1 b2 1300\r\n"  // the later line wins, in its place
      "c3 d4 99\n";
  const ResumePoints points = parse_resume_points(text);
  // Bad lines are skipped one by one and do not spoil the rest. The second "a1 b2" replaces 1200
  // by 1300 but keeps first place, and its carriage return is dropped.
  EXPECT_EQ(points.points, (std::vector<ResumePoint>{{"a1 b2", 1300}, {"c3 d4", 99}}));
  EXPECT_EQ(resume_points_text(points), "a1 b2 1300\nc3 d4 99\n");
}

TEST(ResumePoints, RememberAndForget) {
  ResumePoints points;
  remember_position(points, "/p.m3u", "http://h/movie/alice/S3cr3t/1.mp4", 1200.7, 5400.0);
  // Positions are kept in whole seconds: 1200.7 comes back as 1200.
  EXPECT_EQ(resume_position(points, "/p.m3u", "http://h/movie/alice/S3cr3t/1.mp4"), 1200.0);
  EXPECT_EQ(resume_position(points, "/other.m3u", "http://h/movie/alice/S3cr3t/1.mp4"), std::nullopt) << "per playlist";
  EXPECT_EQ(resume_points_text(points).find("S3cr3t"), std::string::npos);
  // 5400 - 5200 leaves 200 s, under the five minute limit of 300, so the earlier position is
  // removed and not updated.
  remember_position(points, "/p.m3u", "http://h/movie/alice/S3cr3t/1.mp4", 5200, 5400.0);
  EXPECT_EQ(resume_position(points, "/p.m3u", "http://h/movie/alice/S3cr3t/1.mp4"), std::nullopt)
      << "left in the last five minutes: seen";
  remember_position(points, "/p.m3u", "u", 4, std::nullopt);
  EXPECT_TRUE(points.points.empty()) << "barely started";
  // Of 310 entries the oldest go first: u0 to u9 are dropped and u10 is the first one kept, which
  // leaves 300.
  for (int i = 0; i < 310; ++i) remember_position(points, "/p.m3u", std::string("u").append(std::to_string(i)), 60, std::nullopt);
  EXPECT_EQ(points.points.size(), max_resume_points);
  EXPECT_FALSE(resume_position(points, "/p.m3u", "u9"));
  EXPECT_TRUE(resume_position(points, "/p.m3u", "u10"));
}

TEST_F(Events, AFilmLeftHalfwayIsOfferedFromWhereItWas) {
  const auto film = [&] { return state.items[1]; };
  play_item(state, 1);
  frame();
  starts_playing();
  say(R"({"event":"property-change","id":3,"name":"duration","data":5400})");
  say(R"({"event":"property-change","id":2,"name":"time-pos","data":1234.5})");
  frame();
  // Starting another item ends the film's session, and that is the moment its position is written
  // to disk.
  play_item(state, 0);  // the film's session ends
  const auto file = fakes.root.path() / "data" / "veldhome" / "positions.txt";
  ASSERT_TRUE(std::filesystem::exists(file));
  std::string saved;
  {
    // Closed at once: an open file cannot be replaced on Windows.
    std::ifstream in(file);
    saved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The film's address contains "movie", so finding that word would mean the address was written
  // out in the file.
  EXPECT_EQ(saved.find("movie"), std::string::npos) << saved;
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 1);

  struct Case {
    const char* name;
    bool from_start;
    std::chrono::milliseconds wait;
    std::vector<std::string> before_load;
  };
  const Case cases[] = {
      {"continues by itself after a few seconds", false, 5000ms, {R"({"command": ["set_property", "start", "1234.000"]})"}},
      {"from the start", true, 100ms, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppState again(fakes.platform);  // a later run reads the file
    again.items = state.items;
    again.visible_items = state.visible_items;
    links.script->sent.clear();
    play_item(again, 1);
    ASSERT_TRUE(again.resume_offer);
    EXPECT_EQ(again.resume_offer->seconds, 1234.0);
    fakes.clock.advance(100ms);
    supervise_player(again);
    // The link is already up, but loadfile is held back while the offer stands. Otherwise the film
    // would open before the viewer has chosen.
    for (const std::string& line : links.script->sent) EXPECT_EQ(line.find("loadfile"), std::string::npos) << "waits";
    if (c.from_start) {
      // Choosing the start by hand takes both steps: dropping the offer lets the loading go on,
      // and clearing start_at removes the position to load from.
      again.resume_offer.reset();
      again.channel->start_at.reset();
    }
    fakes.clock.advance(c.wait);
    supervise_player(again);
    EXPECT_FALSE(again.resume_offer);
    const auto& sent = links.script->sent;
    ASSERT_GE(sent.size(), 1u);
    EXPECT_NE(sent.back().find("loadfile"), std::string::npos);
    // The range covers the messages right before the final loadfile, as many as the case expects.
    // With one expected message it is the single entry in front of it.
    EXPECT_EQ(std::vector<std::string>(sent.end() - 1 - static_cast<long>(c.before_load.size()), sent.end() - 1),
              c.before_load);
    // Seen to the end: forgotten.
    say(R"({"event":"file-loaded"})");
    say(R"({"event":"playback-restart"})");
    say(R"({"event":"end-file","reason":"eof"})");
    supervise_player(again);
    EXPECT_TRUE(again.finished);
    if (!c.from_start) {
      // An end of file with no reported duration counts as seen, so the stored position is gone.
      EXPECT_FALSE(resume_position(load_resume_points(fakes.environment), "", film().url()));
    }
    // Put back for the next case.
    ResumePoints points;
    // The end just played removed the position, and the next case needs one in the file to be
    // offered it.
    remember_position(points, "", film().url(), 1234, 5400.0);
    save_resume_points(points, fakes.environment);
  }
}

}  // namespace
}  // namespace veld
