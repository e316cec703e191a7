// Scrolling a long list whose every entry has a logo on a loopback server:
// the real AppState and frame update on a headless toolkit context, real
// jobs and real curl, the list loaded as the program loads it (registered,
// then read on a worker). Frames run at 60 a second while the list moves at
// a reader's pace, then faster, then by pages and jumps; each frame's UI
// work (new frame, update, end of frame) is timed. A second run over the
// same data folder, in a new AppState, finds every logo in the cache.
//
//   logo_scroll_bench [ENTRIES] [FRAMES]      (500000 and 2000 by default)
#include "app/actions.h"
#include "app/app_state.h"
#include "catalog/filter.h"
#include "loopback_server.h"
#include "playlist_generator.h"
#include "temp_dir.h"
#include "ui_driver.h"

#include <imgui.h>
#include <imgui_internal.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using veld::testing::UiDriver;

constexpr std::size_t logo_files = 36;
constexpr auto frame_period = std::chrono::microseconds(16667);

// A field of /proc/self/status in bytes: VmHWM (the largest resident size
// since the last reset) or VmRSS.
double status_bytes(std::string_view field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(field)) return std::strtod(line.c_str() + field.size(), nullptr) * 1024.0;
  return 0;
}
double peak_resident_bytes() { return status_bytes("VmHWM:"); }

// Sets VmHWM back to the present resident size, so that what the font
// atlas's build reached before does not hide the load's peak.
void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A few dozen real PNG files of various sizes and shapes: gradients with a
// little noise, some with transparent corners.
void write_logo_files(const fs::path& folder) {
  fs::create_directories(folder);
  std::uint32_t noise = 12345;
  for (std::size_t k = 0; k < logo_files; ++k) {
    const int width = 24 + static_cast<int>((k * 53) % 480);
    const int height = k % 3 == 0 ? width : std::max(16, width * static_cast<int>(1 + k % 4) / 5);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        noise = noise * 1664525u + 1013904223u;
        std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        p[0] = static_cast<std::uint8_t>(x * 255 / width);
        p[1] = static_cast<std::uint8_t>(y * 255 / height);
        p[2] = static_cast<std::uint8_t>((k * 40 + (noise >> 28)) & 255);
        const bool corner = k % 2 == 1 && (x < width / 8 || x > width * 7 / 8) && (y < height / 8 || y > height * 7 / 8);
        p[3] = corner ? 0 : 255;
      }
    const std::string path = (folder / (std::to_string(k) + ".png")).string();
    stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4);
  }
}

ImGuiWindow* channel_list_window() {
  for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
    if (std::string_view(window->Name).find("##channel_list") != std::string_view::npos) return window;
  return nullptr;
}

// What the user does before frame `i` of `count`: the script is fixed, so
// both runs scroll the same way.
enum class Move { none, wheel_down, wheel_fast, wheel_up, page_down, jump };
Move move_for_frame(int i, int count) {
  const double t = static_cast<double>(i) / count;
  if (t < 0.25) return i % 12 == 0 ? Move::wheel_down : Move::none;   // reading, five notches a second
  if (t < 0.35) return Move::none;                                     // a pause
  if (t < 0.55) return Move::wheel_fast;                               // a notch every frame
  if (t < 0.60) return Move::none;
  if (t < 0.80) return i % 60 == 0 ? Move::jump : i % 15 == 0 ? Move::page_down : Move::none;
  if (t < 0.90) return i % 12 == 0 ? Move::wheel_up : Move::none;
  return Move::none;
}

struct FrameSample {
  double ms = 0;
  double cpu_ms = 0;  // of the UI thread: below `ms` when it waited or was not scheduled
  Move move = Move::none;
  int textures_made = 0;
  std::size_t textures_alive = 0;
};

struct RunFigures {
  std::vector<FrameSample> frames;
  double load_s = 0;
  double worst_load_frame_ms = 0;
  int load_frames = 0;
  std::size_t textures_alive = 0, texture_bytes = 0, textures_made = 0;
  std::size_t visible = 0;
  double scrolled = 0, scroll_max = 0;  // points moved in all, and the list's length
};

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
  return values[at];
}

const char* move_name(Move move) {
  switch (move) {
    case Move::none: return "none";
    case Move::wheel_down: return "wheel down";
    case Move::wheel_fast: return "fast wheel";
    case Move::wheel_up: return "wheel up";
    case Move::page_down: return "page down";
    case Move::jump: return "jump";
  }
  return "?";
}

