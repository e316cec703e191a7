/*
 * Runs the application's frame update on a toolkit context and turns each frame into a list of
 * labelled rectangles that tests can look up and click. The input helpers write into ImGuiIO and
 * call frame(), during which the toolkit's hooks at the bottom reach the driver through
 * current_driver and fill recording_. When the frame ends the recording becomes items_, so find()
 * and get() describe the last finished frame. Platform choices must come before the first state()
 * call, because AppState is built once, from the platform set at that moment.
 */
#include "ui_driver.h"

#include "app/frame.h"
#include "ui/fonts.h"
#include "ui/theme.h"

#include <gtest/gtest.h>

#include <utility>

namespace veld::testing {
namespace {

// The hooks are free functions that are handed no driver, so this pointer tells them where to
// record. frame() sets it again each time, so with several drivers alive the one running its frame
// gets the items.
UiDriver* current_driver = nullptr;

// The fonts the layout is measured with. The Windows build's tests run under
// wine on the build machine, which has none of Windows' fonts; its own fonts,
// reached through wine's drive of the whole file system, stand in for them so
// that text is as wide as real text rather than as ImGui's built-in font.
ui::FontSources test_font_sources() {
  ui::FontSources sources = ui::default_font_sources();
#ifdef _WIN32
  // Brings both lists to one length so that each pair added below has the same index in both. With
  // three regular fonts and one bold, the bold list gains two empty entries and the first pair
  // lands at index 3 in each.
  sources.bold_font_candidates.resize(sources.ui_font_candidates.size());
  for (const auto& [regular, bold] : {std::pair{"Z:/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
                                                "Z:/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf"},
                                      std::pair{"Z:/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                                "Z:/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}}) {
    sources.ui_font_candidates.emplace_back(regular);
    sources.bold_font_candidates.emplace_back(bold);
  }
  sources.color_emoji_candidates.emplace_back("Z:/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");
  sources.symbol_font_candidates.emplace_back("Z:/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf");
#endif
  return sources;
}

// Building the atlas is the slow part of a context; every driver of the test
// program shares one.
ImFontAtlas& shared_atlas() {
  // Runs once, on first use. Building needs an ImGuiIO, hence the short-lived context; an atlas
  // passed to CreateContext is not owned by that context, so DestroyContext leaves it intact. It
  // is never deleted and so outlives every driver.
  static ImFontAtlas* atlas = [] {
    auto* built = new ImFontAtlas();
    ImGuiContext* ctx = ImGui::CreateContext(built);
    ui::build_fonts(ImGui::GetIO(), test_font_sources(), 1.0f);
    ImGui::DestroyContext(ctx);
    return built;
  }();
  return *atlas;
}

// "Play##x" gives "Play", and "###x" gives an empty view. The result points into the caller's
// text.
std::string_view visible_part(std::string_view label) {
  const auto hashes = label.find("##");
  return hashes == std::string_view::npos ? label : label.substr(0, hashes);
}

}  // namespace

UiDriver::UiDriver(ImVec2 display_size) {
  ImFontAtlas& atlas = shared_atlas();
  context_ = ImGui::CreateContext(&atlas);
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // With null names the toolkit neither loads nor saves window settings, so one test cannot affect
  // the layout of another.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = display_size;
  io.DeltaTime = 1.0f / 60.0f;
  if (!atlas.Fonts.empty()) io.FontDefault = ui::font_for_size(ui::body_text_size);
  ui::apply_dark_theme(ImGui::GetStyle());
  // Without this flag the toolkit skips the item hooks and items_ stays empty.
  context_->TestEngineHookItems = true;
  current_driver = this;
}

UiDriver::~UiDriver() {
  ImGui::SetCurrentContext(context_);
  // Must come before DestroyContext: left to the member destructors, AppState would be destroyed
  // only after its context was gone.
  state_.reset();
  ImGui::DestroyContext(context_);
  if (current_driver == this) current_driver = nullptr;
}

void UiDriver::use_processes(platform::Processes& processes) {
  processes_ = &processes;
  // The inline runner lends jobs the fake's processes, so real ones need
  // jobs of their own.
  if (!jobs_) jobs_ = &platform::system_job_runner();
  choose_platform();
}

void UiDriver::use_jobs(platform::JobRunner& jobs) {
  jobs_ = &jobs;
  choose_platform();
}

void UiDriver::choose_platform() {
  platform::Platform& f = fakes_.platform;
  // Rebuilds the whole value from the fakes plus the replacements given so far, so use_processes
  // and use_jobs may come in either order.
  platform_with_processes_.emplace(platform::Platform{f.environment, processes_ ? *processes_ : f.processes,
                                                      f.child_windows, f.pipe_writer, f.data_protection, f.clock,
                                                      f.file_dialog, jobs_ ? *jobs_ : f.jobs});
}

AppState& UiDriver::state() {
  if (!state_)
    state_ = std::make_unique<AppState>(platform_with_processes_ ? *platform_with_processes_ : fakes_.platform);
  return *state_;
}

void UiDriver::frame() {
  AppState& app = state();
  ImGui::SetCurrentContext(context_);
  current_driver = this;
  ImGuiIO& io = ImGui::GetIO();
  // Time added by advance() counts for one frame only: after advance(500ms) this frame lasts about
  // 0.517 s and the next 1/60 s again.
  io.DeltaTime = pending_delta_;
  pending_delta_ = 1.0f / 60.0f;
  shell_.repaint_requests = 0;
  shell_.repaint_after.reset();
  recording_.clear();

  // As the shell does between frames: characters new to the shared atlas
  // are built into it.
  if (ui::fonts_outdated(*io.Fonts)) ui::rebuild_fonts(io);
  if (!io.Fonts->Fonts.empty()) io.FontDefault = ui::font_for_size(ui::body_text_size);
  ImGui::NewFrame();
  update(app, shell_);
  if (extra_ui_) {
    // Bottom right corner: on the default 1120 by 680 display the window starts at (860, 560).
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x - 260, io.DisplaySize.y - 120), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(240, 80), ImGuiCond_Always);
    ImGui::Begin("##test_extra", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    extra_ui_();
    ImGui::End();
  }
  ImGui::EndFrame();
  // Replaces the previous frame's items, so a pointer or reference from find() or get() must not
  // be used after another frame().
  items_ = std::move(recording_);
  recording_.clear();
}

