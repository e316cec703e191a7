// A Platform made of recording fakes, for tests that must not touch the
// machine: a private environment, scripted processes, a controllable clock.
#pragma once

#include "platform/platform.h"

#include "fake_environment.h"
#include "temp_dir.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace veld::testing {

class FakeProcesses final : public platform::Processes {
public:
  std::vector<platform::ProcessOptions> spawned;  // standard_input holds what a child was given
  std::vector<platform::ProcessHandle> terminated;
  std::map<std::int64_t, int> exit_codes;  // set to make try_wait report an exit
  std::optional<int> fail_spawn_with;      // an errno for the next spawns
  std::map<std::int64_t, int> query_errors;  // an errno query_exit reports instead
  std::int64_t next_id = 1000;

  platform::SpawnResult spawn(const platform::ProcessOptions& options) override {
    spawned.push_back(options);
    if (fail_spawn_with) return platform::SpawnError{*fail_spawn_with};
    return platform::ProcessHandle{next_id++};
  }
  std::optional<int> try_wait(platform::ProcessHandle process) override {
    auto it = exit_codes.find(process.id);
    if (it == exit_codes.end()) return std::nullopt;
    return it->second;
  }
  platform::ExitQuery query_exit(platform::ProcessHandle process) override {
    if (auto it = query_errors.find(process.id); it != query_errors.end()) return platform::QueryError{it->second};
    return try_wait(process);
  }
  int wait(platform::ProcessHandle process) override {
    auto it = exit_codes.find(process.id);
    return it == exit_codes.end() ? 0 : it->second;
  }
  void terminate(platform::ProcessHandle process) override { terminated.push_back(process); }
};

class FakeChildWindows final : public platform::ChildWindows {
public:
  struct Move {
    platform::NativeWindowHandle window;
    int x, y, width, height;
  };
  std::vector<platform::NativeWindowHandle> parents;  // one per create
  std::set<platform::NativeWindowHandle> alive;
  std::set<platform::NativeWindowHandle> visible;
  std::vector<platform::NativeWindowHandle> destroyed;
  std::vector<Move> moves;
  int shows = 0, hides = 0;  // calls, whatever the window's state
  platform::NativeWindowHandle next_id = 5000;

  std::optional<platform::NativeWindowHandle> create(platform::NativeWindowHandle parent) override {
    parents.push_back(parent);
    alive.insert(next_id);
    return next_id++;
  }
  void show(platform::NativeWindowHandle w) override {
    ++shows;
    visible.insert(w);
  }
  void hide(platform::NativeWindowHandle w) override {
    ++hides;
    visible.erase(w);
  }
  void move(platform::NativeWindowHandle w, int x, int y, int width, int height) override {
    moves.push_back({w, x, y, width, height});
  }
  void destroy(platform::NativeWindowHandle w) override {
    alive.erase(w);
    visible.erase(w);
    destroyed.push_back(w);
  }
};

class FakePipeWriter final : public platform::PipeWriter {
public:
  std::vector<std::pair<std::filesystem::path, std::string>> sent;
  bool listening = true;

  bool send(const std::filesystem::path& endpoint, std::string_view text) override {
    if (!listening) return false;
    sent.emplace_back(endpoint, std::string(text));
    return true;
  }
};

// A player's lasting link as a test scripts it: what the player "says" is
// put in `incoming`, what Veld sent is kept in `sent`.
struct FakeLinkScript {
  std::vector<std::string> sent;
  std::string incoming;
  bool open = true;
  int connects = 0;
};

class FakePlayerLink final : public platform::PlayerLink {
public:
  explicit FakePlayerLink(std::shared_ptr<FakeLinkScript> script) : script_(std::move(script)) {}
  bool send(std::string_view line) override {
    if (!script_->open) return false;
    script_->sent.emplace_back(line);
    return true;
  }
  bool poll(std::string& into) override {
    into += std::exchange(script_->incoming, {});
    return script_->open;
  }

private:
  std::shared_ptr<FakeLinkScript> script_;
};

