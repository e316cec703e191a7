// Catalog benchmarks, each beside the floor it is compared with:
//   the full load (read, parse, classify, categories, filter) against a plain
//   read of the file with one memchr pass; the filter against a plain byte
//   search over all names; the alternatives scan; a browser frame with 500k
//   items against one with 1k.
#include "app/app_state.h"
#include "app/actions.h"
#include "catalog/browser.h"
#include "guide/lookup.h"
#include "catalog/channel_key.h"
#include "catalog/filter.h"
#include "catalog/m3u_loader.h"
#include "fake_platform.h"
#include "playlist_generator.h"
#include "ui/fonts.h"
#include "ui/theme.h"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace veld::bench {
namespace {

// Generated lists, written once per run into a temporary folder.
class Playlists {
public:
  static Playlists& get() {
    static Playlists instance;
    return instance;
  }
  const std::string& path(std::size_t entries) {
    auto it = paths_.find(entries);
    if (it == paths_.end()) {
      const std::string path = (dir_.path() / ("lista-" + std::to_string(entries) + ".m3u")).string();
      write_playlist_file(path, entries);
      it = paths_.emplace(entries, path).first;
    }
    return it->second;
  }

private:
  testing::TempDir dir_;
  std::map<std::size_t, std::string> paths_;
};

// An AppState over fakes with the list of `entries` loaded.
struct LoadedState {
  testing::SandboxedPlatform fakes;
  AppState state{fakes.platform};
  explicit LoadedState(std::size_t entries) { load_playlist_file(state, Playlists::get().path(entries)); }
};

LoadedState& loaded(std::size_t entries) {
  static std::map<std::size_t, std::unique_ptr<LoadedState>> states;
  auto& slot = states[entries];
  if (!slot) slot = std::make_unique<LoadedState>(entries);
  return *slot;
}

void BM_ReadAndMemchrFloor(benchmark::State& st) {
  const std::string& path = Playlists::get().path(static_cast<std::size_t>(st.range(0)));
  std::string buffer(std::size_t{1} << 20, '\0');
  std::size_t bytes = 0;
  for (auto _ : st) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::size_t lines = 0, got;
    bytes = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
      bytes += got;
      const char* p = buffer.data();
      const char* end = p + got;
      while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
        ++lines;
        ++p;
      }
    }
    std::fclose(f);
    benchmark::DoNotOptimize(lines);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(bytes) * st.iterations());
}
BENCHMARK(BM_ReadAndMemchrFloor)->Arg(10000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond);

void BM_FullLoad(benchmark::State& st) {
  const std::string& path = Playlists::get().path(static_cast<std::size_t>(st.range(0)));
  testing::SandboxedPlatform fakes;
  AppState state(fakes.platform);
  for (auto _ : st) {
    st.PauseTiming();
    std::vector<CatalogItem>().swap(state.items);  // freeing the last catalog is not part of a load
    st.ResumeTiming();
    load_playlist_file(state, path);
  }
  st.counters["items"] = static_cast<double>(state.items.size());
}
BENCHMARK(BM_FullLoad)->Arg(10000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond);

// Queries: one letter (most names match) and a word (a few percent match).
const char* const queries[] = {"a", "jornada"};

void BM_NameByteSearchFloor(benchmark::State& st) {
  const AppState& state = loaded(500000).state;
  const std::string_view query = queries[st.range(0)];
  for (auto _ : st) {
    std::size_t hits = 0;
    for (const CatalogItem& item : state.items) hits += std::string_view(item.name).find(query) != std::string_view::npos;
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_NameByteSearchFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The series tab, the largest (60% of the items); every item is looked at.
void BM_ApplyFilter(benchmark::State& st) {
  AppState& state = loaded(500000).state;
  state.content_tab = ContentKind::Series;
  state.selected_category.clear();
  state.search_text = queries[st.range(0)];
  for (auto _ : st) apply_filter(state);
  st.counters["visible"] = static_cast<double>(state.visible_items.size());
}
BENCHMARK(BM_ApplyFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A series entry whose key matches nothing: the scan covers the whole catalog.
void BM_FindAlternativesFullScan(benchmark::State& st) {
  AppState& state = loaded(500000).state;
  std::vector<CatalogItem> items = state.items;
  items.push_back(CatalogItem{"Série Única de Teste S1 E1", "Séries | Drama", "Drama", "", {}, {}, ContentKind::Series});
  const std::size_t failed = items.size() - 1;
  for (auto _ : st) benchmark::DoNotOptimize(find_alternatives(failed, items));
}
BENCHMARK(BM_FindAlternativesFullScan)->Unit(benchmark::kMillisecond);

// One frame of the side panel: a window-less context with the real fonts,
// the live tab and a guide for some of its channels.
void BM_BrowserFrame(benchmark::State& st) {
  static ImFontAtlas* atlas = [] {
    auto* built = new ImFontAtlas();
    ImGuiContext* ctx = ImGui::CreateContext(built);
    ui::build_fonts(ImGui::GetIO(), ui::default_font_sources(), 1.0f);
    ImGui::DestroyContext(ctx);
    return built;
  }();
  AppState& state = loaded(static_cast<std::size_t>(st.range(0))).state;
  state.content_tab = ContentKind::Live;
  state.search_text.clear();
  state.selected_category.clear();
  rebuild_categories(state);
  apply_filter(state);
  state.guide.clear();
  for (const char* channel : {"globo.br", "record.br", "sbt.br", "espn.br", "sportv.br", "hbo.br"}) {
    auto& programmes = state.guide[channel];
    for (int h = 0; h < 24; ++h)
      programmes.push_back(Programme{state.guide.keep("Programa das " + std::to_string(h)), "Descrição",
                                     state.guide.keep(std::to_string(h) + ":00"),
                                     state.guide.keep(std::to_string(h + 1) + ":00"), 20261220000000ull + h * 10000ull,
                                     20261220000000ull + (h + 1) * 10000ull});
  }

  ImGuiContext* ctx = ImGui::CreateContext(atlas);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1120, 680);
  io.DeltaTime = 1.0f / 60.0f;
  io.FontDefault = ui::font_for_size(ui::body_text_size);
  ui::apply_dark_theme(ImGui::GetStyle());
  const auto frame = [&] {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 40));
    ImGui::SetNextWindowSize(ImVec2(390, 600));
    ImGui::Begin("##side_panel", nullptr, ImGuiWindowFlags_NoDecoration);
    BrowserRequests requests;
    show_channel_browser(state, state, on_air_lookup(state.guide, state.platform.clock), requests);
    ImGui::End();
    ImGui::EndFrame();
  };
  for (int i = 0; i < 3; ++i) frame();
  for (auto _ : st) frame();
  ImGui::DestroyContext(ctx);
  st.counters["visible"] = static_cast<double>(state.visible_items.size());
}
BENCHMARK(BM_BrowserFrame)->Arg(1000)->Arg(500000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace veld::bench

// The toolkit's test hooks: nothing is recorded here.
void ImGuiTestEngineHook_ItemAdd(ImGuiContext*, const ImRect&, ImGuiID) {}
void ImGuiTestEngineHook_ItemInfo(ImGuiContext*, ImGuiID, const char*, ImGuiItemStatusFlags) {}
void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}
const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) { return nullptr; }

BENCHMARK_MAIN();
