// The frame through the headless driver: shortcuts, full screen, panel
// layout, floating windows and the repaint policy.
#include "app/frame.h"
#include "ui/fonts.h"
#include "ui_driver.h"

#include <gtest/gtest.h>

#include <functional>

namespace veld {
namespace {

using testing::KeyMods;
using testing::UiDriver;
namespace keys = ui::keys;
using namespace std::chrono_literals;

// Five live channels, all visible.
void fill_catalog(AppState& state) {
  // visible_items holds indices into items, so both are rebuilt together. After this call position
  // and index agree (0 to 4), until a row narrows the visible list.
  state.items.clear();
  for (int i = 0; i < 5; ++i) state.items.push_back(CatalogItem{"Canal " + std::to_string(i), "Geral", "Geral", "http://127.0.0.1/" + std::to_string(i), {}, {}, ContentKind::Live});
  state.visible_items = {0, 1, 2, 3, 4};
}

// Draws a text field and gives it keyboard focus.
std::string focus_text_field(UiDriver& ui) {
  // Static because the captureless lambda below is kept by the driver and runs on later frames,
  // after this function has returned. Clearing it keeps text of an earlier call out of the new
  // field.
  static std::string buffer;
  buffer.clear();
  ui.set_extra_ui([] {
    char text[64];
    // InputText edits a fixed array, so the text is copied in on each frame and copied back when
    // the widget reports a change. At most 63 characters survive the round trip.
    std::snprintf(text, sizeof text, "%s", buffer.c_str());
    if (ImGui::InputText("##focus_field", text, sizeof text)) buffer = text;
  });
  ui.frame();
  ui.click("##focus_field");
  // ImGui publishes WantTextInput at the start of a frame, from what the widgets asked for in the
  // frame before. Without this extra frame the check below could still see the old value.
  ui.frame();
  EXPECT_TRUE(ImGui::GetIO().WantTextInput);
  return buffer;
}

// One key press with its starting state and its expected result. An empty setup means the plain
// five-channel catalog. With text_focused set, the key arrives while a text field holds the
// keyboard.
struct Row {
  const char* name;
  int key;
  KeyMods mods;
  bool text_focused;
  std::function<void(AppState&)> setup;
  std::function<void(const AppState&, const testing::FakeShell&)> check;
};

// Each row gets its own driver, so nothing a key changes is carried to the next row. The order is
// catalog, setup, frames, key press, check, and the check still runs while that row's driver is
// alive.
void run_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    UiDriver ui;
    AppState& state = ui.state();
    fill_catalog(state);
    // Runs after fill_catalog, so a row can narrow visible_items or refer to an item by index.
    // Rows written with {} hold an empty std::function, and calling that would throw.
    if (row.setup) row.setup(state);
    if (row.text_focused) focus_text_field(ui);
    else ui.frames(2);  // the panels exist before the key, as they do for a user
    ui.press(row.key, row.mods);
    row.check(state, ui.shell());
  }
}

// The initialisers are positional: Ctrl comes first and Shift second.
const KeyMods none{};
const KeyMods ctrl{true, false, false, false};
const KeyMods shift{false, true, false, false};

// The channel browser takes a focus request in the frame it is made: the
// search field of the side panel is then the active text field.
bool search_focus_requested(const AppState& s) {
  // Reads the current ImGui context, so it must be called while the driver of the row still
  // exists.
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  // Accepts a request that is still pending as well as one already taken up. The test for a
  // non-zero ActiveId matters because with nothing active both ids could be 0 and compare equal.
  // The window name rules out a text field that is active in some other window.
  return s.focus_search_requested || (g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId &&
                                      g.ActiveIdWindow != nullptr && std::string_view(g.ActiveIdWindow->Name) == "##side_panel");
}

// Sets the flag directly and does not go through the shell. A row can therefore expect
// fullscreen_commands to hold exactly what its key press caused, such as the single false when F11
// leaves full screen.
void fullscreen(AppState& s) { s.fullscreen = true; }
void fullscreen_with_list(AppState& s) { s.fullscreen = true, s.fullscreen_list_visible = true; }
// What a play of item i leaves, without a launch.
void playing(AppState& s, std::size_t i) {
  // Only these two fields change. The highlight and the attempt count stay as they were, so the
  // checks in plays() see the work of the key press. An index outside the catalog throws from
  // at().
  s.now_playing = s.items.at(i);
  s.playing_item = i;
}

