// The player view through the headless driver: which screen the central area
// shows, the failure screen's buttons, the placement of the video window and
// the full-screen controls.
#include "app/actions.h"
#include "app/frame.h"
#include "playback/launch.h"
#include "playback/placement.h"
#include "playback/resume.h"
#include "ui_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace veld {
namespace {

using testing::UiDriver;
using namespace std::chrono_literals;
namespace keys = ui::keys;

// Draws whole frames of the interface without a display and reads back the labels, rectangles,
// window calls and player commands they leave behind. A test fills the catalog, changes the state
// or sends clicks and keys, moves the fake clock with advance, and calls frame so that supervision
// and drawing catch up. In the first part there is no lasting link, so an attempt counts as
// playing once its process has lived a little over two seconds. The later tests use LinkedPlayer,
// where scripted reports decide that and commands are read from the link.
void add_item(AppState& state, std::string name, ContentKind kind = ContentKind::Live) {
  // The address ends in the number of items before this one is added, so the first gets /0 and no
  // two rows share an address.
  state.items.push_back(CatalogItem{std::move(name), "Geral", "Geral",
                                    "http://127.0.0.1:9/" + std::to_string(state.items.size()), {}, {}, kind});
  state.visible_items.push_back(state.items.size() - 1);
}

void fill_catalog(AppState& state) {
  for (const char* name : {"Canal 0", "Canal 1", "Canal 2"}) add_item(state, name);
}

const char* const idle_text = "📺 Selecione um canal na lista para assistir.";
const char* const failure_heading = "⚠  Falha na Reprodução";
const char* const spinner = "##connecting_spinner";
// ImGui takes the id from the part after "###" alone, so the item is found whatever text stands
// before it and even when that text changes. With "##" the text before it belongs to the id too.
const char* const retry = "###retry";

// InnerRect is in interface points, not in pixels. The placement test converts it before comparing
// it with the video window.
ImRect central(UiDriver& ui) { return ui.window(central_panel_id)->InnerRect; }

TEST(PlayerView, OverlayTable) {
  struct Case {
    const char* name;
    // Runs before the frame that is checked. Each case gets a new driver, so a player or an error
    // from one case cannot reach the next.
    std::function<void(UiDriver&)> arrange;
    std::vector<std::string> present, absent;
  };
  const Case cases[] = {
      {"idle", [](UiDriver&) {}, {idle_text}, {spinner, failure_heading}},
      {"connecting, attempt 2", [](UiDriver& ui) {
         play_item(ui.state(), 1);
         ui.state().attempt = 2;
         // Two seconds are not yet enough to count as playing, so the spinner must still show
         // here. The next case goes to 2100 ms and must have lost it.
         ui.advance(2000ms);
       }, {spinner, "Conectando ao canal: Canal 1", "Tentativa 2 de 3..."}, {idle_text, failure_heading}},
      {"playing: nothing over the video", [](UiDriver& ui) {
         play_item(ui.state(), 1);
         ui.advance(2100ms);
       }, {}, {idle_text, spinner, failure_heading}},
      {"an error wins over a running player", [](UiDriver& ui) {
         play_item(ui.state(), 1);
         // The process started above still runs. The error has to be looked at first, or the
         // screen would show the connecting view and hide the message.
         ui.state().player_error = "Erro ao monitorar player: x";
       }, {failure_heading, "Erro ao monitorar player: x", retry}, {spinner, idle_text}},
      {"connecting without an item says Canal", [](UiDriver& ui) {
         play_item(ui.state(), 1);
         // The name comes from the player's own copy of the channel. Without that copy the screen
         // falls back to the plain word "Canal" and must still draw.
         ui.state().now_playing.reset();
       }, {"Conectando ao canal: Canal"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiDriver ui;
    fill_catalog(ui.state());
    c.arrange(ui);
    ui.frame();
    for (const auto& label : c.present) EXPECT_TRUE(ui.find(label)) << label;
    for (const auto& label : c.absent) EXPECT_FALSE(ui.find(label)) << label;
  }
}

TEST(PlayerView, TopSpaceIsHalfOfWhatIsLeftAndNeverBelowTen) {
  for (const float height : {680.0f, 200.0f}) {
    SCOPED_TRACE(height);
    UiDriver ui(ImVec2(1120, height));
    ui.frames(2);
    const ImRect area = central(ui);
    // 140 points are set aside for the content and half of the rest goes above it. An area 160
    // high gives exactly (160 - 140) / 2 = 10, and anything lower is held at 10.
    const float expected = std::max((area.GetHeight() - 140.0f) / 2.0f, 10.0f);
    EXPECT_FLOAT_EQ(ui.get(idle_text).rect.Min.y - area.Min.y, expected);
    EXPECT_NEAR(ui.get(idle_text).rect.GetCenter().x, area.GetCenter().x, 1.0f) << "centred";
  }
}

// The failure after three attempts, with `names` in the catalog.
void fail_three_times(UiDriver& ui, std::size_t index) {
  // Starts a fresh attempt, so exactly three exits are needed to use up the attempts.
  play_item(ui.state(), index);
  for (int i = 0; i < 3; ++i) {
    // The id is read again in each round because the frame below relaunches the player as a new
    // process. An exit code stored under the old id would have no effect on it.
    ui.fakes().processes.exit_codes[ui.state().player_process->process.id] = 2;
    ui.frame();
  }
  ASSERT_TRUE(ui.state().player_error);
  // The error is set while a frame is being handled. One more frame makes sure the failure screen
  // itself has been drawn before a test looks for its buttons.
  ui.frame();
}

TEST(PlayerView, FailureOffersRetryAndAlternatives) {
  UiDriver ui;
  AppState& state = ui.state();
  // Row 0 is the channel that fails. The others vary its name by quality marks, prefixes and
  // additions, and ESPN has nothing in common with it.
  for (const char* name : {"Globo HD", "ESPN", "BR: Globo FHD", "Globo SD", "[BR] Globo 4K", "Globo RJ", "Globo (720p)",
                           "Globo News", "Globo+ VIP", "Globo Minas"})
    add_item(state, name);
  add_item(state, "Globo", ContentKind::Movie);
  fail_three_times(ui, 0);

  EXPECT_TRUE(ui.find(failure_heading));
  EXPECT_TRUE(ui.find("Não foi possível conectar ao canal 'Globo HD'."));
  EXPECT_TRUE(ui.find("📺 Canais Alternativos Disponíveis:"));
  std::vector<std::string> buttons;
  for (const auto& item : ui.items())
    if (item.label.starts_with("▶  ")) buttons.push_back(item.label);
  // Rows 2, 3, 5, 6, 7 and 8 are offered. ESPN and "[BR] Globo 4K" are passed over, and Globo
  // Minas would be the seventh, beyond the limit.
  EXPECT_EQ(buttons, (std::vector<std::string>{"▶  BR: Globo FHD", "▶  Globo SD", "▶  Globo RJ", "▶  Globo (720p)",
                                               "▶  Globo News", "▶  Globo+ VIP"}))
      << "six at most, in catalog order, of the same kind";
  // They wrap inside the central area.
  for (const auto& label : buttons) EXPECT_LE(ui.get(label).rect.Max.x, central(ui).Max.x);

  const std::size_t spawned = ui.fakes().processes.spawned.size();
  ui.click("▶  Globo RJ");
  // The button has to lead back to the catalog row: Globo RJ is row 5, although it is only the
  // third button.
  EXPECT_EQ(state.playing_item, 5u);
  EXPECT_EQ(state.highlighted_item, 5u);
  EXPECT_EQ(state.attempt, 1u);
  EXPECT_FALSE(state.player_error);
  // Exactly one launch for one click.
  EXPECT_EQ(ui.fakes().processes.spawned.size(), spawned + 1);

  fail_three_times(ui, 5);
  ui.click(retry);
  EXPECT_EQ(state.playing_item, 5u);
  // A retry keeps the item but starts the count again. Without that, the first new failure would
  // end in the error screen once more.
  EXPECT_EQ(state.attempt, 1u);
  EXPECT_FALSE(state.player_error);
  EXPECT_EQ(state.status_message, "Conectando ao canal 'Globo RJ' (Tentativa 1 de 3)...");
}

// The alternatives are looked up once per failure, and again when the
// catalog is replaced under the failure screen.
TEST(PlayerView, AlternativesFollowACatalogReload) {
  UiDriver ui;
  AppState& state = ui.state();
  for (const char* name : {"Cultura HD", "Cultura SD"}) add_item(state, name);
  fail_three_times(ui, 0);
  EXPECT_TRUE(ui.find("▶  Cultura SD"));

  // A copy with one changed name, put back as a new catalog. The number of rows and the failed
  // channel in row 0 stay the same.
  std::vector<CatalogItem> reloaded(state.items.begin(), state.items.end());
  reloaded[1].name = "Cultura FHD";
  state.items = Catalog(reloaded);
  // Assigning the items here bypasses the usual loading, so the test raises the generation itself.
  // This is the sign that tells the view to look the alternatives up again. Without it the old
  // names could stay on the screen.
  ++state.catalog_generation;
  ui.frame();
  EXPECT_FALSE(ui.find("▶  Cultura SD"));
  EXPECT_TRUE(ui.find("▶  Cultura FHD"));
}

TEST(PlayerView, FailureWithoutAPlayingItemOffersNothing) {
  UiDriver ui;
  fill_catalog(ui.state());
  // An error set with nothing played, so there is no item to try again and no name to look for
  // similar channels.
  ui.state().player_error = "Erro ao iniciar player: x";
  ui.frame();
  EXPECT_TRUE(ui.find(failure_heading));
  EXPECT_FALSE(ui.find(retry));
  EXPECT_FALSE(ui.find("📺 Canais Alternativos Disponíveis:"));
}

TEST(PlayerView, VideoWindowFollowsTheAreaInPixels) {
  UiDriver ui(ImVec2(1280, 680));
  // Set before the first frame, so that the video window is placed with this scale from the start.
  ui.shell().ppp = 1.5f;
  AppState& state = ui.state();
  fill_catalog(state);
  ui.frames(3);
  auto& windows = ui.fakes().child_windows;
  ASSERT_TRUE(state.player_window);
  const auto window = *state.player_window;
  const std::size_t moves = windows.moves.size();
  ui.frame();
  // The layout has settled after three frames, so one more with the same area must not move the
  // native window again.
  EXPECT_EQ(windows.moves.size(), moves) << "moved only when the area changes";
  const ImRect area = central(ui);
  const PixelRect expected = pixel_rect(area.Min.x, area.Min.y, area.Max.x, area.Max.y, 1.5f);
  EXPECT_EQ(area.Min.x, 390.0f);
  // The left edge lies at 390 points, and 390 * 1.5 = 585 pixels. The fixed numbers catch a
  // mistake that pixel_rect and the view could share.
  EXPECT_EQ(expected.x, 585);
  ASSERT_FALSE(windows.moves.empty());
  EXPECT_EQ(windows.moves.back().x, expected.x);
  EXPECT_EQ(windows.moves.back().y, expected.y);
  EXPECT_EQ(windows.moves.back().width, expected.width);
  EXPECT_EQ(windows.moves.back().height, expected.height);
  EXPECT_EQ(state.player_rect, expected);
  // The window exists and is already in its place, but it stays hidden so that it does not cover
  // the idle text.
  EXPECT_FALSE(windows.visible.contains(window)) << "nothing plays";

  // Hidden during the first two seconds of every attempt, shown after.
  play_item(state, 0);
  ui.frame();
  // The picture is held back while the attempt counts as connecting, because the window would lie
  // over the spinner.
  EXPECT_FALSE(windows.visible.contains(window));
  ui.advance(2100ms);
  ui.frame();
  EXPECT_TRUE(windows.visible.contains(window));
  // The exit starts attempt 2, which begins its own two seconds. The window is hidden again and
  // the connecting screen can be seen.
  ui.fakes().processes.exit_codes[state.player_process->process.id] = 0;
  ui.frame();
  EXPECT_EQ(state.attempt, 2u);
  EXPECT_FALSE(windows.visible.contains(window));
  EXPECT_TRUE(ui.find("Tentativa 2 de 3..."));

  // The add dialog hides it; closing it shows it again without a new launch.
  ui.advance(2100ms);
  ui.frame();
  // An ASSERT, because the checks on hiding below mean nothing unless the window is visible first.
  ASSERT_TRUE(windows.visible.contains(window));
  const std::size_t spawned = ui.fakes().processes.spawned.size();
  state.add_form.add_window_open = true;
  ui.frame();
  EXPECT_FALSE(windows.visible.contains(window));
  state.add_form.add_window_open = false;
  ui.frame();
  EXPECT_TRUE(windows.visible.contains(window));
  // Covering the video only hides its window. The player keeps running, so the stream is not
  // opened again.
  EXPECT_EQ(ui.fakes().processes.spawned.size(), spawned);
  // So does the guide window, which would be covered just the same.
  state.guide_window_open = true;
  ui.frame();
  EXPECT_FALSE(windows.visible.contains(window));
  state.guide_window_open = false;
  ui.frame();
  EXPECT_TRUE(windows.visible.contains(window));

  // Full screen gives the area the whole width: one more move.
  ui.press(keys::f11);
  ui.frame();
  // In full screen the area begins at the left edge and takes the whole width: 1280 points * 1.5 =
  // 1920 pixels.
  EXPECT_EQ(windows.moves.back().x, 0);
  EXPECT_EQ(windows.moves.back().width, 1920);
}

// A window over the video hides it once, and its closing shows it once: the
// system is not asked again in every frame.
TEST(PlayerView, VideoWindowIsShownAndHiddenOnlyWhenThatChanges) {
  UiDriver ui;
  AppState& state = ui.state();
  fill_catalog(state);
  auto& windows = ui.fakes().child_windows;
  play_item(state, 0);
  ui.advance(2100ms);
  ui.frames(3);
  ASSERT_TRUE(windows.visible.contains(*state.player_window));
  // Several frames have passed since playback began, but the system was asked to show the window
  // just once.
  EXPECT_EQ(windows.shows, 1);

  // The two flags stand for the two windows that can cover the video. Both are held to the same
  // counts.
  for (bool* cover : {&state.guide_window_open, &state.add_form.add_window_open}) {
    // Read anew in each round, since the counts keep growing from the first flag to the second.
    const int shows = windows.shows, hides = windows.hides;
    *cover = true;
    // Six frames with nothing changing: a call made in every frame would raise the count by six
    // and not by one.
    ui.frames(6);
    EXPECT_FALSE(windows.visible.contains(*state.player_window));
    EXPECT_EQ(windows.shows, shows);
    EXPECT_EQ(windows.hides, hides + 1);
    *cover = false;
    ui.frames(6);
    EXPECT_TRUE(windows.visible.contains(*state.player_window));
    EXPECT_EQ(windows.shows, shows + 1);
    // Still one more than at the start of the round, so showing the window again did not hide it
    // in between.
    EXPECT_EQ(windows.hides, hides + 1);
  }
}

// Another playlist selected while a channel plays: the player keeps its own
// copy of the channel. The new list's row with the same address is marked
// as playing, or none is; the status line names the played channel and a
// dropped stream is relaunched from its address, not from the row on screen.
TEST(PlayerView, SwitchingPlaylistsKeepsWhatPlays) {
  // Builds a list whose names and addresses carry the prefix: row 6 of list "a" is named "a 6" and
  // has the address ending in /a/6. With shared_at set, that one row gets this same address under
  // its own name. An empty optional equals no index, so then no row does.
  const auto m3u = [](std::string_view prefix, std::size_t count, std::optional<std::size_t> shared_at) {
    std::string text = "#EXTM3U\n";
    for (std::size_t i = 0; i < count; ++i) {
      const std::string name = std::string(prefix) + " " + std::to_string(i);
      const std::string url =
          shared_at == i ? "http://127.0.0.1:9/a/6" : "http://127.0.0.1:9/" + std::string(prefix) + "/" + std::to_string(i);
      text += "#EXTINF:-1 group-title=\"Geral\"," + name + "\n" + url + "\n";
    }
    return text;
  };
  struct Case {
    const char* name;
    std::optional<std::size_t> shared_at;  // where the second list holds the played address
  };
  for (const Case& c : {Case{"the other list holds the address at another row", 2},
                        Case{"the other list does not hold it", std::nullopt}}) {
    SCOPED_TRACE(c.name);
    UiDriver ui;
    AppState& state = ui.state();
    const auto write = [&](std::string file, const std::string& text) {
      const std::filesystem::path path = ui.fakes().root.path() / file;
      // The stream is a temporary, closed at the end of the statement. The file is therefore
      // complete before select_playlist reads it.
      std::ofstream(path) << text;
      return path.string();
    };
    state.playlists = {PlaylistEntry{"A", write("a.m3u", m3u("a", 8, std::nullopt)), {}, {}},
                       PlaylistEntry{"B", write("b.m3u", m3u("b", 8, c.shared_at)), {}, {}}};
    select_playlist(state, 0);
    play_item(state, 6);
    ui.advance(2100ms);
    ui.frame();
    ASSERT_EQ(state.status_message, "▶ Reproduzindo: a 6");

    select_playlist(state, 1);
    ui.frame();
    // Row 6 now belongs to another channel. A relaunch that went by the row number would open "b
    // 6", which is what the checks below would catch.
    ASSERT_EQ(state.items[6].name(), "b 6");
    // The playing mark follows the address and not the row: 2 in the first case, none in the
    // second.
    EXPECT_EQ(state.playing_item, c.shared_at);
    EXPECT_EQ(state.highlighted_item, c.shared_at);
    EXPECT_TRUE(ui.find("▶ Reproduzindo: a 6")) << "the status line names the played channel";

    const std::size_t spawned = ui.fakes().processes.spawned.size();
    // The exit forces a relaunch after the switch, when the catalog on screen no longer holds the
    // played channel at its old place.
    ui.fakes().processes.exit_codes[state.player_process->process.id] = 1;
    ui.frame();
    ASSERT_EQ(ui.fakes().processes.spawned.size(), spawned + 1);
    EXPECT_EQ(ui.fakes().processes.spawned.back().args.back(), "http://127.0.0.1:9/a/6");
    EXPECT_EQ(state.status_message, "Conectando ao canal 'a 6' (Tentativa 2 de 3)...");
    EXPECT_TRUE(ui.find("Conectando ao canal: a 6"));

    // The guide window, with no row highlighted, shows the played channel.
    state.highlighted_item.reset();
    state.guide_window_open = true;
    ui.frame();
    EXPECT_TRUE(ui.find("📺 a 6"));
  }
}

TEST(FullScreenBar, Buttons) {
  UiDriver ui;
  AppState& state = ui.state();
  fill_catalog(state);
  // The guide is keyed by the name in lower case, while the catalog says "Canal 1". The time of
  // 21:00 falls inside Jornal, from 20:30 to 21:30, and before Filme begins.
  state.guide["canal 1"] = {Programme{"Jornal", "", "20:30", "21:30", 20261220203000, 20261220213000},
                            Programme{"Filme", "", "21:30", "23:00", 20261220213000, 20261220230000}};
  ui.press(keys::f11);
  play_item(state, 1);
  ui.frame();
  EXPECT_TRUE(ui.find("▶ Canal 1 • 🕒 Jornal (20:30)")) << "the programme on the air at 21:00 local";
  EXPECT_TRUE(ui.find("100%"));

  ui.click("⏭ Próximo (N)");
  EXPECT_EQ(state.playing_item, 2u);
  ui.click("⏮ Anterior (P)");
  ui.click("⏮ Anterior (P)");
  // Two steps back from row 2 lead to row 0, and each click starts its channel straight away.
  EXPECT_EQ(state.playing_item, 0u);
  EXPECT_TRUE(ui.find("▶ Canal 0")) << "no guide for this one";

  ui.fakes().pipe_writer.sent.clear();
  ui.click("###fs_bar_mute");
  EXPECT_TRUE(state.muted);
  // There is no lasting link in this test, so the commands go through the pipe writer. Muting
  // takes two of them.
  ASSERT_EQ(ui.fakes().pipe_writer.sent.size(), 2u);
  ui.frame();
  // The sign in front changes with the state, but the part after "###" does not. ImGui goes on
  // treating it as the same button.
  EXPECT_EQ(ui.get("###fs_bar_mute").label, "🔇###fs_bar_mute");
  EXPECT_TRUE(ui.find("0%"));

  // The slider: a click at its left end sets 0 and unmutes.
  const ImRect slider = ui.get("##fs_bar_volume").rect;
  // One point inside the left edge still gives the lowest value. Moving the slider also unmutes,
  // so the mute set above ends here although the volume is 0.
  ui.click_at(ImVec2(slider.Min.x + 1.0f, slider.GetCenter().y));
  EXPECT_EQ(state.volume, 0u);
  EXPECT_FALSE(state.muted);
  ui.frame();
  EXPECT_EQ(ui.get("###fs_bar_mute").label, "🔇###fs_bar_mute") << "volume 0 shows the muted sign";

  ui.click("###fs_list");
  EXPECT_TRUE(state.fullscreen_list_visible);
  ui.frame();
  EXPECT_EQ(ui.get("###fs_list").label, "✕ Fechar Canais###fs_list");
  EXPECT_TRUE(ui.find("###fs_nav_mute"));
  EXPECT_TRUE(ui.find("⏮"));
  // A separator line between the header row and the navigation row.
  const float header_bottom = ui.get("###fs_pin").rect.Max.y, nav_top = ui.get("⏮").rect.Min.y;
  // A separator leaves no item to look up, so the test searches the panel's drawn vertices for one
  // in the separator colour that lies between the two rows.
  const ImDrawList& side = *ui.window(side_panel_id)->DrawList;
  const ImU32 line = ImGui::GetColorU32(ImGuiCol_Separator);
  EXPECT_TRUE(std::any_of(side.VtxBuffer.begin(), side.VtxBuffer.end(), [&](const ImDrawVert& v) {
    return v.col == line && v.pos.y > header_bottom && v.pos.y < nav_top;
  }));

  ui.click("###fs_pin");
  EXPECT_TRUE(state.list_pinned);
  ui.frame();
  EXPECT_EQ(ui.get("###fs_pin").label, "📌 Fixado###fs_pin");
  ui.click("⏭");
  EXPECT_EQ(state.playing_item, 1u);
  ui.click("✕ Ocultar");
  EXPECT_FALSE(state.fullscreen_list_visible);
  // Hiding the list closes only the list: it works on a pinned one too and does not leave full
  // screen.
  EXPECT_TRUE(state.fullscreen);

  ui.frame();
  const ImRect bar = ui.window(fullscreen_bar_id)->InnerRect;
  // The button is pushed to the right, ending 8 points before the edge of the bar, with a
  // tolerance of one point.
  EXPECT_NEAR(ui.get("🗗 Sair da Tela Cheia (Esc/F11)").rect.Max.x, bar.Max.x - 8.0f, 1.0f)
      << "at the right end";
  ui.click("🗗 Sair da Tela Cheia (Esc/F11)");
  EXPECT_FALSE(state.fullscreen);
  // One command for entering and one for leaving. The frames in between must not repeat them.
  EXPECT_EQ(ui.shell().fullscreen_commands, (std::vector<bool>{true, false}));
}

TEST(FullScreenBar, MenuLeaveAndToggle) {
  UiDriver ui;
  AppState& state = ui.state();
  ui.frame();
  EXPECT_EQ(ui.get("###fullscreen_toggle").label, "⛶ Tela Cheia###fullscreen_toggle");
  ui.click("###fullscreen_toggle");
  EXPECT_TRUE(state.fullscreen);
  EXPECT_FALSE(state.fullscreen_list_visible);
  // Full screen starts with the list hidden. Tab brings it up, and the button clicked next can be
  // reached there.
  ui.press(keys::tab);
  ui.click("###fs_menu_leave");
  EXPECT_FALSE(state.fullscreen);
  ui.frame();
  // Leaving also resets the list opened with Tab, so the next full screen starts without it.
  EXPECT_FALSE(state.fullscreen_list_visible);
  EXPECT_EQ(ui.shell().fullscreen_commands, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

// A film, an episode and a live channel, played over a scripted lasting link.
struct LinkedPlayer {
  UiDriver ui;
  testing::FakePlayerLinks links;
  LinkedPlayer() {
    // Must come before anything is played: this link is what makes the player's reports count,
    // where the tests above go by process time alone.
    ui.fakes().platform.player_links = &links;
    add_item(ui.state(), "Canal 0");
    add_item(ui.state(), "Filme", ContentKind::Movie);
    add_item(ui.state(), "S01E01", ContentKind::Series);
    add_item(ui.state(), "S01E02", ContentKind::Series);
  }
  // Plays `index` and has the player report a running, seekable file.
  void playing(std::size_t index, std::string_view extra = {}) {
    play_item(ui.state(), index);
    // This frame makes the link and sends the loadfile, so the reports below answer a file that
    // was really asked for.
    ui.frame();
    links.say(R"({"event":"file-loaded"})");
    links.say(R"({"event":"playback-restart"})");
    links.say(R"({"event":"property-change","id":4,"name":"seekable","data":true})");
    links.say(R"({"event":"property-change","id":3,"name":"duration","data":6310})");
    // 754.4 s and 6310 s are the times the bar shows as 12:34 and 1:45:10.
    links.say(R"({"event":"property-change","id":2,"name":"time-pos","data":754.4})");
    // Added after the usual reports, so an end of file given here meets a position and a duration
    // that are already known.
    if (!extra.empty()) links.say(extra);
    // One frame takes up the reports, and the second draws the bars from the state they left.
    ui.frames(2);
    // Drops the mute, observe and loadfile messages, so that a test finds only what its own clicks
    // and keys have sent.
    links.script->sent.clear();
  }
  std::vector<std::string> sent() const { return links.script->sent; }
};

const std::string pause_true = R"({"command": ["set_property", "pause", true]})";
const std::string back_10 = R"({"command": ["seek", -10.000, "relative"]})";
// Seconds are written with three decimals, and the tests compare whole lines, so a change of
// format breaks them.
const std::string forward_10 = R"({"command": ["seek", 10.000, "relative"]})";

TEST(PlaybackBar, AFilmGetsPauseAndSeekInBothBars) {
  for (const bool fullscreen : {false, true}) {
    SCOPED_TRACE(fullscreen ? "full screen" : "windowed");
    LinkedPlayer p;
    // Set directly and not through F11, so both rounds take the same path and differ only in which
    // bar is drawn.
    p.ui.state().fullscreen = fullscreen;
    p.playing(1);
    EXPECT_TRUE(p.ui.find("12:34 / 1:45:10"));
    EXPECT_EQ(p.ui.get("##seek_slider").window, fullscreen ? fullscreen_bar_id : status_panel_id);
    p.ui.click("###seek_pause");
    p.ui.click("###seek_back");
    p.ui.click("###seek_forward");
    EXPECT_EQ(p.sent(), (std::vector<std::string>{pause_true, back_10, forward_10}));

    // The slider seeks once, when it is let go, to where it was let go.
    p.links.script->sent.clear();
    const ImRect slider = p.ui.get("##seek_slider").rect;
    // The pointer is let go 50 points past the right end. The value stops at the end of the film,
    // which gives 6310.000.
    p.ui.drag(ImVec2(slider.Min.x + 4, slider.GetCenter().y), ImVec2(slider.Max.x + 50, slider.GetCenter().y));
    p.ui.frames(2);
    // The pointer passes many positions on its way, but a seek for each would make the player jump
    // about. Only the release sends one.
    ASSERT_EQ(p.sent().size(), 1u);
    EXPECT_EQ(p.sent()[0], R"({"command": ["seek", 6310.000, "absolute"]})");
  }
}

TEST(PlaybackBar, Keys) {
  struct Case {
    const char* name;
    bool fullscreen;
    int key;
    bool shift;
    std::vector<std::string> sent;
    std::uint32_t volume;
  };
  // The plain arrows change their meaning with the mode: they seek in a window, and → raises the
  // volume in full screen, from 50 to 55. With Shift they seek in both. The expected volume of 50
  // elsewhere shows that a seek leaves the sound alone.
  const Case cases[] = {
      {"Space pauses", false, keys::space, false, {pause_true}, 50},
      {"← seeks back in a window", false, keys::left, false, {back_10}, 50},
      {"→ seeks forward in a window", false, keys::right, false, {forward_10}, 50},
      {"Shift+→ seeks in a window", false, keys::right, true, {forward_10}, 50},
      {"→ is the volume in full screen", true, keys::right, false, {R"({"command": ["set_property", "volume", 55]})"}, 55},
      {"Shift+← seeks in full screen", true, keys::left, true, {back_10}, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkedPlayer p;
    p.ui.state().fullscreen = c.fullscreen;
    // Set before the player starts, so the volume sent at the start is cleared away in playing and
    // does not appear in the comparison.
    p.ui.state().volume = 50;
    p.playing(1);
    p.ui.press(c.key, {.shift = c.shift});
    p.ui.frame();
    EXPECT_EQ(p.sent(), c.sent);
    EXPECT_EQ(p.ui.state().volume, c.volume);
  }
}

TEST(PlaybackBar, ALiveChannelKeepsItsBarAndShowsBuffering) {
  LinkedPlayer p;
  // The script reports this channel as seekable and with a duration too, so it is the kind of item
  // that keeps pause and seek away, not the absence of these reports.
  p.playing(0);
  EXPECT_FALSE(p.ui.find("###seek_pause"));
  p.ui.press(keys::space);
  p.ui.press(keys::left);
  p.ui.frame();
  // The keys must do nothing either, not just the missing buttons.
  EXPECT_TRUE(p.sent().empty());
  EXPECT_FALSE(p.ui.find("⏳ Carregando… 0%"));

  p.links.say(R"({"event":"property-change","id":8,"name":"paused-for-cache","data":true})");
  // The percentage arrives in a report of its own. The text shows only while paused-for-cache is
  // true, and disappears with the next false although the 37 was never taken back.
  p.links.say(R"({"event":"property-change","id":9,"name":"cache-buffering-state","data":37})");
  p.ui.frames(2);
  EXPECT_EQ(p.ui.get("⏳ Carregando… 37%").window, status_panel_id);
  p.links.say(R"({"event":"property-change","id":8,"name":"paused-for-cache","data":false})");
  p.ui.frames(2);
  EXPECT_FALSE(p.ui.find("⏳ Carregando… 37%"));
}

TEST(PlaybackBar, ContinueOrFromTheStart) {
  for (const bool from_start : {false, true}) {
    SCOPED_TRACE(from_start ? "from the start" : "continue");
    LinkedPlayer p;
    ResumePoints points;
    remember_position(points, "", p.ui.state().items[1].url(), 1234, std::nullopt);
    // Written before play_item, which has to find the position in order to make the offer.
    save_resume_points(points, p.ui.fakes().environment);
    play_item(p.ui.state(), 1);
    p.ui.frame();
    EXPECT_TRUE(p.ui.find("Conectando ao canal: Filme"));
    // 1234 s = 20 * 60 + 34, the 20:34 on the button.
    p.ui.click(from_start ? "⏮ Do início" : "▶ Continuar de 20:34");
    p.ui.frame();
    EXPECT_FALSE(p.ui.find("###resume"));
    const auto& sent = p.links.script->sent;
    ASSERT_GE(sent.size(), 2u);
    EXPECT_NE(sent.back().find("loadfile"), std::string::npos);
    // The same comparison serves both rounds: the message before the loadfile sets the start when
    // continuing, and must be a different one when playing from the start.
    EXPECT_EQ(sent[sent.size() - 2] == R"({"command": ["set_property", "start", "1234.000"]})", !from_start);
  }
}

// The position at the end, then the end of the file.
const std::string at_the_end =
    R"({"event":"property-change","id":2,"name":"time-pos","data":6309.9})" "\n" R"({"event":"end-file","reason":"eof"})";

TEST(PlaybackBar, TheEndOfAnEpisode) {
  LinkedPlayer p;
  // The extra text holds two reports separated by a newline. The position of 6309.9 out of 6310
  // comes first, so the end of file that follows is taken as the real end and not as a drop.
  p.playing(2, at_the_end);
  EXPECT_TRUE(p.ui.find("⏹ Fim de 'S01E01'"));
  EXPECT_FALSE(p.ui.find(failure_heading));
  EXPECT_FALSE(p.ui.state().player_process);
  const auto spawned = p.ui.fakes().processes.spawned.size();
  p.ui.click("⏭ Próximo episódio");
  // The episode in row 2 is followed by the one in row 3, which is of the same category.
  EXPECT_EQ(p.ui.state().playing_item, 3u);
  EXPECT_EQ(p.ui.fakes().processes.spawned.size(), spawned + 1);

  // Played over the state left by the episode, so the old end screen and its button must not carry
  // over to the film.
  p.playing(1, at_the_end);
  EXPECT_TRUE(p.ui.find("⏹ Fim de 'Filme'"));
  EXPECT_FALSE(p.ui.find("⏭ Próximo episódio")) << "a film has no next episode";
  p.ui.click("🔄 Assistir de novo");
  EXPECT_EQ(p.ui.state().playing_item, 1u);
  // Watching again is a new start with a full set of attempts, although the player had already
  // been ended.
  EXPECT_EQ(p.ui.state().attempt, 1u);
  EXPECT_TRUE(p.ui.state().player_process);
  p.ui.frame();
  EXPECT_FALSE(p.ui.find("⏹ Fim de 'Filme'"));
}

}  // namespace
}  // namespace veld
