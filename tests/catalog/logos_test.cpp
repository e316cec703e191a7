// Channel logos on screen: the shelf of textures (made a few a frame, kept
// by recent use within its budget, freed with their catalog) and the
// browser, which asks only for the rows it draws and draws the placeholder
// for what has no picture.
#include "app/actions.h"
#include "platform/utf8_path.h"
#include "services/logo_shelf.h"
#include "solid_images.h"
#include "ui_driver.h"

#include <gtest/gtest.h>


#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace veld {
namespace {

namespace fs = std::filesystem;
using testing::FakeShell;
using testing::UiDriver;

void write_bytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A PNG of one colour.
std::string png(int width, int height, std::uint32_t rgba = 0x20C040FF) {
  const testing::ImageBytes bytes = testing::solid_png(width, height, rgba);
  return {bytes.begin(), bytes.end()};
}

// A PNG header that claims 5000 × 5000 pixels, and nothing after it.
std::string huge_png_header() {
  std::string header = png(1, 1).substr(0, 33);
  header[16] = header[20] = 0;
  header[17] = header[21] = 0;
  header[18] = header[22] = 0x13;
  header[19] = header[23] = static_cast<char>(0x88);
  return header;
}

// Logo files n.png in a folder; their paths are their addresses.
struct LogoFiles {
  fs::path folder;
  std::string add(const std::string& name, const std::string& bytes) {
    write_bytes(folder / name, bytes);
    return platform::utf8_of(folder / name);
  }
};

// Runs frames of a shelf alone, asking for `urls` in each.
struct ShelfFrames {
  FakeShell shell;
  std::uint64_t generation = 1;
  void frame(LogoShelf& shelf, const std::vector<std::string>& urls) {
    shell.repaint_requests = 0;
    if (!shelf.shows(generation)) shelf.show_catalog(generation, std::nullopt);
    shelf.begin_frame(shell, 64);
    for (const std::string& url : urls) shelf.find(url);
    shelf.end_frame(shell);
  }
};

TEST(LogoShelf, TexturesAreMadeAFewAFrameAndKeptByRecentUseWithinTheBudget) {
  testing::SandboxedPlatform fakes;
  LogoFiles files{fakes.root.path() / "logos"};
  std::vector<std::string> urls;
  for (int i = 0; i < 10; ++i) urls.push_back(files.add(std::to_string(i) + ".png", png(128, 64)));

  ShelfFrames run;  // the shell outlives the shelf
  LogoShelf shelf(fakes.jobs, std::nullopt, LogoShelfLimits{.textures = 6, .bytes = 1 << 20, .uploads_per_frame = 4});
  const std::vector<std::string> first(urls.begin(), urls.begin() + 6);
  run.frame(shelf, first);  // asked for; the inline runner decodes them at once
  EXPECT_EQ(run.shell.textures_made, 0);
  run.frame(shelf, first);
  EXPECT_EQ(run.shell.textures_made, 4);
  EXPECT_GT(run.shell.repaint_requests, 0);  // two more wait for a frame
  run.frame(shelf, first);
  EXPECT_EQ(run.shell.textures_made, 6);
  EXPECT_EQ(run.shell.repaint_requests, 0);
  for (const std::string& url : first) {
    const std::optional<LogoTexture> texture = shelf.find(url);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width, 64);  // fitted to the side asked for, twice as wide as high
    EXPECT_EQ(texture->height, 32);
    EXPECT_EQ(run.shell.textures.at(texture->id).width, 64);
  }
  EXPECT_EQ(shelf.texture_bytes(), 6u * 64 * 32 * 4);

  // Four new ones scrolled into view: the least recently drawn go, and only
  // as many as the budget needs.
  const std::vector<std::string> later(urls.begin() + 6, urls.end());
  for (int i = 0; i < 4; ++i) run.frame(shelf, later);
  EXPECT_EQ(run.shell.textures_made, 10);
  EXPECT_EQ(shelf.texture_count(), 6u);
  EXPECT_EQ(run.shell.textures.size(), 6u);  // the evicted ones were destroyed
  for (std::size_t i = 0; i < urls.size(); ++i) EXPECT_EQ(shelf.find(urls[i]).has_value(), i >= 4) << i;

  // What the last frame drew stays, even over the budget.
  run.frame(shelf, urls);
  run.frame(shelf, urls);
  run.frame(shelf, urls);
  EXPECT_EQ(shelf.texture_count(), 10u);