// F11, Tab and Ctrl+F act even while a text field has the keyboard, whereas M and Slash are
// printable and must then be left to the field. The modifier rows pin that a letter with an extra
// modifier is a different shortcut.
TEST(Shortcuts, FullScreenAndListRows) {
  run_rows({
      {"F11 enters full screen", keys::f11, none, false, {},
       [](const AppState& s, const auto& shell) {
         EXPECT_TRUE(s.fullscreen);
         EXPECT_FALSE(s.fullscreen_list_visible);
         // Comparing the whole vector also catches a second command sent by the same press.
         EXPECT_EQ(shell.fullscreen_commands, std::vector<bool>{true});
       }},
      {"F11 acts in a text field", keys::f11, none, true, {},
       [](const AppState& s, const auto&) { EXPECT_TRUE(s.fullscreen); }},
      {"F11 leaves full screen and hides the list", keys::f11, none, false, fullscreen_with_list,
       [](const AppState& s, const auto& shell) {
         EXPECT_FALSE(s.fullscreen);
         EXPECT_FALSE(s.fullscreen_list_visible);
         EXPECT_EQ(shell.fullscreen_commands, std::vector<bool>{false});
       }},
      {"Tab shows the list in full screen", keys::tab, none, false, fullscreen,
       [](const AppState& s, const auto&) { EXPECT_TRUE(s.fullscreen_list_visible); }},
      {"Tab hides a shown list", keys::tab, none, false, fullscreen_with_list,
       [](const AppState& s, const auto&) { EXPECT_FALSE(s.fullscreen_list_visible); }},
      {"Tab does nothing windowed", keys::tab, none, false, {},
       [](const AppState& s, const auto&) { EXPECT_FALSE(s.fullscreen_list_visible); }},
      {"Tab acts in a text field", keys::tab, none, true, fullscreen,
       [](const AppState& s, const auto&) { EXPECT_TRUE(s.fullscreen_list_visible); }},
      {"M toggles the list", keys::m, none, false, fullscreen,
       [](const AppState& s, const auto&) { EXPECT_TRUE(s.fullscreen_list_visible); }},
      {"Shift+M is not M", keys::m, shift, false, fullscreen,
       [](const AppState& s, const auto&) { EXPECT_FALSE(s.fullscreen_list_visible); }},
      {"M typed into a text field stays there", keys::m, none, true, fullscreen,
       [](const AppState& s, const auto&) { EXPECT_FALSE(s.fullscreen_list_visible); }},
      {"Ctrl+F focuses the search", keys::f, ctrl, false, {},
       [](const AppState& s, const auto&) {
         EXPECT_TRUE(search_focus_requested(s));
         // Windowed, the side panel is already on screen, so the full screen list flag must not
         // change. The full screen row further down expects the opposite.
         EXPECT_FALSE(s.fullscreen_list_visible);
       }},
      {"F alone is nothing", keys::f, none, false, {},
       [](const AppState& s, const auto&) { EXPECT_FALSE(search_focus_requested(s)); }},
      {"Ctrl+F in full screen shows the list", keys::f, ctrl, false, fullscreen,
       [](const AppState& s, const auto&) {
         EXPECT_TRUE(search_focus_requested(s));
         EXPECT_TRUE(s.fullscreen_list_visible);
       }},
      {"Ctrl+F acts in a text field", keys::f, ctrl, true, {},
       [](const AppState& s, const auto&) { EXPECT_TRUE(search_focus_requested(s)); }},
      {"Slash focuses the search", keys::slash, none, false, fullscreen,
       [](const AppState& s, const auto&) {
         EXPECT_TRUE(search_focus_requested(s));
         EXPECT_TRUE(s.fullscreen_list_visible);
       }},
      {"Ctrl+Slash is not Slash", keys::slash, ctrl, false, {},
       [](const AppState& s, const auto&) { EXPECT_FALSE(search_focus_requested(s)); }},
      {"Slash typed into a text field stays there", keys::slash, none, true, fullscreen,
       [](const AppState& s, const auto&) {
         EXPECT_FALSE(s.focus_search_requested);
         EXPECT_FALSE(s.fullscreen_list_visible);
       }},
  });
}

