// Real child processes: exit codes, failed starts, the environment and
// descriptors a child gets, and that killed children are reaped.
#include "platform/process.h"

#include "temp_dir.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veld::platform {
namespace {

using platform_test::eventually;
using testing::TempDir;

ProcessOptions shell(std::string script, std::vector<std::string> extra = {}) {
  ProcessOptions options{"/bin/sh", {"-c", std::move(script), "sh"}, {}, false, {}};
  for (auto& arg : extra) options.args.push_back(std::move(arg));
  return options;
}

ProcessHandle started(Processes& processes, const ProcessOptions& options) {
  auto result = processes.spawn(options);
  if (auto* error = std::get_if<SpawnError>(&result)) {
    ADD_FAILURE() << options.program << " did not start, errno " << error->code;
    return {};
  }
  return std::get<ProcessHandle>(result);
}

std::optional<int> poll_exit(Processes& processes, ProcessHandle process) {
  std::optional<int> code;
  eventually([&] { return (code = processes.try_wait(process)).has_value(); },
             std::chrono::seconds(10));
  return code;
}

bool process_gone(ProcessHandle process) {
  return !std::filesystem::exists("/proc/" + std::to_string(process.id));
}

char process_state(ProcessHandle process) {
  std::ifstream stat("/proc/" + std::to_string(process.id) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close_paren = line.rfind(')');
  return close_paren == std::string::npos || close_paren + 2 >= line.size()
             ? '?'
             : line[close_paren + 2];
}

TEST(SystemProcesses, ReportsExitCodesAndSignalsThroughTryWaitAndWait) {
  struct Case {
    const char* script;
    int expected;
  };
  const Case cases[] = {
      {"exit 0", 0},
      {"exit 3", 3},
      {"kill -TERM $$", 128 + SIGTERM},
      {"kill -KILL $$", 128 + SIGKILL},
  };
  SystemProcesses processes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const auto polled = started(processes, shell(c.script));
    EXPECT_EQ(poll_exit(processes, polled), c.expected);
    // The exit was reported and the child reaped: the handle is spent.
    EXPECT_EQ(processes.try_wait(polled), -1);

    const auto waited = started(processes, shell(c.script));
    EXPECT_EQ(processes.wait(waited), c.expected);
  }
}

TEST(SystemProcesses, QueryExitTellsRunningFromEnded) {
  SystemProcesses processes;
  const auto running = started(processes, shell("exec sleep 30"));
  EXPECT_EQ(std::get<std::optional<int>>(processes.query_exit(running)), std::nullopt);
  const auto quick = started(processes, shell("exit 4"));
  std::optional<int> code;
  eventually([&] { return (code = std::get<std::optional<int>>(processes.query_exit(quick))).has_value(); });
  EXPECT_EQ(code, 4);
  // Spent: no longer ours to wait for, which counts as ended.
  EXPECT_EQ(std::get<std::optional<int>>(processes.query_exit(quick)), -1);
  processes.terminate(running);
}

TEST(SystemProcesses, FailedStartsReportTheOsError) {
  TempDir temp;
  const auto not_executable = temp.path() / "script";
  std::ofstream(not_executable) << "#!/bin/sh\nexit 0\n";
  ::chmod(not_executable.c_str(), 0644);

  struct Case {
    std::string program;
    int expected;
  };
  const Case cases[] = {
      {"/nonexistent/veld-program", ENOENT},
      {"veld-no-such-program-on-path", ENOENT},
      {not_executable.string(), EACCES},
  };
  SystemProcesses processes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const auto result = processes.spawn(ProcessOptions{c.program, {}, {}, false, {}});
    ASSERT_TRUE(std::holds_alternative<SpawnError>(result));
    EXPECT_EQ(std::get<SpawnError>(result).code, c.expected);
  }
}

TEST(SystemProcesses, FindsBareNamesOnPathAndPassesArgumentsVerbatim) {
  SystemProcesses processes;
  // No shell in between: spaces, quotes, globs and empty arguments arrive as is.
  const auto process =
      started(processes, ProcessOptions{"sh",
                                        {"-c",
                                         R"(test $# -eq 3 && test "$1" = "a b;c*" && )"
                                         R"(test "$2" = "it's \"x\"" && test -z "$3")",
                                         "sh", "a b;c*", "it's \"x\"", ""},
                                        {},
                                        false,
                                        {}});
  EXPECT_EQ(processes.wait(process), 0);
}

TEST(SystemProcesses, UnsetEnvironmentRemovesExactlyTheNamedVariables) {
  ::setenv("VELD_TEST_VAR", "1", 1);
  ::setenv("VELD_TEST_VAR_KEPT", "1", 1);
  const std::string script =
      R"(test -z "${VELD_TEST_VAR+set}" && test "${VELD_TEST_VAR_KEPT}" = 1)";
  SystemProcesses processes;

  auto options = shell(script);
  options.unset_environment = {"VELD_TEST_VAR", "NOT_SET_ANYWHERE"};
  EXPECT_EQ(processes.wait(started(processes, options)), 0);

  // Without the option the child sees the variable, so the check above means something.
  EXPECT_EQ(processes.wait(started(processes, shell(script))), 1);
  ::unsetenv("VELD_TEST_VAR");
  ::unsetenv("VELD_TEST_VAR_KEPT");
}