void UiDriver::frames(int count) {
  for (int i = 0; i < count; ++i) frame();
}

void UiDriver::record_item(ImGuiContext* ctx, const ImRect& rect, ImGuiID id) {
  ImGuiWindow* w = ctx->CurrentWindow;
  if (!w || std::string_view(w->Name) == "Debug##Default") return;
  recording_.push_back(SeenItem{id, {}, rect, w->Name});
}

void UiDriver::record_label(ImGuiID id, const char* label) {
  if (!label) return;
  // Searches from the newest item because the label arrives just after its item was added. If an
  // id occurs twice, the earlier one keeps its own label.
  for (auto it = recording_.rbegin(); it != recording_.rend(); ++it) {
    if (it->id == id) {
      it->label = label;
      return;
    }
  }
}

// The first match in recording order wins. "Open###menu" is found by its full text, by "Open" or
// by "###menu".
const SeenItem* UiDriver::find(std::string_view label) const {
  for (const SeenItem& item : items_) {
    if (item.label.empty()) continue;
    const std::string_view full = item.label;
    if (full == label) return &item;
    if (label.starts_with("###")) {
      const auto pos = full.find("###");
      if (pos != std::string_view::npos && full.substr(pos) == label) return &item;
    } else if (visible_part(full) == label) {
      return &item;
    }
  }
  return nullptr;
}