// Escape undoes one layer per press: first the search text, then the shown list, then full screen.
// Each row starts one layer further down than the row before it, ending with nothing left to undo.
TEST(Shortcuts, EscapeRows) {
  run_rows({
      {"Escape clears the search first", keys::escape, none, false,
       [](AppState& s) {
         // All three layers are present at once, so this row proves the order and not just that
         // the search can be cleared.
         fullscreen_with_list(s);
         s.search_text = "canal 3";
         // Written by hand as the result of the search, since no filter has run yet. The check can
         // then tell a list that was rebuilt from one that was left at {3}.
         s.visible_items = {3};
       },
       [](const AppState& s, const auto& shell) {
         EXPECT_EQ(s.search_text, "");
         EXPECT_EQ(s.visible_items, (std::vector<std::size_t>{0, 1, 2, 3, 4})) << "the filter ran again";
         EXPECT_TRUE(s.fullscreen);
         EXPECT_TRUE(s.fullscreen_list_visible);
         EXPECT_TRUE(shell.fullscreen_commands.empty());
       }},
      {"Escape hides the list", keys::escape, none, false, fullscreen_with_list,
       [](const AppState& s, const auto&) {
         EXPECT_TRUE(s.fullscreen);
         EXPECT_FALSE(s.fullscreen_list_visible);
       }},
      {"Escape leaves full screen", keys::escape, none, false, fullscreen,
       [](const AppState& s, const auto& shell) {
         EXPECT_FALSE(s.fullscreen);
         EXPECT_EQ(shell.fullscreen_commands, std::vector<bool>{false});
       }},
      {"Escape windowed with no search does nothing", keys::escape, none, false, {},
       [](const AppState& s, const auto& shell) {
         EXPECT_FALSE(s.fullscreen);
         EXPECT_TRUE(shell.fullscreen_commands.empty());
       }},
      {"Escape acts in a text field", keys::escape, none, true, fullscreen,
       [](const AppState& s, const auto&) { EXPECT_FALSE(s.fullscreen); }},
  });
}

TEST(Shortcuts, ChannelRows) {
  // Builds a check for the item that should be playing. With nullopt the highlight is not
  // examined, because some rows set one and expect no play. An attempt count of 1 shows that the
  // press started exactly one play.
  const auto plays = [](std::optional<std::size_t> expected) {
    // Captures by value because the returned check runs long after the parameter of plays() is
    // gone.
    return [expected](const AppState& s, const auto&) {
      EXPECT_EQ(s.playing_item, expected);
      if (expected) {
        EXPECT_EQ(s.highlighted_item, expected);
        EXPECT_EQ(s.attempt, 1u);
      }
    };
  };
  // Separate from plays() because playing() sets neither the highlight nor the attempt count, so
  // plays(1) would fail for an item that was merely left playing.
  const auto keeps_playing = [](std::size_t expected) {
    return [expected](const AppState& s, const auto&) { EXPECT_EQ(s.playing_item, expected); };
  };
  // Next and previous walk visible_items and wrap around: from 4 the next of five is 0, and from 0
  // the previous is 4. With no current position in the list, both directions start at the first
  // visible item.
  run_rows({
      {"N plays the next", keys::n, none, false, [](AppState& s) { playing(s, 1); }, plays(2)},
      {"N wraps to the first", keys::n, none, false, [](AppState& s) { playing(s, 4); }, plays(0)},
      {"P wraps to the last", keys::p, none, false, [](AppState& s) { playing(s, 0); }, plays(4)},
      {"N with nothing playing plays the first", keys::n, none, false, {}, plays(0)},
      {"P with the playing item filtered out plays the first", keys::p, none, false,
       [](AppState& s) {
         playing(s, 1);
         // Item 1 is no longer visible, so P has no position to step back from. The result is item
         // 2, the first entry of the visible list, and not catalog index 0.
         s.visible_items = {2, 3};
       },
       plays(2)},
      {"N with an empty list does nothing", keys::n, none, false, [](AppState& s) { s.visible_items.clear(); },
       plays(std::nullopt)},
      {"Ctrl+N is not N", keys::n, ctrl, false, {}, plays(std::nullopt)},
      {"N typed into a text field stays there", keys::n, none, true, [](AppState& s) { playing(s, 1); },
       keeps_playing(1)},
      {"P typed into a text field stays there", keys::p, none, true, [](AppState& s) { playing(s, 1); },
       keeps_playing(1)},
      {"Page Down plays the next, also in a text field", keys::page_down, none, true,
       [](AppState& s) { playing(s, 1); }, plays(2)},
      {"Page Up plays the previous, with modifiers too", keys::page_up, shift, false,
       [](AppState& s) { playing(s, 1); }, plays(0)},
      {"Enter plays the highlighted item", keys::enter, none, false, [](AppState& s) { s.highlighted_item = 3; },
       plays(3)},
      {"Enter in a text field other than the search box plays nothing", keys::enter, none, true,
       [](AppState& s) { s.highlighted_item = 2; }, plays(std::nullopt)},
      {"Enter without a highlight does nothing", keys::enter, none, false, {}, plays(std::nullopt)},
      {"Arrow Down in full screen plays the next", keys::down, none, false,
       [](AppState& s) {
         // With the list hidden, the vertical arrows change the channel. With the list shown they
         // move the highlight instead, as a row in HighlightRows covers.
         fullscreen(s);
         playing(s, 3);
       },
       plays(4)},
      {"Arrow Up in full screen plays the previous", keys::up, none, false,
       [](AppState& s) {
         fullscreen(s);
         playing(s, 3);
       },
       plays(2)},
  });
}