// Connects only while `answering` is set; every link shares `script`.
class FakePlayerLinks final : public platform::PlayerLinks {
public:
  bool answering = true;
  std::shared_ptr<FakeLinkScript> script = std::make_shared<FakeLinkScript>();
  std::vector<std::filesystem::path> endpoints;
  std::unique_ptr<platform::PlayerLink> connect(const std::filesystem::path& endpoint) override {
    if (!answering) return nullptr;
    endpoints.push_back(endpoint);
    ++script->connects;
    return std::make_unique<FakePlayerLink>(script);
  }
  // One line as the player writes it.
  void say(std::string_view line) {
    script->incoming += line;
    script->incoming += '\n';
  }
};

// Reversible and recognisable; not a real protection.
class FakeDataProtection final : public platform::DataProtection {
public:
  static constexpr std::string_view prefix = "fake1:";
  std::optional<platform::ProtectionFailure> failure;  // set: every protect fails so
  platform::ProtectResult protect(std::string_view plain) override {
    if (failure) return *failure;
    std::string out(prefix);
    static constexpr char hex[] = "0123456789abcdef";
    for (unsigned char c : plain) {
      out += hex[c >> 4];
      out += hex[c & 15];
    }
    return out;
  }
  std::optional<std::string> unprotect(std::string_view stored) override {
    if (!is_protected(stored) || (stored.size() - prefix.size()) % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = prefix.size(); i < stored.size(); i += 2)
      out += static_cast<char>(std::stoi(std::string(stored.substr(i, 2)), nullptr, 16));
    return out;
  }
  bool is_protected(std::string_view stored) const override { return stored.starts_with(prefix); }
};

class FakeClock final : public platform::Clock {
public:
  std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
  platform::LocalTime local{2026, 12, 20, 21, 0, 0};

  std::chrono::steady_clock::time_point monotonic_now() const override { return now; }
  platform::LocalTime local_now() const override { return local; }
  void advance(std::chrono::steady_clock::duration d) { now += d; }
};

// Answers with `answer` when its chooser runs.
class FakeFileDialog final : public platform::FileDialog {
public:
  std::optional<std::filesystem::path> answer;
  int shown = 0;
  Chooser playlist_file_chooser() override {
    return [this] {
      ++shown;
      return answer;
    };
  }
};

// Runs every job at once on the calling thread, lending it `processes`: a
// scripted process layer is not made for other threads. The result still
// waits in its channel for the next frame. With `hold` set, jobs wait in
// `held` until run_held, as a job that takes a while does.
class InlineJobRunner final : public platform::JobRunner {
public:
  explicit InlineJobRunner(platform::Processes& processes) : processes_(processes) {}
  int started = 0;
  bool hold = false;
  std::vector<std::unique_ptr<Job>> held;
  void start(std::unique_ptr<Job> job) override {
    ++started;
    if (hold) {
      held.push_back(std::move(job));
      return;
    }
    job->run(processes_);
  }
  void run_held() {
    for (auto& job : std::exchange(held, {})) job->run(processes_);
  }

private:
  platform::Processes& processes_;
};

struct FakePlatform {
  FakeEnvironment environment;
  FakeProcesses processes;
  FakeChildWindows child_windows;
  FakePipeWriter pipe_writer;
  FakeDataProtection data_protection;
  FakeClock clock;
  FakeFileDialog file_dialog;
  InlineJobRunner jobs{processes};
  platform::Platform platform{environment, processes,  child_windows, pipe_writer,
                              data_protection, clock, file_dialog,   jobs};
};

// A FakePlatform whose HOME and XDG folders live in a TempDir.
struct SandboxedPlatform : FakePlatform {
  TempDir root;
  SandboxedPlatform() {
    environment.variables["HOME"] = (root.path() / "home").string();
    environment.variables["XDG_DATA_HOME"] = (root.path() / "data").string();
    // The same folders under their Windows names.
    environment.variables["USERPROFILE"] = environment.variables["HOME"];
    environment.variables["APPDATA"] = environment.variables["XDG_DATA_HOME"];
    environment.variables["LOCALAPPDATA"] = environment.variables["XDG_DATA_HOME"];
    std::filesystem::create_directories(root.path() / "home");
  }
  std::filesystem::path registry_file() const { return root.path() / "data" / "veldhome" / "playlists.txt"; }
};

}  // namespace veld::testing
