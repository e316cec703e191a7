// Real child processes on Windows: exit codes, failed starts, the command
// line a child reads back, its environment and inherited handles,
// termination, and the job that ends players with the program.
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/utf8_path.h"

#include "temp_dir.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

namespace veld::platform {
namespace {

using platform_test::as_handle;
using platform_test::child_program;
using platform_test::eventually;
using testing::TempDir;

ProcessOptions child(std::vector<std::string> args) {
  return ProcessOptions{child_program(), std::move(args), {}, false, {}};
}

ProcessHandle started(Processes& processes, const ProcessOptions& options) {
  auto result = processes.spawn(options);
  if (auto* error = std::get_if<SpawnError>(&result)) {
    ADD_FAILURE() << options.program << " did not start: " << os_error_text(error->code);
    return {};
  }
  return std::get<ProcessHandle>(result);
}

std::optional<int> poll_exit(Processes& processes, ProcessHandle process) {
  std::optional<int> code;
  eventually([&] { return (code = processes.try_wait(process)).has_value(); });
  return code;
}

// Whether `id` still names an open handle of ours; a spent process handle
// must have been closed, not leaked.
bool handle_open(std::int64_t id) {
  DWORD flags = 0;
  return GetHandleInformation(as_handle(id), &flags) != 0;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// A second handle on the process, to watch it after the layer gave its own up.
HANDLE watch(ProcessHandle process) {
  HANDLE copy = nullptr;
  DuplicateHandle(GetCurrentProcess(), as_handle(process.id), GetCurrentProcess(), &copy,
                  SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0);
  return copy;
}

TEST(Win32Processes, ReportsExitCodesThroughEachQuery) {
  enum class Query { try_wait, query_exit, wait };
  struct Case {
    const char* code;
    int expected;
    Query query;
  };
  const Case cases[] = {
      {"0", 0, Query::try_wait},
      {"3", 3, Query::query_exit},
      // The value GetExitCodeProcess uses for "still running": a process that
      // really ended with it has still ended.
      {"259", 259, Query::try_wait},
      {"3221225477", static_cast<int>(0xC0000005u), Query::wait},  // an access violation
  };
  SystemProcesses processes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const auto process = started(processes, child({"exit", c.code}));
    std::optional<int> code;
    switch (c.query) {
      case Query::try_wait:
        code = poll_exit(processes, process);
        break;
      case Query::query_exit:
        eventually([&] {
          code = std::get<std::optional<int>>(processes.query_exit(process));
          return code.has_value();
        });
        break;
      case Query::wait:
        code = processes.wait(process);
        break;
    }
    EXPECT_EQ(code, c.expected);
    EXPECT_FALSE(handle_open(process.id)) << "a spent handle is closed";
  }

  const auto running = started(processes, child({"sleep"}));
  EXPECT_EQ(processes.try_wait(running), std::nullopt);
  EXPECT_EQ(std::get<std::optional<int>>(processes.query_exit(running)), std::nullopt);
  processes.terminate(running);

  // A handle the system will not wait on: the query fails, the handle stays.
  const HANDLE unwaitable =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentProcessId());
  ASSERT_NE(unwaitable, nullptr);
  const ProcessHandle limited{reinterpret_cast<std::intptr_t>(unwaitable)};
  const auto failed = processes.query_exit(limited);
  ASSERT_TRUE(std::holds_alternative<QueryError>(failed));
  EXPECT_EQ(std::get<QueryError>(failed).code, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(handle_open(limited.id));
  CloseHandle(unwaitable);

  // No handle at all: no process of ours, so it has ended for its watcher.
  EXPECT_EQ(std::get<std::optional<int>>(processes.query_exit(ProcessHandle{0})), -1);
  EXPECT_EQ(processes.try_wait(ProcessHandle{0}), -1);
}

TEST(Win32Processes, FailedStartsReportTheOsError) {
  TempDir temp;
  const auto not_a_program = temp.path() / "text.exe";
  std::ofstream(not_a_program) << "not a program\n";

  struct Case {
    std::string program;
    int expected;
  };
  const Case cases[] = {
      {"veld-no-such-program.exe", ERROR_FILE_NOT_FOUND},
      {utf8_of(temp.path() / "missing.exe"), ERROR_FILE_NOT_FOUND},
      {"", ERROR_FILE_NOT_FOUND},
      {utf8_of(not_a_program), ERROR_BAD_EXE_FORMAT},
  };
  SystemProcesses processes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const auto result = processes.spawn(ProcessOptions{c.program, {}, {}, false, {}});
    ASSERT_TRUE(std::holds_alternative<SpawnError>(result));
    EXPECT_EQ(std::get<SpawnError>(result).code, c.expected);
  }