// Enter plays from the search box (its first hit), never from a field of a
// floating window over the list.
TEST(Shortcuts, EnterPlaysOnlyFromTheListOrTheSearchBox) {
  {
    SCOPED_TRACE("the search box");
    UiDriver ui;
    AppState& state = ui.state();
    fill_catalog(state);
    // Both blocks highlight item 1, so Enter has something it could play in each. What differs is
    // the field that holds the keyboard.
    state.highlighted_item = 1;
    ui.frames(2);
    ui.click("##search");
    ui.frame();
    // Stops here if the click did not focus the field. Otherwise Enter would play the highlight by
    // the ordinary route and the test would pass without covering the search box.
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    ui.press(keys::enter);
    EXPECT_EQ(state.playing_item, std::optional<std::size_t>(1));
  }
  {
    SCOPED_TRACE("an address typed in the add dialog");
    UiDriver ui;
    AppState& state = ui.state();
    fill_catalog(state);
    state.highlighted_item = 1;
    // Opened before the first frames, so the dialog and its address field have been drawn by the
    // time the click looks for them.
    state.add_form.add_window_open = true;
    state.add_form.add_m3u_source = 1;  // the web address form
    ui.frames(2);
    ui.click("##add_web_url");
    ui.type("http://127.0.0.1/lista.m3u");
    ui.press(keys::enter);
    ui.frames(2);
    EXPECT_FALSE(state.playing_item.has_value());
    // The stored address shows that the typing reached the dialog's field, so the field really was
    // in use when Enter was pressed.
    EXPECT_EQ(state.add_form.add_web_url, "http://127.0.0.1/lista.m3u");
  }
}

TEST(Shortcuts, HighlightRows) {
  // Also requires that nothing plays: moving the highlight must not start a channel.
  const auto highlight = [](std::optional<std::size_t> expected) {
    return [expected](const AppState& s, const auto&) {
      EXPECT_EQ(s.highlighted_item, expected);
      EXPECT_FALSE(s.playing_item);
    };
  };
  // The highlight stops at the ends, unlike the wrapping channel keys: Down at 4 stays at 4, where
  // N would go to 0. With no highlight, both arrows take the first visible item.
  run_rows({
      {"Down moves the highlight", keys::down, none, false, [](AppState& s) { s.highlighted_item = 1; }, highlight(2)},
      {"Down stays at the last", keys::down, none, false, [](AppState& s) { s.highlighted_item = 4; }, highlight(4)},
      {"Down from nothing takes the first", keys::down, none, false, {}, highlight(0)},
      {"Up stays at the first", keys::up, none, false, [](AppState& s) { s.highlighted_item = 0; }, highlight(0)},
      {"Up from nothing takes the first", keys::up, none, false, {}, highlight(0)},
      {"Up with the highlight filtered out does nothing", keys::up, none, false,
       [](AppState& s) {
         // A highlight that exists but is filtered out is kept at 1. This differs from having no
         // highlight at all, where Up would pick the first visible item.
         s.highlighted_item = 1;
         s.visible_items = {2, 3};
       },
       highlight(1)},
      {"Down in an empty list does nothing", keys::down, none, false, [](AppState& s) { s.visible_items.clear(); },
       highlight(std::nullopt)},
      {"Down in full screen with the list shown moves the highlight", keys::down, none, false,
       [](AppState& s) {
         fullscreen_with_list(s);
         s.highlighted_item = 2;
       },
       highlight(3)},
      {"Down acts in a text field", keys::down, none, true, [](AppState& s) { s.highlighted_item = 0; },
       highlight(1)},
  });
}

