#include "app/frame.h"

#include "app/actions.h"
#include "app/app_state.h"
#include "app/frame_requests.h"
#include "app/poll_jobs.h"
#include "app/shortcuts.h"
#include "catalog/browser.h"
#include "guide/guide_views.h"
#include "guide/lookup.h"
#include "library/library_views.h"
#include "library/playlist_actions.h"
#include "playback/launch.h"
#include "playback/player_views.h"
#include "playback/supervision.h"
#include "platform/utf8_path.h"
#include "text/codepoints.h"
#include "ui/fonts.h"
#include "ui/keys.h"
#include "ui/palette.h"
#include "ui/panels.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>

namespace veld {
namespace {

struct KeyBinding {
  int code;
  Key key;
  bool repeats;  // held keys act again at the toolkit's repeat rate
};

constexpr KeyBinding key_bindings[] = {
    {ui::keys::f11, Key::F11, false},          {ui::keys::tab, Key::Tab, false},
    {ui::keys::m, Key::M, false},              {ui::keys::f, Key::F, false},
    {ui::keys::slash, Key::Slash, false},      {ui::keys::kp_divide, Key::Slash, false},
    {ui::keys::escape, Key::Escape, false},    {ui::keys::n, Key::N, false},
    {ui::keys::p, Key::P, false},              {ui::keys::page_down, Key::PageDown, false},
    {ui::keys::page_up, Key::PageUp, false},   {ui::keys::kp_add, Key::Plus, true},
    {ui::keys::equal, Key::Equals, true},      {ui::keys::kp_equal, Key::Equals, true},
    {ui::keys::minus, Key::Minus, true},       {ui::keys::kp_subtract, Key::Minus, true},
    {ui::keys::down, Key::ArrowDown, true},    {ui::keys::up, Key::ArrowUp, true},
    {ui::keys::right, Key::ArrowRight, true},  {ui::keys::left, Key::ArrowLeft, true},
    {ui::keys::enter, Key::Enter, false},      {ui::keys::kp_enter, Key::Enter, false},
    {ui::keys::space, Key::Space, false},
};

std::vector<KeyPress> keys_pressed_this_frame() {
  const ImGuiIO& io = ImGui::GetIO();
  const Modifiers mods{io.KeyCtrl, io.KeyShift, io.KeyAlt, io.KeySuper};
  std::vector<KeyPress> pressed;
  for (const KeyBinding& binding : key_bindings)
    if (ImGui::IsKeyPressed(binding.code, binding.repeats)) pressed.push_back({binding.key, mods});
  return pressed;
}

bool contains(const std::vector<KeyPress>& pressed, Key key) {
  for (const KeyPress& press : pressed)
    if (press.key == key) return true;
  return false;
}

// Frames keep coming on their own only while something changes without input:
// a fresh player attempt (its status switches after two seconds, or when the
// player reports playback) or a job
// (its spinner turns), at a rate that animates smoothly and costs little.
constexpr float attempt_repaint_window_s = 2.5f;
constexpr std::chrono::milliseconds animation_interval{33};
// While a player runs, a frame at least this often notices that it ended.
constexpr std::chrono::milliseconds player_watch_interval{500};
// While the file dialog is open, a frame at least this often takes its
// answer: a short wait rather than frames at once, since the dialog may stay
// open for minutes.
constexpr std::chrono::milliseconds file_dialog_watch_interval{100};

void request_next_frame(AppState& state, Shell& shell) {
  bool fresh_attempt = false;
  if (state.player_process) {
    const std::optional<float> age = attempt_age_seconds(state, state.platform.clock);
    fresh_attempt = (age && *age <= attempt_repaint_window_s) || !attempt_playing(state, state.platform.clock);
  }
  if (fresh_attempt || state.add_form.playlist_job_busy || state.guide_job_busy)
    shell.request_repaint_after(animation_interval);
  else if (state.add_form.file_dialog_busy)
    shell.request_repaint_after(file_dialog_watch_interval);
  else if (state.player_process)
    shell.request_repaint_after(player_watch_interval);
}

// A save that could not protect a URL says so on the status line, over what
// the action that saved reported there; the next frame shows it.
void report_registry_warning(AppState& state, Shell& shell) {
  if (!state.registry_warning) return;
  state.status_message = std::move(*state.registry_warning);
  state.registry_warning.reset();
  shell.request_repaint();
}

// The characters of the catalog and of the guide, counted once each time
// either is put in use (where it was read, when it came that way), so that
// the atlas holds every one of them. The playlists' names go with the
// catalog.
void want_data_glyphs(AppState& state) {
  if (state.glyphs_catalog_generation != state.catalog_generation) {
    state.glyphs_catalog_generation = state.catalog_generation;
    std::vector<text::CodepointCount> counted =
        state.catalog_codepoints ? std::move(*state.catalog_codepoints) : count_codepoints(state.items);
    state.catalog_codepoints.reset();
    ui::want_glyphs(ui::GlyphSource::catalog, std::move(counted));
    text::CodepointTally names;
    for (const auto& playlist : state.playlists) names.add(playlist.name);
    ui::want_glyphs(ui::GlyphSource::playlists, names.result());
  }
  if (state.glyphs_guide_generation != state.guide_generation) {
    state.glyphs_guide_generation = state.guide_generation;
    ui::want_glyphs(ui::GlyphSource::guide, state.guide.codepoints ? *state.guide.codepoints : count_codepoints(state.guide));
  }
}

// The folder the logos of the catalog's list are read from when they name
// a relative path: that of a list read from a file of the user's.
std::optional<std::filesystem::path> logo_base_folder(const AppState& state) {
  if (!state.selected_playlist || *state.selected_playlist >= state.playlists.size()) return std::nullopt;
  const PlaylistEntry& entry = state.playlists[*state.selected_playlist];
  if (source_kind(entry) != PlaylistSourceKind::LocalFile) return std::nullopt;
  return platform::path_from_utf8(entry.location).parent_path();
}

// Logos are decoded at twice the size of a row's, for sharpness.
int logo_pixel_side(const Shell& shell) {
  return static_cast<int>(std::ceil(2.0f * channel_logo_side * shell.pixels_per_point()));
}

}  // namespace

void update(AppState& state, Shell& shell) {
  FrameRequests requests;

  poll_jobs(state);
  want_data_glyphs(state);
  if (state.logos) {
    if (!state.logos->shows(state.catalog_generation))
      state.logos->show_catalog(state.catalog_generation, logo_base_folder(state));
    state.logos->begin_frame(shell, logo_pixel_side(shell));
  }

  // Shortcuts, read from this frame's key presses.
  std::vector<KeyPress> pressed = keys_pressed_this_frame();
  // The remove confirmation answers the keys while it is open.
  if (state.remove_confirmation) pressed.clear();
  // What had keyboard focus is known from the last frame; this frame's
  // search box says again whether it has it.
  const TextFocus focus = !ImGui::GetIO().WantTextInput ? TextFocus::None
                          : state.search_field_active   ? TextFocus::Search
                                                        : TextFocus::OtherField;
  state.search_field_active = false;
  apply_shortcuts(state, shell, pressed, focus);

  if (!state.fullscreen) state.fullscreen_list_visible = false;

  supervise_player(state);
  ensure_player_window(state, state.platform.child_windows, shell);

  ui::PanelLayout layout;

  // Panels in the order that decides who gets space first.
  if (!state.fullscreen) {
    layout.top_panel(top_panel_id, 8.0f, [&] {
      show_playlist_bar(state, state.platform, state, requests.library);
      show_fullscreen_toggle(state, shell);
    });
    apply_library_requests(state, std::exchange(requests.library, {}));
  }

  if (state.fullscreen)
    layout.bottom_panel(fullscreen_bar_id, 8.0f, [&] { show_fullscreen_bar(state, shell, state.guide); });
  else
    layout.bottom_panel(status_panel_id, 6.0f, [&] {
      show_playback_row(state);
      show_status_line(state.status_message, state.guide, playing_entry(state), state.platform.clock);
    });

  if (!state.fullscreen || state.fullscreen_list_visible) {
    layout.side_panel(side_panel_id, ui::SidePanelOptions{}, [&] {
      if (state.fullscreen) {
        show_fullscreen_menu_header(state, shell);
        ImGui::Separator();
        show_fullscreen_nav_row(state);
        ImGui::Separator();
      }
      show_channel_browser(state, state, on_air_lookup(state.guide, state.platform.clock), requests.browser);
    });
    if (requests.browser.highlight) state.highlighted_item = requests.browser.highlight;
    if (requests.browser.toggle_favourite) toggle_favourite_item(state, *requests.browser.toggle_favourite);
    if (requests.browser.play) play_item(state, *requests.browser.play);
  }

  layout.central_panel(central_panel_id, [&] { show_player_view(state, shell); });

  // The add dialog. The backdrop is only painted: the panels below stay usable.
  if (state.add_form.add_window_open) {
    // Under both floating windows: the guide window may be open too.
    constexpr const char* floating_windows[] = {guide_window_title, add_window_title};
    ui::paint_backdrop(backdrop_layer_id, ui::dialog_backdrop, floating_windows);
    if (contains(pressed, Key::Escape)) close_add_dialog(state);
    if (state.add_form.add_window_open) {
      if (ui::begin_centred_window(add_window_title, {ImVec2(480, 320), false, {}, true}))
        show_add_playlist_form(state, state.platform, requests.library);
      ImGui::End();
      apply_library_requests(state, std::exchange(requests.library, {}));
    }
  }

  if (state.guide_window_open) {
    if (ui::begin_centred_window(guide_window_title, {ImVec2(720, 520), true, ImVec2(480, 360), false})) {
      show_guide_url_row(state, state, requests.library);
      show_guide_window(state, state, playing_entry(state), state.platform.clock);
    }
    ImGui::End();
    apply_library_requests(state, std::exchange(requests.library, {}));
  }

  // Over everything else.
  show_remove_confirmation(state, requests.library);
  apply_library_requests(state, std::exchange(requests.library, {}));

  ui::want_typed_glyphs();
  if (state.logos) state.logos->end_frame(shell);
  report_registry_warning(state, shell);
  request_next_frame(state, shell);
}

}  // namespace veld