  EXPECT_EQ(os_error_text(ERROR_FILE_NOT_FOUND), "arquivo ou pasta não encontrado");
}

TEST(Win32Processes, TheChildReadsBackEveryArgumentExactly) {
  TempDir temp;
  const std::vector<std::string> tricky = {
      "",
      "plain",
      "two words",
      " leading and trailing ",
      "tab\there",
      "line\nbreak",
      "quote\"inside",
      "\"",
      "\"\"",
      "trailing\\",
      "trailing two\\\\",
      "C:\\Program Files\\Veld\\",
      "back\\\"quote",
      "\\\\\\\"",
      "a\\b\\\\c",
      "--title=Veld - ção ☃ 🎬",
      "--input-ipc-server=\\\\.\\pipe\\veld_mpv_pipe",
      "-starts-with-a-dash",
  };
  // The child also runs from a folder whose name needs quoting and UTF-8.
  const auto folder = temp.path() / path_from_utf8("pasta com espaço ção");
  std::filesystem::create_directories(folder);
  const auto copy = folder / "child.exe";
  std::filesystem::copy_file(path_from_utf8(child_program()), copy);

  SystemProcesses processes;
  for (const std::string& program : {child_program(), utf8_of(copy)}) {
    SCOPED_TRACE(program);
    const auto listing = temp.path() / "args";
    std::vector<std::string> args = {"print-args", utf8_of(listing)};
    args.insert(args.end(), tricky.begin(), tricky.end());
    ASSERT_EQ(processes.wait(started(processes, ProcessOptions{program, args, {}, false, {}})), 0);

    std::vector<std::string> received;
    std::istringstream text(read_file(listing));
    for (std::string arg; std::getline(text, arg, '\0');) received.push_back(arg);
    EXPECT_EQ(received, tricky);
  }

  // A bare name is left to the system's program search.
  EXPECT_EQ(processes.wait(started(processes, ProcessOptions{"cmd.exe", {"/c", "exit 7"}, {}, false, {}})), 7);
}

TEST(Win32Processes, UnsetEnvironmentRemovesTheNamedVariablesForTheChildOnly) {
  SetEnvironmentVariableW(L"VELD_TEST_VAR", L"1");
  SetEnvironmentVariableW(L"VELD_TEST_KEPT", L"ção ☃");
  TempDir temp;
  const auto report = temp.path() / "env";
  SystemProcesses processes;
  auto run = [&](std::vector<std::string> unset) {
    auto options = child({"getenv", utf8_of(report), "VELD_TEST_VAR", "VELD_TEST_KEPT"});
    options.unset_environment = std::move(unset);
    EXPECT_EQ(processes.wait(started(processes, options)), 0);
    return read_file(report);
  };

  // Names compare without case, as Windows compares them.
  EXPECT_EQ(run({"veld_test_var", "NOT_SET_ANYWHERE"}),
            "VELD_TEST_VAR unset\nVELD_TEST_KEPT=ção ☃\n");
  EXPECT_EQ(run({}), "VELD_TEST_VAR=1\nVELD_TEST_KEPT=ção ☃\n");
  wchar_t value[8] = {};
  EXPECT_EQ(GetEnvironmentVariableW(L"VELD_TEST_VAR", value, 8), 1u) << "ours is untouched";
  SetEnvironmentVariableW(L"VELD_TEST_VAR", nullptr);
  SetEnvironmentVariableW(L"VELD_TEST_KEPT", nullptr);
}

TEST(Win32Processes, TheChildWritesToOurStandardOutput) {
  SystemProcesses processes;
  // Our standard output, a pipe of ours that is not inheritable itself.
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, write_end);
  const auto sayer = started(processes, child({"say", "olá"}));
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(write_end);
  EXPECT_EQ(processes.wait(sayer), 0);

  char buffer[64] = {};
  DWORD got = 0;
  ASSERT_TRUE(PeekNamedPipe(read_end, buffer, sizeof buffer, &got, nullptr, nullptr));
  EXPECT_EQ(std::string(buffer, got), "olá");
  ReadFile(read_end, buffer, got, &got, nullptr);
  // With the child gone no writer may be left: our copy for it was closed.
  // (Under wine the child's console host holds its copy a little longer.)
  EXPECT_TRUE(eventually([&] {
    return !PeekNamedPipe(read_end, nullptr, 0, nullptr, &got, nullptr) &&
           GetLastError() == ERROR_BROKEN_PIPE;
  }));
  CloseHandle(read_end);
}

TEST(Win32Processes, NoOtherInheritableHandleOfOursReachesTheChild) {
  SystemProcesses processes;
  // Inheritable, as files of the C runtime are: only the handle list keeps
  // it from the child, and closing our end must leave the pipe without a
  // writer while the child runs.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inheritable, 0));
  const auto sleeper = started(processes, child({"sleep"}));
  CloseHandle(write_end);
  DWORD available = 0;
  EXPECT_FALSE(PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr))
      << "the child holds our pipe";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  CloseHandle(read_end);
  processes.terminate(sleeper);
}