TEST(Shortcuts, VolumeRows) {
  // Muted must be false in all rows. For the rows that start muted, this proves that changing the
  // volume also unmutes.
  const auto volume = [](std::uint32_t expected, bool sent) {
    return [expected, sent](const AppState& s, const auto&) {
      EXPECT_EQ(s.volume, expected);
      EXPECT_FALSE(s.muted);
      (void)sent;
    };
  };
  // Builds a setup that starts from the given volume, unmuted unless told otherwise.
  const auto at = [](std::uint32_t v, bool muted = false) {
    return [v, muted](AppState& s) {
      s.volume = v;
      s.muted = muted;
    };
  };
  // One press moves the volume by 5 and the result is held to 0 to 100: 98 + 5 gives 100, not 103.
  // The floor matters because the volume is unsigned, so a plain 3 - 5 would wrap to a huge
  // number.
  run_rows({
      {"Plus (keypad) raises and clamps at 100", keys::kp_add, none, false, at(98, true), volume(100, true)},
      {"Equals raises by 5", keys::equal, none, false, at(50), volume(55, true)},
      {"Shift+Equals (the + key) raises", keys::equal, shift, false, at(50), volume(55, true)},
      {"Minus floors at 0", keys::minus, none, false, at(3, true), volume(0, true)},
      {"Minus lowers by 5", keys::minus, none, false, at(50), volume(45, true)},
      {"Minus typed into a text field stays there", keys::minus, none, true, at(50), volume(50, false)},
      {"Equals typed into a text field stays there", keys::equal, none, true, at(50), volume(50, false)},
      {"Right in full screen raises", keys::right, none, false,
       [](AppState& s) {
         // The sideways arrows change the volume only in full screen with the list hidden. The
         // last two rows cover windowed mode and the shown list, where the volume stays at 40.
         fullscreen(s);
         s.volume = 40;
       },
       volume(45, true)},
      {"Left in full screen lowers", keys::left, none, false,
       [](AppState& s) {
         fullscreen(s);
         s.volume = 40;
       },
       volume(35, true)},
      {"Right windowed does nothing", keys::right, none, false, at(40), volume(40, false)},
      {"Left with the list shown does nothing", keys::left, none, false,
       [](AppState& s) {
         fullscreen_with_list(s);
         s.volume = 40;
       },
       volume(40, false)},
  });
}

// Starts muted at 20, so a single press has to produce two messages in a fixed order: first the
// unmute, then the new volume 20 + 5 = 25.
TEST(Shortcuts, VolumeKeysTellThePlayerAndUnmute) {
  UiDriver ui;
  AppState& state = ui.state();
  state.volume = 20;
  state.muted = true;
  ui.press(keys::equal);
  const auto& sent = ui.fakes().pipe_writer.sent;
  // Guards the indexing below, and also fails if more than these two messages are written.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].second, R"({"command": ["set_property", "mute", false]})");
  EXPECT_EQ(sent[1].second, R"({"command": ["set_property", "volume", 25]})");
  // Compares the last path component only, which leaves the directory of the pipe open.
  EXPECT_EQ(sent[1].first.filename(), "veld_mpv_pipe");
}

TEST(Shortcuts, PrintableKeysTypedIntoAFieldReachTheField) {
  UiDriver ui;
  AppState& state = ui.state();
  fill_catalog(state);
  state.playing_item = 1;
  focus_text_field(ui);
  // The characters arrive with their key presses, as from a real keyboard.
  ImGuiIO& io = ImGui::GetIO();
  // The first element spells out std::pair, which fixes the element type for the plain braces
  // after it.
  for (const auto& [key, ch] : {std::pair{keys::n, 'n'}, {keys::slash, '/'}, {keys::p, 'p'}, {keys::minus, '-'}}) {
    // The key state and the character are queued for the same frame, so the shortcut handling and
    // the text field both get their chance at the key. The release gets a frame of its own, so the
    // next key starts from a clean keyboard state.
    io.KeysDown[key] = true;
    io.AddInputCharacter(static_cast<unsigned>(ch));
    ui.frame();
    io.KeysDown[key] = false;
    ui.frame();
  }
  EXPECT_EQ(state.playing_item, std::optional<std::size_t>(1));
  EXPECT_FALSE(state.focus_search_requested);
  // Nothing here sets the volume, so 100 is its starting value. A minus that got through as a
  // shortcut would leave 95.
  EXPECT_EQ(state.volume, 100u);
  ui.set_extra_ui({});
}

TEST(FullScreen, StateMachine) {
  // The flags are the state expected after the key, not before it.
  struct Step {
    int key;
    KeyMods mods;
    bool fullscreen, list_visible;
  };
  // windowed → full screen (list hidden) → list shown → hidden → shown → Escape
  // hides → Escape leaves → F11 → Slash shows → F11 leaves and clears the list.
  const Step steps[] = {
      {keys::f11, none, true, false},    {keys::tab, none, true, true},    {keys::m, none, true, false},
      {keys::f, ctrl, true, true},       {keys::escape, none, true, false}, {keys::escape, none, false, false},
      {keys::f11, none, true, false},    {keys::slash, none, true, true},  {keys::f11, none, false, false},
  };
  // One driver serves all steps, unlike in run_rows, so each step starts from the state the
  // previous one left. A failure early in the table can therefore make later steps fail too.
  UiDriver ui;
  AppState& state = ui.state();
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    ui.press(steps[i].key, steps[i].mods);
    EXPECT_EQ(state.fullscreen, steps[i].fullscreen);
    EXPECT_EQ(state.fullscreen_list_visible, steps[i].list_visible);
  }
  // Four of the nine steps change the window: F11 in, Escape out, F11 in, F11 out. Showing or
  // hiding the list sends the shell nothing.
  EXPECT_EQ(ui.shell().fullscreen_commands, (std::vector<bool>{true, false, true, false}));
}