// One run: a new AppState over `data` (HOME and XDG_DATA_HOME), the list
// registered on the first run and found in the registry on the second.
RunFigures run(const fs::path& data, const fs::path& playlist, std::size_t entries, int frame_count, bool first) {
  RunFigures figures;
  UiDriver driver;
  driver.fakes().environment.variables["HOME"] = (data / "home").string();
  driver.fakes().environment.variables["XDG_DATA_HOME"] = (data / "data").string();
  driver.use_processes(veld::platform::system_processes());
  driver.use_jobs(veld::platform::system_job_runner());
  veld::AppState& state = driver.state();

  const auto load_start = Clock::now();
  if (first) veld::add_or_update_playlist(state, "Lista de teste", playlist, std::nullopt);
  auto next = Clock::now();
  while (state.playlist_loading || state.items.size() < entries) {
    const auto start = Clock::now();
    driver.frame();
    figures.worst_load_frame_ms =
        std::max(figures.worst_load_frame_ms, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    ++figures.load_frames;
    next += frame_period;
    std::this_thread::sleep_until(next);
    if (Clock::now() - load_start > std::chrono::seconds(120)) {
      std::fprintf(stderr, "the list was not loaded: %s\n", state.status_message.c_str());
      std::exit(1);
    }
  }
  figures.load_s = std::chrono::duration<double>(Clock::now() - load_start).count();

  // The series tab: the longest of the three.
  veld::select_content_tab(state, veld::ContentKind::Series);
  figures.visible = state.visible_items.size();
  driver.frames(3);
  ImGuiWindow* list = channel_list_window();
  if (list == nullptr) {
    std::fprintf(stderr, "no channel list drawn\n");
    std::exit(1);
  }
  std::uint32_t jump_seed = 0x9e3779b9u;
  next = Clock::now();
  for (int i = 0; i < frame_count; ++i) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = list->InnerRect.GetCenter();
    const Move move = move_for_frame(i, frame_count);
    switch (move) {
      case Move::none: break;
      case Move::wheel_down: io.MouseWheel = -1.0f; break;
      case Move::wheel_fast: io.MouseWheel = i % 10 == 0 ? -3.0f : -1.0f; break;
      case Move::wheel_up: io.MouseWheel = 1.0f; break;
      // As a click in the scroll bar's track does.
      case Move::page_down: ImGui::SetScrollY(list, list->Scroll.y + list->InnerRect.GetHeight()); break;
      // As a drag of the scroll bar's grip does.
      case Move::jump:
        jump_seed = jump_seed * 1664525u + 1013904223u;
        ImGui::SetScrollY(list, list->ScrollMax.y * static_cast<float>(jump_seed >> 8) / 16777216.0f);
        break;
    }
    const float scroll_before = list->Scroll.y;
    const int made_before = driver.shell().textures_made;
    const double cpu_start = thread_cpu_ms();
    const auto start = Clock::now();
    driver.frame();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    figures.frames.push_back(
        {ms, thread_cpu_ms() - cpu_start, move, driver.shell().textures_made - made_before, state.logos->texture_count()});
    figures.scrolled += std::abs(static_cast<double>(list->Scroll.y - scroll_before));
    next += frame_period;
    std::this_thread::sleep_until(next);
  }
  figures.scroll_max = list->ScrollMax.y;
  figures.textures_alive = state.logos->texture_count();
  figures.texture_bytes = state.logos->texture_bytes();
  figures.textures_made = static_cast<std::size_t>(driver.shell().textures_made);
  return figures;
}

// The logo requests of the server's log ("METHOD PATH" lines), in order.
std::vector<std::string> logo_requests(const fs::path& log) {
  std::ifstream in(log);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line))
    if (line.find("/files/logos/") != std::string::npos) out.push_back(line);
  return out;
}

std::size_t count_files_ending(const fs::path& folder, std::string_view extension) {
  std::error_code error;
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().extension() == extension) ++count;
  return count;
}

