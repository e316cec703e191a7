// Catalog benchmarks, each beside the floor it is compared with:
//   the full load (read, parse, classify, categories, filter) against a plain
//   read of the file with one memchr pass; a search keystroke against one
//   memmem pass over a buffer of every searched text; the frame that applies
//   a reload; the alternatives scan against a memcmp pass over the keys; a
//   browser frame with 500k items against one with 1k; favourites and recents
//   found again in a 500k list, and choosing or marking them, against a
//   category change.
#include "app/app_state.h"
#include "app/actions.h"
#include "catalog/browser.h"
#include "guide/lookup.h"
#include "catalog/channel_key.h"
#include "catalog/filter.h"
#include "catalog/m3u_loader.h"
#include "catalog/personal_lists.h"
#include "text/accents.h"
#include "text/decode.h"
#include "text/text.h"
#include "fake_platform.h"
#include "playback/supervision.h"
#include "playlist_generator.h"
#include "ui/fonts.h"
#include "ui/theme.h"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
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
    state.items.clear();  // freeing the last catalog is not part of a load
    st.ResumeTiming();
    load_playlist_file(state, path);
  }
  st.counters["items"] = static_cast<double>(state.items.size());
}
BENCHMARK(BM_FullLoad)->Arg(10000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond);

// One thread's share of a load: the text of 30k entries (about what a
// stretch of a 500k list holds) checked as UTF-8 and parsed into one part,
// its search texts and keys built, as each reading thread does it.
void BM_ParseStretch(benchmark::State& st) {
  const std::string& path = Playlists::get().path(30000);
  std::string text;
  {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    char piece[1 << 16];
    for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, f)) > 0;) text.append(piece, got);
    std::fclose(f);
  }
  std::string decoded;
  for (auto _ : st) {
    PlaylistParser parser(path, text.size());
    parser.add_lines(text::utf8_lines(text, decoded));
    parser.end_stretch();
    benchmark::DoNotOptimize(parser);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * st.iterations());
}
BENCHMARK(BM_ParseStretch)->Unit(benchmark::kMillisecond);

// Queries: one letter (most names match) and a word (a few percent match).
const char* const queries[] = {"a", "jornada"};

// Every text a search looks at, once: the lower-cased names without
// accents, one per line, then the categories the same way.
const std::string& searched_texts() {
  static const std::string all = [] {
    const AppState& state = loaded(500000).state;
    std::string out;
    for (const ItemView item : state.items) {
      text::append_without_accents(out, text::to_lower(item.name()));
      out += '\n';
    }
    for (std::size_t c = 0; c < state.items.category_count(); ++c) {
      text::append_without_accents(out, text::to_lower(state.items.category_label(c)));
      out += '\n';
    }
    return out;
  }();
  return all;
}