// --- layout ---

ImRect rect_of(UiDriver& ui, const char* name) {
  ImGuiWindow* w = ui.window(name);
  // Records the failure but lets the test go on. The empty rectangle returned below keeps a
  // missing window from being dereferenced.
  EXPECT_NE(w, nullptr) << name;
  return w ? w->Rect() : ImRect();
}

bool drawn(UiDriver& ui, const char* name) {
  // ImGui keeps a window object after the window is no longer submitted, so finding it by name is
  // not enough. Active tells whether it was part of the current frame.
  ImGuiWindow* w = ui.window(name);
  return w && w->Active;
}

// The driver's screen is 1120 by 680. The bars take the full width at top and bottom, and the side
// and central panels share the band between them. Edges are compared exactly, so a gap or an
// overlap of one pixel fails.
TEST(Layout, WindowedPanelsShareTheScreenInOrder) {
  UiDriver ui;
  ui.frames(3);
  const ImRect top = rect_of(ui, top_panel_id), bottom = rect_of(ui, status_panel_id);
  const ImRect side = rect_of(ui, side_panel_id), central = rect_of(ui, central_panel_id);

  EXPECT_EQ(top.Min.y, 0.0f);
  EXPECT_EQ(top.GetWidth(), 1120.0f);
  EXPECT_GE(top.GetHeight(), 20.0f);
  EXPECT_EQ(bottom.Max.y, 680.0f);
  EXPECT_EQ(bottom.GetWidth(), 1120.0f);
  EXPECT_GE(bottom.GetHeight(), 20.0f);
  EXPECT_EQ(side.Min.x, 0.0f);
  EXPECT_EQ(side.GetWidth(), 390.0f);
  EXPECT_EQ(side.Min.y, top.Max.y);
  EXPECT_EQ(side.Max.y, bottom.Min.y);
  EXPECT_EQ(central.Min.x, side.Max.x);
  EXPECT_EQ(central.Max.x, 1120.0f);
  EXPECT_EQ(central.Min.y, top.Max.y);
  EXPECT_EQ(central.Max.y, bottom.Min.y);
  EXPECT_FALSE(drawn(ui, fullscreen_bar_id));
}

TEST(Layout, StatusLineShowsTheStatusMessage) {
  UiDriver ui;
  ui.frames(2);
  ImGuiWindow* status = ui.window(status_panel_id);
  ASSERT_NE(status, nullptr);
  // Plain text has no id; its bar fits one line of the status text size plus the margins.
  EXPECT_NEAR(status->Rect().GetHeight(), ui::font_for_size(12.0f)->FontSize + 12.0f, 1.0f);
  EXPECT_EQ(ui.state().status_message, "Nenhuma lista selecionada.");
}

TEST(Layout, FullScreenWithTheListHiddenGivesTheCentreTheWholeWidth) {
  UiDriver ui;
  ui.press(keys::f11);
  ui.frames(2);
  EXPECT_FALSE(drawn(ui, top_panel_id));
  EXPECT_FALSE(drawn(ui, status_panel_id));
  EXPECT_FALSE(drawn(ui, side_panel_id));
  EXPECT_TRUE(drawn(ui, fullscreen_bar_id));
  const ImRect central = rect_of(ui, central_panel_id), bar = rect_of(ui, fullscreen_bar_id);
  EXPECT_EQ(central.Min.x, 0.0f);
  EXPECT_EQ(central.Min.y, 0.0f);
  EXPECT_EQ(central.GetWidth(), 1120.0f);
  // The centre reaches down to the full screen bar, not to the bottom of the screen, so the bar
  // covers none of it.
  EXPECT_EQ(central.Max.y, bar.Min.y);

  ui.press(keys::tab);
  ui.frame();
  EXPECT_TRUE(drawn(ui, side_panel_id));
  // The list takes its 390 pixels from the centre and is not laid over it.
  EXPECT_EQ(rect_of(ui, central_panel_id).Min.x, 390.0f);
}