const SeenItem& UiDriver::get(std::string_view label) const {
  const SeenItem* item = find(label);
  if (!item) {
    std::string seen;
    for (const SeenItem& i : items_)
      if (!i.label.empty()) seen += "\n  " + i.label;
    ADD_FAILURE() << "no item labelled '" << label << "' in the last frame; seen:" << seen;
    // ADD_FAILURE does not stop the test, so the caller still needs a valid item; this one is
    // empty and its centre is (0, 0).
    static const SeenItem none;
    return none;
  }
  return *item;
}

ImGuiWindow* UiDriver::window(std::string_view name) const {
  ImGui::SetCurrentContext(context_);
  return ImGui::FindWindowByName(std::string(name).c_str());
}

void UiDriver::move_mouse(ImVec2 pos) {
  ImGui::SetCurrentContext(context_);
  ImGui::GetIO().MousePos = pos;
  frame();
}

void UiDriver::click_at(ImVec2 pos) {
  // The pointer gets a frame of its own so that the widget is hovered before the button goes down.
  // Press and release also need separate frames, or the toolkit would see no change.
  move_mouse(pos);
  ImGuiIO& io = ImGui::GetIO();
  io.MouseDown[0] = true;
  frame();
  io.MouseDown[0] = false;
  frame();
}

void UiDriver::click(std::string_view label) {
  const SeenItem& item = get(label);
  click_at(item.rect.GetCenter());
}

void UiDriver::double_click(std::string_view label) {
  const SeenItem& item = get(label);
  // The centre is copied before any frame runs, since item dangles afterwards. The second press
  // follows the first by two frames, about 33 ms, within the toolkit's default double-click time.
  click_at(item.rect.GetCenter());
  ImGuiIO& io = ImGui::GetIO();
  io.MouseDown[0] = true;
  frame();
  io.MouseDown[0] = false;
  frame();
}

void UiDriver::drag(ImVec2 from, ImVec2 to) {
  move_mouse(from);
  ImGuiIO& io = ImGui::GetIO();
  io.MouseDown[0] = true;
  frame();
  constexpr int steps = 4;
  for (int i = 1; i <= steps; ++i) {
    // From x = 0 to x = 100 the pointer stops at 25, 50, 75 and 100, so the drag is seen as
    // movement with the button held, and it ends exactly on the target.
    const float t = static_cast<float>(i) / steps;
    io.MousePos = ImVec2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
    frame();
  }
  io.MouseDown[0] = false;
  frame();
}

void UiDriver::type(std::string_view text) {
  ImGui::SetCurrentContext(context_);
  // The characters go to whichever widget has keyboard focus in this frame, so a test must focus a
  // field first.
  ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str());
  frame();
}

void UiDriver::press(int key, KeyMods mods) {
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.KeyCtrl = mods.ctrl;
  io.KeyShift = mods.shift;
  io.KeyAlt = mods.alt;
  io.KeySuper = mods.super;
  io.KeysDown[key] = true;
  frame();
  io.KeysDown[key] = false;
  io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
  frame();
}

void UiDriver::advance(std::chrono::milliseconds time) {
  fakes_.clock.advance(time);
  // Adds seconds as a fraction, 250 ms being 0.25, and runs no frame itself. Several calls before
  // a frame add up.
  pending_delta_ += std::chrono::duration<float>(time).count();
}

}  // namespace veld::testing

// The toolkit calls these for every item it lays out while the hooks are on.
void ImGuiTestEngineHook_ItemAdd(ImGuiContext* ctx, const ImRect& bb, ImGuiID id) {
  if (veld::testing::current_driver) veld::testing::current_driver->record_item(ctx, bb, id);
}
void ImGuiTestEngineHook_ItemInfo(ImGuiContext*, ImGuiID id, const char* label, ImGuiItemStatusFlags) {
  if (veld::testing::current_driver) veld::testing::current_driver->record_label(id, label);
}
// A toolkit built with its test hooks refers to these two as well, so they must be defined for the
// program to link.
void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}
const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) { return nullptr; }
