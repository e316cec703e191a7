// Glyphs on demand, each beside what it is compared with: counting the
// characters of a 500k-entry list against reading its names; building the
// atlas with 5,000 distinct CJK characters against the fixed ranges alone;
// the browser's frame over a 500k list of mixed scripts against the same
// list in Latin only. The atlas's size and memory are reported as counters.
// Argument 0: the list in Latin only; 1: in mixed scripts.
#include "app/actions.h"
#include "app/app_state.h"
#include "catalog/browser.h"
#include "catalog/filter.h"
#include "catalog/m3u_loader.h"
#include "fake_platform.h"
#include "guide/lookup.h"
#include "playlist_generator.h"
#include "text/codepoints.h"
#include "ui/fonts.h"
#include "ui/theme.h"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>
#include <vector>

namespace veld::bench {
namespace {

constexpr std::size_t entries = 500000;

// Names in the scripts of real lists, each drawn in a way of its own: joined
// and right to left, clusters, ideographs, syllables, plain letters; and the
// same names in Latin letters, for the list in Latin only.
const char* const mixed_names[] = {
    "قناة الجزيرة", "العربية الحدث", "כאן 11 חדשות", "ช่อง 7 HD",   "आज तक",       "中央电视台 综合",
    "日本テレビ",    "KBS 뉴스",     "Первый канал", "Ελληνική TV", "NOTÍCIAS 😀", "Globo São Paulo",
};
const char* const latin_names[] = {
    "Qanat al-Jazira", "al-Arabiya al-Hadath", "Kan 11 Hadashot", "Chong 7 HD", "Aaj Tak", "Zhongyang Dianshitai",
    "Nippon Terebi",   "KBS Nyuseu",           "Pervyi kanal",    "Elliniki TV", "NOTÍCIAS", "Globo São Paulo",
};

// The 500k generated list, loaded once, its names taken from one of the
// pools above (each name still its own: the entry's number follows it).
struct LoadedList {
  testing::TempDir dir;
  testing::SandboxedPlatform fakes;
  AppState state{fakes.platform};
  explicit LoadedList(bool mixed) {
    const std::string path = (dir.path() / "lista.m3u").string();
    write_playlist_file(path, entries);
    load_playlist_file(state, path);
    const auto& names = mixed ? mixed_names : latin_names;
    std::vector<CatalogItem> renamed;
    renamed.reserve(state.items.size());
    std::size_t n = 0;
    for (const ItemView item : state.items) {
      CatalogItem copy = item.owned();
      copy.name = std::string(names[n % std::size(names)]) + " " + std::to_string(n);
      renamed.push_back(std::move(copy));
      ++n;
    }
    install_catalog(state, Catalog(renamed));
  }
};

LoadedList& list(bool mixed) {
  static std::unique_ptr<LoadedList> lists[2];
  auto& slot = lists[mixed ? 1 : 0];
  if (!slot) slot = std::make_unique<LoadedList>(mixed);
  return *slot;
}

void report_atlas(benchmark::State& st, const ImFontAtlas& atlas) {
  const ui::AtlasFigures f = ui::atlas_figures(atlas);
  std::size_t tables = 0;
  for (const ImFont* font : atlas.Fonts)
    tables += static_cast<std::size_t>(font->Glyphs.Size) * sizeof(ImFontGlyph) +
              static_cast<std::size_t>(font->IndexLookup.Size) * sizeof(ImWchar) +
              static_cast<std::size_t>(font->IndexAdvanceX.Size) * sizeof(float);
  st.counters["tex_w"] = f.width;
  st.counters["tex_h"] = f.height;
  st.counters["tex_MB"] = static_cast<double>(f.texture_bytes) / 1e6;
  st.counters["tables_MB"] = static_cast<double>(tables) / 1e6;
  st.counters["glyphs"] = static_cast<double>(f.glyphs);
  st.counters["dropped"] = static_cast<double>(f.wanted_dropped);
}

// The floor: every name, group and category read byte by byte.
void BM_ReadNamesFloor(benchmark::State& st) {
  const AppState& state = list(st.range(0) != 0).state;
  for (auto _ : st) {
    unsigned sum = 0;
    for (const ItemView item : state.items)
      for (const std::string_view s : {item.name(), item.group(), item.category()})
        for (char c : s) sum += static_cast<unsigned char>(c);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ReadNamesFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CollectCodepoints(benchmark::State& st) {
  const AppState& state = list(st.range(0) != 0).state;
  std::size_t distinct = 0;
  for (auto _ : st) {
    const auto result = count_codepoints(state.items);
    distinct = result.size();
    benchmark::DoNotOptimize(result.data());
  }
  st.counters["distinct"] = static_cast<double>(distinct);
}
BENCHMARK(BM_CollectCodepoints)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same over the names laid end to end, as an arena of the catalog's
// text would hold them: the count's own cost, without a string per entry.
void BM_CollectCodepointsContiguous(benchmark::State& st) {
  const AppState& state = list(st.range(0) != 0).state;
  std::string text;
  for (const ItemView item : state.items) text.append(item.name()).append(item.group()).append(item.category());
  for (auto _ : st) {
    text::CodepointTally tally;
    tally.add(text);
    benchmark::DoNotOptimize(tally.result().data());
  }
  st.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_CollectCodepointsContiguous)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The atlas built with `cjk` distinct ideographs wanted (0: the fixed ranges).
void BM_AtlasBuild(benchmark::State& st) {
  const auto cjk = static_cast<std::size_t>(st.range(0));
  std::vector<text::CodepointCount> wanted;
  for (std::size_t i = 0; i < cjk; ++i) wanted.push_back({static_cast<char32_t>(0x4E00 + i), 1});
  ui::want_glyphs(ui::GlyphSource::catalog, wanted);
  ImGuiContext* ctx = ImGui::CreateContext();
  for (auto _ : st) ui::build_fonts(ImGui::GetIO(), ui::default_font_sources(), 1.0f);
  report_atlas(st, *ImGui::GetIO().Fonts);
  ImGui::DestroyContext(ctx);
  ui::want_glyphs(ui::GlyphSource::catalog, {});
}
BENCHMARK(BM_AtlasBuild)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

// One frame of the side panel over the list, its characters in the atlas.
void BM_BrowserFrame(benchmark::State& st) {
  const bool mixed = st.range(0) != 0;
  AppState& state = list(mixed).state;
  state.content_tab = ContentKind::Live;
  state.search_text.clear();
  state.selected_category.clear();
  rebuild_categories(state);
  apply_filter(state);
  ui::want_glyphs(ui::GlyphSource::catalog, count_codepoints(state.items));
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1120, 680);
  io.DeltaTime = 1.0f / 60.0f;
  ui::build_fonts(io, ui::default_font_sources(), 1.0f);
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
  // The first frames shape the rows in view and ask for their glyphs.
  for (int i = 0; i < 3; ++i) {
    frame();
    if (ui::fonts_outdated(*io.Fonts)) ui::rebuild_fonts(io);
  }
  for (int i = 0; i < 3; ++i) frame();
  for (auto _ : st) frame();
  report_atlas(st, *io.Fonts);
  ImGui::DestroyContext(ctx);
  ui::want_glyphs(ui::GlyphSource::catalog, {});
}
BENCHMARK(BM_BrowserFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace veld::bench

BENCHMARK_MAIN();