TEST(Layout, SidePanelResizesWithinItsRange) {
  UiDriver ui;
  ui.frames(2);
  const ImRect side = rect_of(ui, side_panel_id);
  // Grabs the panel 2 pixels inside its right edge. That offset is kept during the drag, so
  // dropping the pointer at 450 puts the edge near 452.
  const ImVec2 edge(side.Max.x - 2.0f, side.GetCenter().y);

  ui.drag(edge, ImVec2(450.0f, edge.y));
  ui.frame();
  EXPECT_NEAR(rect_of(ui, side_panel_id).GetWidth(), 452.0f, 1.0f);

  // The edge has moved, so the grab point is worked out again from the current rectangle. A drop
  // at 900 would ask for about 902 and is held to the maximum of 540.
  ui.drag(ImVec2(rect_of(ui, side_panel_id).Max.x - 2.0f, edge.y), ImVec2(900.0f, edge.y));
  ui.frame();
  EXPECT_EQ(rect_of(ui, side_panel_id).GetWidth(), 540.0f);

  // The same at the lower end: a drop at 40 asks for about 42 and is held to the minimum of 300.
  // The centre must then start at 300 as well.
  ui.drag(ImVec2(rect_of(ui, side_panel_id).Max.x - 2.0f, edge.y), ImVec2(40.0f, edge.y));
  ui.frame();
  EXPECT_EQ(rect_of(ui, side_panel_id).GetWidth(), 300.0f);
  EXPECT_EQ(rect_of(ui, central_panel_id).Min.x, 300.0f);
}

TEST(Layout, AddWindowIsCentredOverThePaintedBackdropAndEscapeClosesIt) {
  UiDriver ui;
  AppState& state = ui.state();
  state.add_form.add_window_open = true;
  state.add_form.playlist_job_busy = true;
  // The sender stays in scope and sends nothing, so the job remains unfinished for the whole test.
  auto [sender, receiver] = make_one_shot<PlaylistJobResult>();
  state.playlist_job = std::move(receiver);
  ui.frames(2);

  ASSERT_TRUE(drawn(ui, backdrop_layer_id));
  ImGuiWindow* backdrop = ui.window(backdrop_layer_id);
  EXPECT_TRUE(backdrop->Flags & ImGuiWindowFlags_NoInputs) << "the backdrop never takes the pointer";
  const ImRect add = rect_of(ui, add_window_title);
  EXPECT_EQ(add.GetWidth(), 480.0f);
  EXPECT_EQ(add.GetHeight(), 320.0f);
  // Half of the 1120 by 680 screen is 560 by 340.
  EXPECT_EQ(add.GetCenter().x, 560.0f);
  EXPECT_EQ(add.GetCenter().y, 340.0f);
  // Drawn above the backdrop.
  ImGuiContext& g = *GImGui;
  // ImGui keeps g.Windows ordered from back to front, so a higher index is drawn on top. Starting
  // at -1 makes the comparison fail if the add window is not found.
  int backdrop_order = -1, add_order = -1;
  for (int i = 0; i < g.Windows.Size; ++i) {
    if (g.Windows[i] == backdrop) backdrop_order = i;
    if (g.Windows[i] == ui.window(add_window_title)) add_order = i;
  }
  EXPECT_GT(add_order, backdrop_order);

  ui.press(keys::escape);
  EXPECT_FALSE(state.add_form.add_window_open);
  // Escape clears the busy flag together with the window, while the receiver of the job stays in
  // place.
  EXPECT_FALSE(state.add_form.playlist_job_busy);
  EXPECT_TRUE(state.playlist_job) << "the running job is not cancelled";
  // The key press only changes the state. A further frame has to run without the windows before
  // they count as not drawn.
  ui.frame();
  EXPECT_FALSE(drawn(ui, add_window_title));
  EXPECT_FALSE(drawn(ui, backdrop_layer_id));
}

TEST(Layout, TheBackdropLiesUnderBothFloatingWindows) {
  UiDriver ui;
  AppState& state = ui.state();
  // The guide is opened and drawn before the backdrop first appears. A new ImGui window normally
  // goes to the front, so this order would expose a backdrop that ends up covering the guide.
  state.guide_window_open = true;
  ui.frames(2);
  state.add_form.add_window_open = true;
  ui.frames(3);
  const auto order = [](ImGuiWindow* window) {
    const ImGuiContext& g = *GImGui;
    for (int i = 0; i < g.Windows.Size; ++i)
      if (g.Windows[i] == window) return i;
    return -1;
  };
  const int backdrop = order(ui.window(backdrop_layer_id));
  // Needed because a missing backdrop yields -1, and the two comparisons below would then pass
  // without proving anything.
  ASSERT_GE(backdrop, 0);
  EXPECT_GT(order(ui.window(guide_window_title)), backdrop);
  EXPECT_GT(order(ui.window(add_window_title)), backdrop);
}

