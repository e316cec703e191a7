// One load in a fresh process, as the program does it (read, parse,
// classify, categories, filter), against the floor measured in the same
// run: a plain read of the same file with one memchr pass, after a first
// read that puts the file in the page cache. Also the largest resident size
// the load reaches beyond what the process held before, against the size of
// the file. Run in its own process so that nothing else counts.
#include "app/app_state.h"
#include "app/actions.h"
#include "catalog/m3u_loader.h"
#include "fake_platform.h"
#include "playlist_generator.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

long max_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// fread in 1 MiB pieces and a memchr pass over each: the lines counted.
std::size_t read_and_memchr(const std::string& path) {
  static char buffer[std::size_t{1} << 20];
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return 0;
  std::size_t lines = 0, got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    const char* p = buffer;
    const char* end = buffer + got;
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
      ++lines;
      ++p;
    }
  }
  std::fclose(f);
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t entries = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 500000;
  veld::testing::SandboxedPlatform fakes;
  const std::string path = (fakes.root.path() / "lista.m3u").string();
  const std::size_t bytes = veld::bench::write_playlist_file(path, entries);
  read_and_memchr(path);  // into the page cache
  const auto floor_start = std::chrono::steady_clock::now();
  const std::size_t lines = read_and_memchr(path);
  const double floor = seconds_since(floor_start);

  veld::AppState state(fakes.platform);
  const long before = max_rss_kib();
  const auto load_start = std::chrono::steady_clock::now();
  veld::load_playlist_file(state, path);
  const double load = seconds_since(load_start);
  const long after = max_rss_kib();
  const double peak = static_cast<double>(after - before) * 1024.0;
  std::printf("entries %zu, items %zu, lines %zu, file %.1f MB\n", entries, state.items.size(), lines,
              static_cast<double>(bytes) / 1e6);
  std::printf("read + memchr %.2f ms, whole load %.2f ms, ratio %.2f\n", floor * 1e3, load * 1e3, load / floor);
  std::printf("peak during load %.1f MB, ratio %.2f\n", peak / 1e6, peak / static_cast<double>(bytes));
  return 0;
}