  // Back to one row: the budget is kept again; an evicted logo is asked
  // for again when it comes back into view.
  for (int i = 0; i < 3; ++i) run.frame(shelf, {urls[9]});
  EXPECT_EQ(shelf.texture_count(), 6u);
  EXPECT_FALSE(shelf.find(urls[0]));
  const int made = run.shell.textures_made;
  for (int i = 0; i < 3; ++i) run.frame(shelf, {urls[0]});
  EXPECT_EQ(run.shell.textures_made, made + 1);
  EXPECT_TRUE(shelf.find(urls[0]));
  EXPECT_EQ(shelf.texture_count(), 6u);

  // Another catalog frees every texture, and what was fetched for the old
  // one is not made into a texture.
  fakes.jobs.hold = true;
  run.frame(shelf, {urls[1]});
  ++run.generation;
  fakes.jobs.run_held();
  run.frame(shelf, {});
  run.frame(shelf, {});
  EXPECT_EQ(shelf.texture_count(), 0u);
  EXPECT_TRUE(run.shell.textures.empty());
  EXPECT_EQ(run.shell.textures_made, made + 1);
}

TEST(LogoShelf, TheByteBudgetHoldsToo) {
  testing::SandboxedPlatform fakes;
  LogoFiles files{fakes.root.path() / "logos"};
  std::vector<std::string> urls;
  for (int i = 0; i < 5; ++i) urls.push_back(files.add(std::to_string(i) + ".png", png(64, 64)));
  // Room for two 64 × 64 textures.
  ShelfFrames run;
  LogoShelf shelf(fakes.jobs, std::nullopt, LogoShelfLimits{.bytes = 2 * 64 * 64 * 4 + 100});
  for (const std::string& url : urls) {
    run.frame(shelf, {url});
    run.frame(shelf, {url});
  }
  EXPECT_EQ(run.shell.textures_made, 5);
  EXPECT_EQ(shelf.texture_count(), 2u);
  EXPECT_EQ(run.shell.textures.size(), 2u);
  EXPECT_TRUE(shelf.find(urls[4]));
  EXPECT_TRUE(shelf.find(urls[3]));
}

TEST(LogoShelf, WhatCannotBeShownStaysAPlaceholderAndIsNotAskedAgain) {
  testing::SandboxedPlatform fakes;
  LogoFiles files{fakes.root.path() / "logos"};
  const std::vector<std::string> urls = {
      files.add("broken.png", "\x89PNG\r\n\x1a\n this is not a picture"),
      files.add("huge.png", huge_png_header()),
      files.add("logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"),
      files.add("empty.png", ""),
      platform::utf8_of(fakes.root.path() / "missing.png"),
      "data:image/png;base64,iVBORw0KGgo=",
      "ftp://127.0.0.1/logo.png",
  };
  ShelfFrames run;
  LogoShelf shelf(fakes.jobs, std::nullopt);
  run.frame(shelf, urls);
  const int started = fakes.jobs.started;
  for (int i = 0; i < 3; ++i) run.frame(shelf, urls);
  EXPECT_EQ(fakes.jobs.started, started);
  EXPECT_EQ(run.shell.textures_made, 0);
  for (const std::string& url : urls) EXPECT_FALSE(shelf.find(url)) << url;

  // A shell that cannot make a texture leaves the placeholder too.
  const std::string good = files.add("good.png", png(8, 8));
  run.shell.refuse_textures = true;
  for (int i = 0; i < 3; ++i) run.frame(shelf, {good});
  EXPECT_FALSE(shelf.find(good));
  EXPECT_EQ(shelf.texture_count(), 0u);
}

// The texture names drawn in the channel list during the last frame.
std::set<std::uintptr_t> textures_drawn_in(std::string_view window_part) {
  std::set<std::uintptr_t> drawn;
  for (ImGuiWindow* window : GImGui->Windows) {
    if (!window->WasActive || std::string_view(window->Name).find(window_part) == std::string_view::npos) continue;
    for (const ImDrawCmd& command : window->DrawList->CmdBuffer)
      if (command.ElemCount > 0) drawn.insert(reinterpret_cast<std::uintptr_t>(command.TextureId));
  }
  drawn.erase(reinterpret_cast<std::uintptr_t>(ImGui::GetIO().Fonts->TexID));
  return drawn;
}

ImGuiWindow* channel_list_window() {
  for (ImGuiWindow* window : GImGui->Windows)
    if (std::string_view(window->Name).find("##channel_list") != std::string_view::npos) return window;
  return nullptr;
}

