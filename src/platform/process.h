// Child processes started from an argument vector, never through a shell.
// Standard streams are inherited, unless the caller gives the bytes of the
// child's standard input; none of our own descriptors leak into the child. Every started process is reaped exactly once: by try_wait or wait
// reporting its exit, or in the background after terminate, so no zombie is
// ever left and nothing on the UI thread waits for a killed child.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace veld::platform {

struct ProcessOptions {
  std::string program;              // a path, or a bare name looked up on PATH
  std::vector<std::string> args;    // arguments after the program name
  std::vector<std::string> unset_environment;  // variables removed for the child
  // The child never outlives the program, even when the program is killed.
  // Linux: it receives SIGKILL when the thread that spawned it ends, so spawn
  // it from a thread that outlives it: the UI thread, or a worker that waits
  // for it to end. Windows: it runs in a job that ends with the program.
  // end_tied_children ends all of them at once.
  bool kill_with_parent = false;
  // When set, the child's standard input is a pipe that gives these bytes and
  // then end of file; nothing of them touches the disk or the command line.
  // spawn writes them before it returns, so they are meant to be small: up to
  // a pipe buffer (4 KiB everywhere) it never waits for the child to read;
  // more waits until the child reads it or ends. A child that ends without
  // reading it all is no error (its exit code tells), and never raises
  // SIGPIPE in the program.
  std::optional<std::string> standard_input;
};

struct ProcessHandle {
  std::int64_t id = 0;  // pid on Linux
  friend bool operator==(const ProcessHandle&, const ProcessHandle&) = default;
};

// The OS error code of a failed start (errno; GetLastError on Windows).
struct SpawnError {
  int code = 0;
};

using SpawnResult = std::variant<ProcessHandle, SpawnError>;

// The OS error code of an exit query that failed; the process is kept.
struct QueryError {
  int code = 0;
};

// Still running (absent), ended with this exit code, or the query failed.
using ExitQuery = std::variant<std::optional<int>, QueryError>;

class Processes {
public:
  virtual ~Processes() = default;
  // Fails with the OS error when the program cannot be started (not found,
  // not executable), detected before this returns, or when its standard
  // input could not be made or written (the child is then ended).
  virtual SpawnResult spawn(const ProcessOptions& options) = 0;
  // Non-blocking. The exit code (128 + signal for a killed process) once the
  // process has ended; absent while it runs. After an exit was reported the
  // handle is spent.
  virtual std::optional<int> try_wait(ProcessHandle process) = 0;
  // try_wait for callers that must tell a failed query from an exit (the
  // player's supervision shows it). Non-blocking.
  virtual ExitQuery query_exit(ProcessHandle process) { return try_wait(process); }
  // Blocks until the process ends; for worker threads only.
  virtual int wait(ProcessHandle process) = 0;
  // Blocks until the process ends or `limit` has passed: the exit code as
  // try_wait gives it, absent while it still runs. For worker threads that
  // watch something while they wait. A layer without a timed wait waits for
  // the end.
  virtual std::optional<int> wait_for(ProcessHandle process, std::chrono::milliseconds limit) {
    (void)limit;
    return wait(process);
  }
  // Kills the process (exit code 1 on Windows, SIGKILL on Linux) and never
  // blocks; a process that already ended is not an error. The handle is spent.
  virtual void terminate(ProcessHandle process) = 0;
  // Kills every child started with kill_with_parent that still runs, those
  // of every thread, and never blocks; their owners still see them end. For
  // the program's exit.
  virtual void end_tied_children() {}
};

class SystemProcesses final : public Processes {
public:
  SpawnResult spawn(const ProcessOptions& options) override;
  std::optional<int> try_wait(ProcessHandle process) override;
  ExitQuery query_exit(ProcessHandle process) override;
  int wait(ProcessHandle process) override;
  std::optional<int> wait_for(ProcessHandle process, std::chrono::milliseconds limit) override;
  void terminate(ProcessHandle process) override;
  void end_tied_children() override;
};

// The one system process layer, never destroyed: detached workers that run
// curl may still use it while the program exits.
SystemProcesses& system_processes();

}  // namespace veld::platform