TEST(Layout, GuideWindowIsCentredAtItsDefaultSize) {
  UiDriver ui;
  ui.state().guide_window_open = true;
  ui.frames(2);
  const ImRect guide = rect_of(ui, guide_window_title);
  EXPECT_EQ(guide.GetWidth(), 720.0f);
  EXPECT_EQ(guide.GetHeight(), 520.0f);
  EXPECT_EQ(guide.GetCenter().x, 560.0f);
  EXPECT_EQ(guide.GetCenter().y, 340.0f);
  // The size above is only where the guide starts; the user must still be able to resize it.
  EXPECT_FALSE(ui.window(guide_window_title)->Flags & ImGuiWindowFlags_NoResize);
}

TEST(Frame, CreatesThePlayerWindowOnceTheMainWindowExists) {
  UiDriver ui;
  // No parent handle means that the main window does not exist yet, so the frame has to put off
  // creating the player window and try again later.
  ui.shell().parent.reset();
  ui.frame();
  EXPECT_FALSE(ui.state().player_window);
  ui.shell().parent = 99;
  // Several frames are run on purpose: the single entry in parents shows that the window is
  // created once and not again on each frame.
  ui.frames(3);
  ASSERT_TRUE(ui.state().player_window);
  EXPECT_EQ(ui.fakes().child_windows.parents, std::vector<platform::NativeWindowHandle>{99});
  EXPECT_TRUE(ui.fakes().child_windows.visible.empty()) << "created hidden";
}

TEST(Frame, RepaintPolicy) {
  enum Wake { Never, Animation, Watch };  // a frame within 1/30 s, within half a second
  struct Case {
    const char* name;
    std::function<void(AppState&, testing::FakeClock&)> setup;
    Wake wake;
  } cases[] = {
      {"idle", {}, Never},
      {"fresh attempt", [](AppState& s, auto& clock) {
         s.player_process = PlayerSession{{1}};
         s.attempt_started_at = clock.now - 1s;
       }, Animation},
      {"attempt at exactly 2.5 s", [](AppState& s, auto& clock) {
         s.player_process = PlayerSession{{1}};
         s.attempt_started_at = clock.now - 2500ms;
       }, Animation},
      {"settled player", [](AppState& s, auto& clock) {
         s.player_process = PlayerSession{{1}};
         s.attempt_started_at = clock.now - 2600ms;
       }, Watch},
      {"attempt time without a player", [](AppState& s, auto& clock) { s.attempt_started_at = clock.now; }, Never},
      {"playlist job", [](AppState& s, auto&) { s.add_form.playlist_job_busy = true; }, Animation},
      {"guide job", [](AppState& s, auto&) { s.guide_job_busy = true; }, Animation},
  };
  // A fresh driver for each case keeps the shell's recorded repaint requests from leaking into the
  // next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiDriver ui;
    if (c.setup) c.setup(ui.state(), ui.fakes().clock);
    ui.frame();
    // Never as fast as the loop can go: animation is capped.
    EXPECT_EQ(ui.shell().repaint_requests, 0);
    // An empty repaint_after means that the frame asked for no timed wake-up at all.
    EXPECT_EQ(ui.shell().repaint_after.has_value(), c.wake != Never);
    if (c.wake == Animation) {
      // The band surrounds one thirtieth of a second, about 0.0333 s. The watch case below has to
      // be slower than this band but no slower than half a second.
      EXPECT_GE(ui.shell().repaint_after->count(), 0.025f);
      EXPECT_LE(ui.shell().repaint_after->count(), 0.034f);
    }
    if (c.wake == Watch) {
      EXPECT_GT(ui.shell().repaint_after->count(), 0.034f);
      EXPECT_LE(ui.shell().repaint_after->count(), 0.5f);
    }
  }
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

// The driver itself: labels with changing text are found by their stable id,
// and a double click reaches the toolkit as one.
TEST(UiDriverSelf, FindsByStableIdAndDoubleClicks) {
  UiDriver ui;
  // Static so that the captureless lambda can reach the counters. The assignment on the next line
  // resets them if the test is repeated in the same process.
  static int double_clicks = 0, clicks = 0;
  double_clicks = clicks = 0;
  ui.set_extra_ui([] {
    if (ImGui::Selectable("Canal 7 (3)###row_7")) ++clicks;
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0)) ++double_clicks;
  });
  ui.frame();
  ASSERT_NE(ui.find("###row_7"), nullptr);
  // In ImGui the part from ### on alone decides the id, so the visible text can change while both
  // lookups still find the same item.
  EXPECT_EQ(ui.find("Canal 7 (3)"), ui.find("###row_7"));
  ui.double_click("###row_7");
  EXPECT_EQ(double_clicks, 1);
  // A double click consists of two clicks, so the Selectable fires twice while the toolkit reports
  // one double click.
  EXPECT_EQ(clicks, 2);
  ui.set_extra_ui({});
}

}  // namespace
}  // namespace veld