void report(const char* title, const RunFigures& f, std::size_t requests) {
  std::vector<double> ms, cpu;
  for (const FrameSample& s : f.frames) {
    ms.push_back(s.ms);
    cpu.push_back(s.cpu_ms);
  }
  const auto worst = std::max_element(f.frames.begin(), f.frames.end(),
                                      [](const FrameSample& a, const FrameSample& b) { return a.ms < b.ms; });
  std::size_t over = 0;
  for (const double m : ms) over += m > 16.0;
  std::printf("%s\n", title);
  std::printf("  load %.2f s over %d frames, worst of those %.2f ms; series tab %zu rows, %.0f points long; "
              "scrolled %.0f points in all\n",
              f.load_s, f.load_frames, f.worst_load_frame_ms, f.visible, f.scroll_max, f.scrolled);
  std::printf("  %zu frames: median %.3f ms, p99 %.3f ms, worst %.3f ms (frame %td, %s, %d textures made), over 16 ms: %zu\n",
              ms.size(), percentile(ms, 0.5), percentile(ms, 0.99), worst->ms, worst - f.frames.begin(),
              move_name(worst->move), worst->textures_made, over);
  std::printf("  the UI thread's CPU time in those frames: median %.3f ms, p99 %.3f ms, worst %.3f ms\n",
              percentile(cpu, 0.5), percentile(cpu, 0.99), percentile(cpu, 1.0));
  std::vector<std::pair<double, std::size_t>> slowest;
  for (std::size_t i = 0; i < f.frames.size(); ++i) slowest.emplace_back(f.frames[i].ms, i);
  std::sort(slowest.rbegin(), slowest.rend());
  std::printf("  slowest:");
  for (std::size_t i = 0; i < std::min<std::size_t>(8, slowest.size()); ++i)
    std::printf(" %.2f (cpu %.2f, #%zu %s, %d up)", slowest[i].first, f.frames[slowest[i].second].cpu_ms,
                slowest[i].second, move_name(f.frames[slowest[i].second].move),
                f.frames[slowest[i].second].textures_made);
  std::printf("\n  textures made %zu, alive %zu (%.1f MB); logo requests to the server %zu\n", f.textures_made,
              f.textures_alive, static_cast<double>(f.texture_bytes) / 1e6, requests);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t entries = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 500000;
  const int frames = argc > 2 ? std::atoi(argv[2]) : 2000;

  veld::testing::TempDir root;
  const fs::path www = root.path() / "www", data = root.path() / "data", log = root.path() / "requests.log";
  write_logo_files(www / "logos");
  fs::create_directories(data / "home");
  veld::testing::LoopbackServer server({www, log});
  const fs::path playlist = data / "home" / "lista.m3u";
  const std::size_t bytes = veld::bench::write_playlist_file(
      playlist.string(), entries, veld::bench::LogoAddresses{server.url("/files/logos/"), logo_files});
  std::printf("entries %zu, file %.1f MB, %zu logo files on 127.0.0.1:%d\n", entries, static_cast<double>(bytes) / 1e6,
              logo_files, server.port());

  // The fonts the driver shares are built before the baseline is taken.
  { UiDriver fonts; }
  reset_peak_resident();
  const double before = peak_resident_bytes();
  const RunFigures cold = run(data, playlist, entries, frames, true);
  // Fetches of the first run cancelled at its end may still be finishing.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::vector<std::string> cold_log = logo_requests(log);
  const std::set<std::string> fetched_before(cold_log.begin(), cold_log.end());
  const std::size_t cold_requests = cold_log.size();
  const fs::path cache = data / "data" / "veldhome" / "cache" / "logos";
  const std::size_t cached = count_files_ending(cache, ".img"), failed = count_files_ending(cache, ".failed");
  report("cold cache", cold, cold_requests);
  std::printf("  in the cache: %zu logos, %zu failures\n", cached, failed);
  const double cold_peak = peak_resident_bytes();
  const double between = status_bytes("VmRSS:");
  reset_peak_resident();

  const RunFigures warm = run(data, playlist, entries, frames, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::vector<std::string> all_log = logo_requests(log);
  std::size_t again = 0;
  for (std::size_t i = cold_requests; i < all_log.size(); ++i) again += fetched_before.contains(all_log[i]);
  report("warm cache (a new AppState over the same data folder)", warm, all_log.size() - cold_requests);
  std::printf("  of those, addresses the first run had downloaded: %zu (the others were rows whose fetch the first "
              "run never started)\n", again);
  const double warm_peak = peak_resident_bytes();
  std::printf("peak memory (VmHWM): %.1f MB at the start (fonts built), %.1f MB after the first run (%.2fx the "
              "file), %.1f MB in the second (resident %.1f MB at its start); the first run's growth over the start %.1f MB "
              "(%.2fx the file)\n",
              before / 1e6, cold_peak / 1e6, cold_peak / static_cast<double>(bytes), warm_peak / 1e6, between / 1e6,
              (cold_peak - before) / 1e6, (cold_peak - before) / static_cast<double>(bytes));
  return 0;
}
