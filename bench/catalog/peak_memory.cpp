// Peak memory of one load: the largest resident size the process reaches
// while loading a generated list, beyond what it held before, against the
// size of the file. Run in its own process so nothing else counts.
#include "app/app_state.h"
#include "app/actions.h"
#include "catalog/m3u_loader.h"
#include "fake_platform.h"
#include "playlist_generator.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

long max_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t entries = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 500000;
  veld::testing::SandboxedPlatform fakes;
  const std::string path = (fakes.root.path() / "lista.m3u").string();
  const std::size_t bytes = veld::bench::write_playlist_file(path, entries);
  veld::AppState state(fakes.platform);
  const long before = max_rss_kib();
  veld::load_playlist_file(state, path);
  const long after = max_rss_kib();
  const double peak = static_cast<double>(after - before) * 1024.0;
  std::printf("entries %zu, items %zu, file %.1f MB, peak during load %.1f MB, ratio %.2f\n", entries,
              state.items.size(), static_cast<double>(bytes) / 1e6, peak / 1e6, peak / static_cast<double>(bytes));
  return 0;
}
