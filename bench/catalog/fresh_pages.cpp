// What a load in a fresh process pays before it parses anything: reading
// the file on several threads with positional reads, and touching for the
// first time as much fresh memory as the catalog then holds (about the
// file's size for the generated lists), against the floor the load is
// measured by (one thread's fread and memchr pass over the page-cached
// file). No parser can load the file faster than this.
#include "fake_platform.h"
#include "playlist_generator.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t piece = std::size_t{256} << 10;
constexpr std::size_t page = 4096;

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::size_t read_and_memchr(const std::string& path) {
  static char buffer[std::size_t{1} << 20];
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return 0;
  std::size_t lines = 0, got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    for (const char* p = buffer; (p = static_cast<const char*>(std::memchr(p, '\n', buffer + got - p))) != nullptr; ++p)
      ++lines;
  std::fclose(f);
  return lines;
}

// Each of `threads` threads reads its share of the file and touches its
// share of `touch` fresh bytes, one write a page.
double read_and_touch(int fd, std::size_t size, std::size_t touch, unsigned threads) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<char*> kept(threads, nullptr);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      std::vector<char> buffer(piece);
      for (std::size_t at = size * t / threads, end = size * (t + 1) / threads; at < end; at += piece)
        if (pread(fd, buffer.data(), std::min(piece, end - at), static_cast<off_t>(at)) < 0) return;
      const std::size_t share = touch / threads;
      char* fresh = static_cast<char*>(std::malloc(share));
      if (fresh == nullptr) return;
      for (std::size_t i = 0; i < share; i += page) fresh[i] = 1;
      kept[t] = fresh;
    });
  for (std::thread& worker : workers) worker.join();
  const double took = ms_since(start);
  for (char* fresh : kept) std::free(fresh);
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t entries = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 500000;
  const unsigned threads = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 12;
  veld::testing::SandboxedPlatform fakes;
  const std::string path = (fakes.root.path() / "lista.m3u").string();
  const std::size_t bytes = veld::bench::write_playlist_file(path, entries);
  read_and_memchr(path);  // into the page cache
  const auto floor_start = std::chrono::steady_clock::now();
  read_and_memchr(path);
  const double floor = ms_since(floor_start);
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return 1;
  const double read_only = read_and_touch(fd, bytes, 0, threads);
  const double one = read_and_touch(fd, bytes, bytes, 1);
  const double many = read_and_touch(fd, bytes, bytes, threads);
  close(fd);
  std::printf("entries %zu, file %.1f MB, read + memchr %.2f ms\n", entries, static_cast<double>(bytes) / 1e6, floor);
  std::printf("read on %u threads %.2f ms (%.2fx)\n", threads, read_only, read_only / floor);
  std::printf("read and touch the file's size in fresh pages: 1 thread %.2f ms (%.2fx), %u threads %.2f ms (%.2fx)\n",
              one, one / floor, threads, many, many / floor);
  return 0;
}