void BM_SearchMemmemFloor(benchmark::State& st) {
  const std::string& all = searched_texts();
  const std::string_view query = queries[st.range(0)];
  for (auto _ : st) {
    std::size_t hits = 0;
    const char* from = all.data();
    const char* end = all.data() + all.size();
    while (const void* hit = memmem(from, static_cast<std::size_t>(end - from), query.data(), query.size())) {
      ++hits;
      from = static_cast<const char*>(hit) + 1;
    }
    benchmark::DoNotOptimize(hits);
  }
  st.counters["bytes"] = static_cast<double>(all.size());
}
BENCHMARK(BM_SearchMemmemFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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

// A series entry whose key matches nothing: the scan covers the whole tab.
Catalog& catalog_with_unique_series() {
  static Catalog items = [] {
    Catalog copy = loaded(500000).state.items;
    copy.push_back(CatalogItem{"Série Única de Teste S1 E1", "Séries | Drama", "Drama", "", {}, {}, ContentKind::Series});
    return copy;
  }();
  return items;
}

void BM_FindAlternativesFullScan(benchmark::State& st) {
  const Catalog& items = catalog_with_unique_series();
  const std::size_t failed = items.size() - 1;
  for (auto _ : st) benchmark::DoNotOptimize(find_alternatives(failed, items));
}
BENCHMARK(BM_FindAlternativesFullScan)->Unit(benchmark::kMillisecond);

// The floor: one memcmp of the target against every key of the tab.
void BM_KeyMemcmpFloor(benchmark::State& st) {
  const Catalog& items = catalog_with_unique_series();
  const std::string target = channel_match_key("Série Única de Teste S1 E1");
  std::size_t keys = 0;
  for (auto _ : st) {
    std::size_t equal = 0;
    keys = 0;
    for (std::size_t s = 0; s < items.segment_count(); ++s) {
      const Catalog::KindPart& series = items.kind_part(ContentKind::Series, s);
      for (std::size_t k = 0; k < series.size(); ++k) {
        const std::string_view key = series.key(k);
        equal += std::memcmp(key.data(), target.data(), std::min(key.size(), target.size())) == 0;
      }
      keys += series.size();
    }
    benchmark::DoNotOptimize(equal);
  }
  st.counters["keys"] = static_cast<double>(keys);
}
BENCHMARK(BM_KeyMemcmpFloor)->Unit(benchmark::kMillisecond);

// The 500k list loaded with an item near its end played, and the next read
// of it as the worker of a reload leaves it: the catalog already emptied
// (the worker freed it), the playing row to be found again by address.
struct Reload {
  testing::SandboxedPlatform fakes;
  AppState state{fakes.platform};
  std::string path = Playlists::get().path(500000);
  Reload() {
    load_playlist_file(state, path);
    state.now_playing = state.items[state.items.size() - 2];
  }
  PlaylistRead next() {
    auto read = read_playlist_file(path, fakes.platform.clock);
    state.items.clear();
    state.playing_item.reset();
    return std::move(std::get<PlaylistRead>(read));
  }
};

// What the UI thread does when the result arrives: install the catalog,
// find the playing item again, write the status line, and start the
// download of the guide the list names (which the test platform runs at
// once on this thread).
void BM_ApplyReload(benchmark::State& st) {
  Reload reload;
  for (auto _ : st) {
    st.PauseTiming();
    PlaylistLoadResult result = reload.next();
    reload.state.playlist_loading = PlaylistLoading{reload.path, "lista", std::nullopt};
    st.ResumeTiming();
    apply_playlist_load(reload.state, std::move(result));
    { PlaylistLoadResult spent = std::move(result); }
  }
  st.counters["items"] = static_cast<double>(reload.state.items.size());
}
BENCHMARK(BM_ApplyReload)->Unit(benchmark::kMillisecond)->Iterations(5);

// The catalog's own part of it: install and find the playing item.
void BM_InstallReload(benchmark::State& st) {
  Reload reload;
  for (auto _ : st) {
    st.PauseTiming();
    Catalog items = std::move(reload.next().playlist.items);
    st.ResumeTiming();
    install_catalog(reload.state, std::move(items));
    find_playing_row(reload.state, reload.state);
  }
  st.counters["items"] = static_cast<double>(reload.state.items.size());
}
BENCHMARK(BM_InstallReload)->Unit(benchmark::kMillisecond)->Iterations(5);

// Freeing a 500k catalog: what the reload frame would pay if the worker did
// not.
void BM_FreeCatalog(benchmark::State& st) {
  const std::string& path = Playlists::get().path(500000);
  testing::FakeClock clock;
  for (auto _ : st) {
    st.PauseTiming();
    auto read = read_playlist_file(path, clock);
    Catalog items = std::move(std::get<PlaylistRead>(read).playlist.items);
    st.ResumeTiming();
    items.clear();
  }
}
BENCHMARK(BM_FreeCatalog)->Unit(benchmark::kMillisecond)->Iterations(5);

// What a load of the 500k list looks for when its playlist has full lists:
// 60 remembered items (30 favourites, 30 recents), 40 at their address, 10
// whose address changed, 10 gone. Runs on the load's worker.
std::vector<RememberedItem> remembered_sample(const Catalog& items) {
  std::vector<RememberedItem> wanted;
  for (std::size_t i = 0; i < 50; ++i) {
    RememberedItem item = remembered_item(items[(i * 9973) % items.size()]);
    if (i >= 40) item.url_hash ^= 1;
    wanted.push_back(std::move(item));
  }
  for (std::size_t i = 0; i < 10; ++i)
    wanted.push_back(RememberedItem{i, ContentKind::Live, "Canal que não existe " + std::to_string(i)});
  return wanted;
}

void BM_FindRemembered(benchmark::State& st) {
  const Catalog& items = loaded(500000).state.items;
  const std::vector<RememberedItem> wanted = remembered_sample(items);
  std::size_t found = 0;
  for (auto _ : st) {
    const FoundItems result = find_remembered(items, wanted, static_cast<unsigned>(st.range(0)));
    found = static_cast<std::size_t>(std::count_if(result.rows.begin(), result.rows.end(), [](auto r) { return r.has_value(); }));
  }
  st.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_FindRemembered)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

// The UI thread's part of it, when the catalog is installed: the rows given
// to the stored entries.
void BM_InstallPersonalLists(benchmark::State& st) {
  AppState& state = loaded(500000).state;
  const std::vector<RememberedItem> wanted = remembered_sample(state.items);
  const std::string key = playlist_list_key("lista");
  for (std::size_t i = 0; i < wanted.size(); ++i)
    state.personal.stored[i % 2][key].push_back(ListEntry{wanted[i], std::nullopt});
  const std::optional<FoundItems> found = find_remembered(state.items, wanted, 8);
  for (auto _ : st) install_personal_lists(state, "lista", found);
  st.counters["favourites"] = static_cast<double>(personal_count(state, PersonalList::Favourites, ContentKind::Series));
  state.personal = PersonalLists{};
}
BENCHMARK(BM_InstallPersonalLists)->Unit(benchmark::kMicrosecond);

// Choosing a category of the live tab, as the selector does today, against
// choosing the favourites (100 marked live channels) and marking one more
// (without the save, which writes a small file as the registry does).
void BM_ChooseCategory(benchmark::State& st) {
  AppState& state = loaded(500000).state;
  state.content_tab = ContentKind::Live;
  state.search_text.clear();
  rebuild_categories(state);
  state.selected_category = state.categories.front().label;
  for (auto _ : st) apply_filter(state);
  st.counters["visible"] = static_cast<double>(state.visible_items.size());
  state.selected_category.clear();
  apply_filter(state);
}
BENCHMARK(BM_ChooseCategory)->Unit(benchmark::kMicrosecond);

void with_live_favourites(AppState& state, std::size_t count) {
  state.content_tab = ContentKind::Live;
  state.search_text.clear();
  for (std::size_t i = 0; i < state.items.size() && count > 0; i += 397)
    if (state.items[i].kind() == ContentKind::Live && !is_favourite(state, i)) {
      toggle_favourite(state, i);
      --count;
    }
}

void BM_ChooseFavourites(benchmark::State& st) {
  AppState& state = loaded(500000).state;
  with_live_favourites(state, 100);
  for (auto _ : st) show_personal_list(state, PersonalList::Favourites);
  st.counters["visible"] = static_cast<double>(state.visible_items.size());
  show_personal_list(state, std::nullopt);
}
BENCHMARK(BM_ChooseFavourites)->Unit(benchmark::kMicrosecond);

void BM_ToggleFavourite(benchmark::State& st) {
  AppState& state = loaded(500000).state;
  with_live_favourites(state, 100);
  show_personal_list(state, PersonalList::Favourites);
  const std::size_t row = state.visible_items.back();
  for (auto _ : st) toggle_favourite(state, row);
  show_personal_list(state, std::nullopt);
}
BENCHMARK(BM_ToggleFavourite)->Unit(benchmark::kMicrosecond);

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