// The bytes given as standard input reach the child exactly, then end of
// file; a child that ends without reading them ends spawn all the same.
TEST(Win32Processes, StandardInputGivesTheBytesThenEndOfFile) {
  TempDir temp;
  const auto copy = temp.path() / "input";
  const std::string large(256 * 1024, 'x');
  SystemProcesses processes;
  for (const std::string& input : {std::string("url = \"http://127.0.0.1:9/?password=p\"\n"), std::string(),
                                   std::string("a\0b\r\n", 5), large}) {
    SCOPED_TRACE(input.size());
    auto options = child({"copy-input", utf8_of(copy)});
    options.standard_input = input;
    EXPECT_EQ(processes.wait(started(processes, options)), 0);
    EXPECT_EQ(read_file(copy), input);
  }

  auto options = child({"exit", "3"});
  options.standard_input = large;
  EXPECT_EQ(processes.wait(started(processes, options)), 3);
}

TEST(Win32Processes, TerminateEndsWithCode1AndIsSilentOnceEnded) {
  SystemProcesses processes;
  const auto sleeper = started(processes, child({"sleep"}));
  const HANDLE watcher = watch(sleeper);
  ASSERT_NE(watcher, nullptr);
  EXPECT_EQ(processes.try_wait(sleeper), std::nullopt);
  processes.terminate(sleeper);
  EXPECT_FALSE(handle_open(sleeper.id));
  ASSERT_EQ(WaitForSingleObject(watcher, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(watcher, &code));
  EXPECT_EQ(code, 1u);
  CloseHandle(watcher);

  // Already ended but not yet polled: TerminateProcess refuses, which is fine.
  const auto ended = started(processes, child({"exit", "0"}));
  const HANDLE ended_watcher = watch(ended);
  ASSERT_EQ(WaitForSingleObject(ended_watcher, 10000), WAIT_OBJECT_0);
  processes.terminate(ended);
  EXPECT_FALSE(handle_open(ended.id));
  GetExitCodeProcess(ended_watcher, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(ended_watcher);
}

TEST(Win32Processes, KillWithParentEndsThePlayerWhenItsParentEnds) {
  SystemProcesses processes;
  TempDir temp;
  // The child starts a sleeper of its own and is killed; the sleeper must die
  // with it only when it was tied.
  auto sleeper_after_parent_dies = [&](const char* kind) -> HANDLE {
    const auto report = temp.path() / kind;
    const auto parent = started(processes, child({"spawn-sleeper", utf8_of(report), kind}));
    DWORD id = 0;
    eventually([&] {
      std::istringstream(read_file(report)) >> id;
      return id != 0;
    });
    const HANDLE sleeper = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id);
    EXPECT_NE(sleeper, nullptr) << kind << ": no sleeper";
    processes.terminate(parent);
    return sleeper;
  };

  const HANDLE tied = sleeper_after_parent_dies("tied");
  ASSERT_NE(tied, nullptr);
  EXPECT_EQ(WaitForSingleObject(tied, 10000), WAIT_OBJECT_0);
  CloseHandle(tied);

  const HANDLE untied = sleeper_after_parent_dies("free");
  ASSERT_NE(untied, nullptr);
  EXPECT_EQ(WaitForSingleObject(untied, 500), static_cast<DWORD>(WAIT_TIMEOUT));
  TerminateProcess(untied, 1);
  CloseHandle(untied);
}

TEST(Win32Processes, WaitForGivesUpAtItsLimitOrReturnsTheExit) {
  SystemProcesses processes;
  const auto sleeper = started(processes, child({"sleep"}));
  EXPECT_EQ(processes.wait_for(sleeper, std::chrono::milliseconds(100)), std::nullopt);
  EXPECT_TRUE(handle_open(sleeper.id)) << "a running process keeps its handle";
  processes.terminate(sleeper);

  const auto quick = started(processes, child({"exit", "4"}));
  EXPECT_EQ(processes.wait_for(quick, std::chrono::seconds(10)), 4);
  EXPECT_FALSE(handle_open(quick.id));
}

// At exit every tied child ends at once while its owner still holds it; an
// untied one is left alone.
TEST(Win32Processes, EndTiedChildrenKillsTheTiedOnesOnly) {
  SystemProcesses processes;
  auto tied_options = child({"sleep"});
  tied_options.kill_with_parent = true;
  const auto tied = started(processes, tied_options);
  const auto untied = started(processes, child({"sleep"}));
  processes.end_tied_children();
  EXPECT_EQ(processes.wait_for(tied, std::chrono::seconds(10)), 1);
  EXPECT_EQ(processes.try_wait(untied), std::nullopt);
  processes.terminate(untied);
}

}  // namespace
}  // namespace veld::platform
