// Guide reading against its floor, on generated guides of about 10 MB and
// 100 MB: the guide job's read and parse (read_guide_file) side by side with a
// plain read of the file and one memchr pass over it, both in this process
// and each in a fresh process of its own (a new heap, as the program's first
// guide finds it), with the peak memory of the fresh process reading each
// guide.
//
//   bench_guide                 the tables, the ratios and the peak memory
//   bench_guide --fresh [R]     only the fresh processes, R rounds (7)
//   bench_guide --worker N [R]  N channels × 7 days through the real guide
//                               job (curl, file://) while a frame loop polls,
//                               R times (2 by default); 20000 channels make
//                               about 1 GB
//   bench_guide --bomb [MIB]    gzip files of a few MB holding GiBs of spaces
//                               inside one programme block, each read by a
//                               fresh process: time, peak memory, outcome;
//                               with MIB, one open block of MIB MiB only
#include "guide_generator.h"

#include "app/app_state.h"
#include "app/actions.h"
#include "app/poll_jobs.h"
#include "guide/download.h"
#include "guide/guide_file.h"
#include "guide/xmltv.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace veld;
using veld::bench::write_guide;
using veld::bench::write_gzip_bomb;

namespace {

struct Scratch {
  fs::path path;
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "veld-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

std::string read_whole(const fs::path& path) {
  std::string text(fs::file_size(path), '\0');
  std::FILE* f = std::fopen(path.string().c_str(), "rb");
  const std::size_t got = std::fread(text.data(), 1, text.size(), f);
  std::fclose(f);
  text.resize(got);
  return text;
}

void read_and_memchr(benchmark::State& state, fs::path path) {
  for (auto _ : state) {
    const std::string text = read_whole(path);
    benchmark::DoNotOptimize(std::memchr(text.data(), '\x01', text.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}

void read_guide(benchmark::State& state, fs::path path) {
  for (auto _ : state) {
    auto result = read_guide_file(path);
    benchmark::DoNotOptimize(result);
    // The job hands its guide over; releasing it is not part of the read.
    state.PauseTiming();
    result = GuideReadError{};
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}

void parse_in_memory(benchmark::State& state, fs::path path) {
  const std::string text = read_whole(path);
  for (auto _ : state) {
    ProgrammeGuide guide = parse_xmltv(text);
    benchmark::DoNotOptimize(guide);
    state.PauseTiming();
    guide = {};
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Keeps each run's mean real time for the ratios printed at the end.
class Recorder : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / 1e3;  // reported in ms
  }
};

// A field of /proc/self/status in KiB: "VmHWM", the high-water mark of this
// process's resident memory, or "VmRSS", what it holds now. Unlike ru_maxrss
// the mark starts afresh at exec, so a child started from a big parent
// reports only its own peak.
long status_kb(const char* field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  const std::string pattern = std::string(field) + ": %ld kB";
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::sscanf(line, pattern.c_str(), &kb) == 1) break;
  std::fclose(status);
  return kb;
}

long peak_rss_kb() { return status_kb("VmHWM"); }

struct FreshRead {
  long peak_kb = -1;
  double seconds = 0.0;  // of the read alone, without the process start
  std::string outcome;   // "N programas em M canais", or the reader's message
};

// A fresh process that reads `guide` (`mode` "--peak") or only reads it and
// looks for a byte (`mode` "--floor"): its peak resident memory, the time
// of that work and what it read.
FreshRead read_in_fresh_process(const char* self, const fs::path& guide, const char* mode = "--peak") {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::execl("/proc/self/exe", self, mode, guide.string().c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buffer[512];
  ssize_t got = 0;
  while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  ::close(out[0]);
  ::waitpid(pid, nullptr, 0);
  FreshRead read;
  const std::size_t eol = text.find('\n');
  if (eol == std::string::npos) return read;
  if (std::sscanf(text.c_str(), "%ld %lf", &read.peak_kb, &read.seconds) < 1) read.peak_kb = -1;
  read.outcome = text.substr(eol + 1);
  while (!read.outcome.empty() && read.outcome.back() == '\n') read.outcome.pop_back();
  return read;
}

// Guides of a few MB that decompress to GiBs: one programme block of spaces,
// left open (the scan ends in it) or closed and followed by one programme,
// on both sides of the reader's limit of 2 GiB of text.
int bomb_check(const char* self, std::uint64_t only_mib) {
  Scratch scratch;
  constexpr std::uint64_t gib = std::uint64_t{1} << 30;
  const std::string head = "<programme channel=\"a\">";
  const std::string after = "</programme>\n<programme channel=\"b\"><title>Depois</title></programme>\n";
  struct Bomb {
    const char* what;
    std::uint64_t spaces;
    std::string tail;
  };
  const Bomb bombs[] = {
      {"open block, 5 GiB of spaces", 5 * gib, ""},
      {"closed block of 1.5 GiB, then a programme", gib + gib / 2, after},
      {"text of exactly 2 GiB", 2 * gib - head.size() - after.size(), after},
      {"text of 2 GiB + 1 byte", 2 * gib - head.size() - after.size() + 1, after},
  };
  const std::string only_what = "open block, " + std::to_string(only_mib) + " MiB of spaces";
  const Bomb only[] = {{only_what.c_str(), only_mib << 20, ""}};
  std::printf("| guide | file | text | read in | peak RSS | outcome |\n|---|---|---|---|---|---|\n");
  for (const Bomb& bomb : only_mib == 0 ? std::span<const Bomb>(bombs) : std::span<const Bomb>(only)) {
    const fs::path file = scratch.path / "bomb.xml.gz";
    const std::uint64_t size = write_gzip_bomb(file, head, bomb.spaces, bomb.tail);
    if (size == 0) return 1;
    const auto started = std::chrono::steady_clock::now();
    const FreshRead read = read_in_fresh_process(self, file);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::uint64_t text = head.size() + bomb.spaces + bomb.tail.size();
    std::printf("| %s | %.1f MB | %llu bytes | %.1f s | %.1f MB | %s |\n", bomb.what, static_cast<double>(size) / 1e6,
                static_cast<unsigned long long>(text), seconds, static_cast<double>(read.peak_kb) / 1024.0,
                read.outcome.c_str());
    fs::remove(file);
  }
  return 0;
}

// The guide job on a worker while this thread polls like the frame loop
// does, every 16 ms; reports how long the longest poll took. Run at least
// twice, so later results also replace a guide of the same size.
int worker_check(std::size_t channels, int rounds) {
  Scratch scratch;
  ::setenv("XDG_DATA_HOME", (scratch.path / "data").c_str(), 1);
  ::setenv("HOME", (scratch.path / "home").c_str(), 1);
  const fs::path file = scratch.path / "big.xml";
  const auto generated = write_guide(file, {channels, 7, 1});
  std::printf("guide: %zu channels x 7 days, %.1f MB\n", channels, static_cast<double>(generated) / 1e6);

  platform::SystemPlatform system;
  AppState state(system.platform());
  for (int round = 1; round <= rounds; ++round) {
    const auto started = std::chrono::steady_clock::now();
    start_guide_download(state, std::string("file://") + file.string());
    double longest_poll_ms = 0.0;
    int polls = 0;
    while (state.guide_job_busy) {
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
      const auto before = std::chrono::steady_clock::now();
      poll_jobs(state);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
      longest_poll_ms = std::max(longest_poll_ms, ms);
      ++polls;
    }
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // What the process holds once the result is applied (the old guide, if
    // any, is freed by a job of its own meanwhile) against the most it held.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::printf("round %d: %s\n  %.1f s on the worker, %d frames polled, longest poll %.1f ms, peak RSS %.0f MB,"
                " RSS after %.0f MB\n",
                round, state.guide_status.c_str(), total, polls, longest_poll_ms,
                static_cast<double>(peak_rss_kb()) / 1024.0, static_cast<double>(status_kb("VmRSS")) / 1024.0);
  }
  return 0;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// Each guide read by fresh processes, alternately the floor and the guide
// reader, `rounds` times each, after one read that brings the file into the
// page cache: the medians, their ratio and the reader's peak memory.
void fresh_table(const char* self, const std::vector<std::pair<std::string, fs::path>>& files, int rounds) {
  std::printf("\nFresh processes (median of %d each, alternating):\n\n", rounds);
  std::printf("| guide | size | fread + memchr | read_guide_file | ratio | peak RSS | peak / size | read |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (const auto& [label, file] : files) {
    const double size_mb = static_cast<double>(fs::file_size(file)) / 1e6;
    read_in_fresh_process(self, file, "--floor");
    std::vector<double> floors, reads, peaks;
    std::string outcome;
    for (int i = 0; i < rounds; ++i) {
      floors.push_back(read_in_fresh_process(self, file, "--floor").seconds);
      const FreshRead read = read_in_fresh_process(self, file);
      reads.push_back(read.seconds);
      peaks.push_back(static_cast<double>(read.peak_kb) * 1024.0 / 1e6);
      outcome = read.outcome;
    }
    const double floor = median(floors), job = median(reads), peak_mb = median(peaks);
    std::printf("| %s | %.1f MB | %.3f s | %.3f s | %.2fx | %.0f MB | %.2fx | %s |\n", label.c_str(), size_mb, floor, job,
                floor > 0 ? job / floor : 0.0, peak_mb, peak_mb / size_mb, outcome.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--floor") {
    const auto started = std::chrono::steady_clock::now();
    const std::string text = read_whole(argv[2]);
    benchmark::DoNotOptimize(std::memchr(text.data(), '\x01', text.size()));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%ld %.6f\n%zu bytes\n", peak_rss_kb(), seconds, text.size());
    return 0;
  }
  if (argc == 3 && std::string_view(argv[1]) == "--peak") {
    const auto started = std::chrono::steady_clock::now();
    auto result = read_guide_file(argv[2]);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%ld %.6f\n", peak_rss_kb(), seconds);
    if (const auto* failure = std::get_if<GuideReadError>(&result)) {
      std::printf("%s\n", failure->message.c_str());
      return 1;
    }
    const ProgrammeGuide& guide = std::get<ProgrammeGuide>(result);
    std::size_t programmes = 0;
    for (const auto& [channel, list] : guide) programmes += list.size();
    std::printf("%zu programas em %zu canais\n", programmes, guide.size());
    return 0;
  }
  if ((argc == 3 || argc == 4) && std::string_view(argv[1]) == "--worker")
    return worker_check(std::strtoul(argv[2], nullptr, 10), argc == 4 ? std::atoi(argv[3]) : 2);
  if ((argc == 2 || argc == 3) && std::string_view(argv[1]) == "--bomb")
    return bomb_check(argv[0], argc == 3 ? std::strtoull(argv[2], nullptr, 10) : 0);

  const bool fresh_only = argc >= 2 && std::string_view(argv[1]) == "--fresh";
  Scratch scratch;
  const std::vector<std::pair<std::string, std::size_t>> sizes = {{"10MB", 200}, {"100MB", 2000}};
  std::vector<std::pair<std::string, fs::path>> files;
  for (const auto& [label, channels] : sizes) {
    const fs::path file = scratch.path / (std::string("guide_") + label + ".xml");
    write_guide(file, {channels, 7, 20261220});
    files.emplace_back(label, file);
    if (fresh_only) continue;
    // Interleaved per size, so each pair runs under the same conditions.
    for (const auto& [name, body] : {std::pair{"read_memchr/", &read_and_memchr}, std::pair{"read_guide_file/", &read_guide},
                                     std::pair{"parse_xmltv_in_memory/", &parse_in_memory}})
      benchmark::RegisterBenchmark((name + label).c_str(), body, file)->Unit(benchmark::kMillisecond)->Repetitions(5);
  }
  if (fresh_only) {
    fresh_table(argv[0], files, argc == 3 ? std::atoi(argv[2]) : 7);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::AddCustomContext("note", "median of the repetitions; compare ratios within one run");
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);

  std::printf("\n| guide | size | read + memchr | read_guide_file | ratio | parse in memory | peak RSS | peak / size |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (const auto& [label, file] : files) {
    const double size_mb = static_cast<double>(fs::file_size(file)) / 1e6;
    const double floor = recorder.seconds["read_memchr/" + label];
    const double job = recorder.seconds["read_guide_file/" + label];
    const double parse = recorder.seconds["parse_xmltv_in_memory/" + label];
    const double peak_mb = static_cast<double>(read_in_fresh_process(argv[0], file).peak_kb) * 1024.0 / 1e6;
    std::printf("| %s | %.1f MB | %.3f s | %.3f s | %.2fx | %.3f s | %.0f MB | %.2fx |\n", label.c_str(), size_mb,
                floor, job, floor > 0 ? job / floor : 0.0, parse, peak_mb, peak_mb / size_mb);
  }
  fresh_table(argv[0], files, 7);
  benchmark::Shutdown();
  return 0;
}