TEST(SystemProcesses, ChildGetsOnlyDescriptorsTheParentLeftInheritable) {
  // Whatever the test runner leaves open without close-on-exec is inherited by
  // design; anything else in the child leaked from spawn itself.
  std::set<int> inheritable;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0) inheritable.insert(fd);
  }

  TempDir temp;
  const auto listing = temp.path() / "fds";
  SystemProcesses processes;
  const auto process =
      started(processes, shell(R"(exec ls -l /proc/self/fd > "$1")", {listing.string()}));
  ASSERT_EQ(processes.wait(process), 0);

  std::ifstream file(listing);
  std::string line;
  int seen = 0;
  while (std::getline(file, line)) {
    const auto arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    const auto number_start = line.rfind(' ', arrow - 1) + 1;
    const int fd = std::stoi(line.substr(number_start, arrow - number_start));
    const std::string target = line.substr(arrow + 4);
    ++seen;
    if (fd <= 2 || target.ends_with("/fd")) continue;  // std streams; ls reading the folder
    EXPECT_TRUE(inheritable.count(fd)) << "leaked descriptor " << fd << " -> " << target;
  }
  EXPECT_GE(seen, 3);
}

// The bytes given as standard input reach the child exactly, then end of
// file (cat ends). A child that ends without reading them is no error, and
// the write to its vanished reader never raises SIGPIPE, kept here at its
// default action, which would end the test.
TEST(SystemProcesses, StandardInputGivesTheBytesThenEndOfFile) {
  const auto previous = std::signal(SIGPIPE, SIG_DFL);
  TempDir temp;
  const auto copy = temp.path() / "input";
  const std::string large(1 << 20, 'x');  // far more than a pipe holds
  SystemProcesses processes;
  for (const std::string& input : {std::string("url = \"http://127.0.0.1:9/?password=p\"\n"), std::string(),
                                   std::string("a\0b\n", 4), large}) {
    SCOPED_TRACE(input.size());
    auto options = shell(R"(exec cat > "$1")", {copy.string()});
    options.standard_input = input;
    EXPECT_EQ(processes.wait(started(processes, options)), 0);
    std::ifstream file(copy, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), input);
  }

  auto options = shell("exit 3");
  options.standard_input = large;
  EXPECT_EQ(processes.wait(started(processes, options)), 3);
  std::signal(SIGPIPE, previous);
}

TEST(SystemProcesses, TerminateKillsAndReapsWithoutLeavingAZombie) {
  SystemProcesses processes;
  const auto sleeper = started(processes, ProcessOptions{"sleep", {"30"}, {}, false, {}});
  EXPECT_EQ(processes.try_wait(sleeper), std::nullopt);
  processes.terminate(sleeper);
  EXPECT_TRUE(eventually([&] { return process_gone(sleeper); }))
      << "state " << process_state(sleeper);

  // A child that already ended is still waiting to be reaped: terminate does it.
  const auto ended = started(processes, ProcessOptions{"true", {}, {}, false, {}});
  ASSERT_TRUE(eventually([&] { return process_state(ended) == 'Z'; }));
  processes.terminate(ended);
  EXPECT_TRUE(eventually([&] { return process_gone(ended); }));
}

TEST(SystemProcesses, KillWithParentEndsTheChildWhenTheSpawningThreadEnds) {
  SystemProcesses processes;
  auto spawn_from_thread = [&](bool kill_with_parent) {
    ProcessHandle handle;
    std::thread([&] {
      handle = started(processes, ProcessOptions{"sleep", {"30"}, {}, kill_with_parent, {}});
    }).join();
    return handle;
  };

  const auto tied = spawn_from_thread(true);
  EXPECT_EQ(poll_exit(processes, tied), 128 + SIGKILL);

  const auto untied = spawn_from_thread(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(processes.try_wait(untied), std::nullopt);
  processes.terminate(untied);
  EXPECT_TRUE(eventually([&] { return process_gone(untied); }));
}

// The wait of a worker that watches something meanwhile: it returns at the
// limit while the child runs, and with the exit code once it has ended.
TEST(SystemProcesses, WaitForGivesUpAtItsLimitOrReturnsTheExit) {
  SystemProcesses processes;
  const auto sleeper = started(processes, ProcessOptions{"sleep", {"30"}, {}, false, {}});
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(processes.wait_for(sleeper, std::chrono::milliseconds(100)), std::nullopt);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
  processes.terminate(sleeper);

  const auto quick = started(processes, shell("exit 4"));
  EXPECT_EQ(processes.wait_for(quick, std::chrono::seconds(10)), 4);
}

// At exit every tied child ends at once, whichever thread started it and
// while that thread still waits for it; an untied one is left alone.
TEST(SystemProcesses, EndTiedChildrenKillsTheTiedOnesOnly) {
  SystemProcesses processes;
  std::atomic<bool> running{false};
  std::optional<int> waited;
  std::thread worker([&] {
    const auto tied = started(processes, ProcessOptions{"sleep", {"30"}, {}, true, {}});
    running = true;
    waited = processes.wait(tied);
  });
  const auto untied = started(processes, ProcessOptions{"sleep", {"30"}, {}, false, {}});
  ASSERT_TRUE(eventually([&] { return running.load(); }));
  processes.end_tied_children();
  worker.join();
  EXPECT_EQ(waited, 128 + SIGKILL);
  EXPECT_EQ(processes.try_wait(untied), std::nullopt);
  processes.terminate(untied);
  processes.end_tied_children();  // with none left, nothing happens
}

}  // namespace
}  // namespace veld::platform