std::size_t rows_on_screen(const UiDriver& ui) {
  std::size_t rows = 0;
  for (const auto& item : ui.items())
    if (item.label.find("###row_") != std::string::npos) ++rows;
  return rows;
}

// Rows with a logo each, a few without, a few whose logo cannot be shown,
// and the last hundred sharing one picture.
struct LogoList {
  std::string text = "#EXTM3U\n";
  std::vector<std::string> logos;  // per entry, "" for none
};

LogoList logo_list(LogoFiles& files) {
  LogoList list;
  for (int i = 0; i < 300; ++i) {
    std::string logo;
    if (i == 1) logo = files.add("broken.png", "GIF89a... not really");
    else if (i == 2) logo = files.add("huge.png", huge_png_header());
    else if (i == 3) logo = "";
    else if (i >= 200) logo = files.add("shared.png", png(20, 20));
    else logo = files.add(std::to_string(i) + ".png", png(16, 16, 0x1000FFu + static_cast<std::uint32_t>(i) * 0x10000u));
    list.logos.push_back(logo);
    list.text += "#EXTINF:-1 tvg-id=\"c" + std::to_string(i) + "\"" + (logo.empty() ? "" : " tvg-logo=\"" + logo + "\"") +
                 " group-title=\"Canais\",Canal " + std::to_string(i) + "\nhttp://127.0.0.1/" + std::to_string(i) + "\n";
  }
  return list;
}

TEST(BrowserLogos, OnlyRowsOnScreenAskFourAtATimeAndPlaceholdersStandForTheRest) {
  UiDriver ui;
  AppState& state = ui.state();
  LogoFiles files{ui.fakes().root.path() / "logos"};
  const LogoList list = logo_list(files);
  const fs::path playlist = ui.fakes().root.path() / "lista.m3u";
  write_bytes(playlist, list.text);
  ui.fakes().jobs.hold = true;
  add_or_update_playlist(state, "Lista", playlist, std::nullopt);
  ui.fakes().jobs.run_held();  // the load
  ui.frames(2);
  const std::size_t rows = rows_on_screen(ui);
  ASSERT_GT(rows, 8u);
  ASSERT_LT(rows, 40u);
  EXPECT_EQ(ui.fakes().jobs.started, 1 + 4);  // the load, then four fetches at a time
  EXPECT_EQ(state.logos->queue().running(), 4u);
  EXPECT_TRUE(textures_drawn_in("##channel_list").empty());  // placeholders meanwhile

  ui.fakes().jobs.hold = false;
  ui.fakes().jobs.run_held();
  ui.frames(12);
  // One fetch per logo on screen (row 3 has none); none for the rows below.
  EXPECT_EQ(ui.fakes().jobs.started, 1 + static_cast<int>(rows) - 1);
  EXPECT_EQ(state.logos->texture_count(), rows - 3);  // neither the broken nor the huge one
  EXPECT_EQ(textures_drawn_in("##channel_list").size(), rows - 3);

  // Down to the rows that share one picture: one fetch for all of them.
  ImGuiWindow* list_window = channel_list_window();
  ASSERT_NE(list_window, nullptr);
  list_window->Scroll.y = list_window->ScrollMax.y;
  const int before = ui.fakes().jobs.started;
  ui.frames(6);
  EXPECT_EQ(ui.fakes().jobs.started, before + 1);
  EXPECT_EQ(textures_drawn_in("##channel_list").size(), 1u);
}

TEST(BrowserLogos, ThePlayingChannelsLogoShowsOnTheFailureScreenAndTheFullScreenBar) {
  UiDriver ui;
  AppState& state = ui.state();
  LogoFiles files{ui.fakes().root.path() / "logos"};
  const std::string logo = files.add("canal.png", png(40, 30));
  CatalogItem playing;
  playing.name = "Canal Falho";
  playing.url = "http://127.0.0.1/x";
  playing.logo = logo;
  state.now_playing = playing;
  state.player_error = "Não foi possível conectar.";
  ui.frames(3);
  EXPECT_EQ(textures_drawn_in("##central_panel").size(), 1u);

  set_fullscreen(state, ui.shell(), true);
  state.player_error.reset();
  ui.frames(2);
  EXPECT_EQ(textures_drawn_in("fullscreen_bottom_bar").size(), 1u);
}

}  // namespace
}  // namespace veld
