// Child processes on Linux: vfork and execvpe with an argument vector. vfork,
// not fork: a fork copies the page tables of the whole program while holding
// its memory map, and every other thread's page fault waits for that (tens of
// milliseconds for a program of a few hundred megabytes, frames the window
// misses); a vfork child borrows the memory until its exec, and what it does
// before then touches only its own stack frame. An exec
// failure travels back through a close-on-exec pipe, so spawn reports "not
// found" or "not executable" itself. A given standard input goes through a
// second pipe, written once the program runs. Killed children are reaped on
// a background thread, so none is left a zombie and the caller never waits.
#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace veld::platform {
namespace {

// Only real child ids: waitpid and kill give 0 and -1 meanings of their own
// (the whole process group, every process we may signal).
bool valid_pid(std::int64_t id) { return id > 0 && id <= INT_MAX; }

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

pid_t wait_retrying(pid_t pid, int* status, int flags) {
  pid_t result;
  do {
    result = ::waitpid(pid, status, flags);
  } while (result == -1 && errno == EINTR);
  return result;
}

// The children started with kill_with_parent and not reaped yet, of every
// instance and thread, for end_tied_children. A tied child is reaped and
// signalled only under the lock, so no signal can reach its pid once it was
// reaped and may name another process. Never destroyed: detached workers
// reap their children while the program exits.
struct TiedChildren {
  std::mutex mutex;
  std::set<pid_t> pids;
};

TiedChildren& tied_children() {
  static auto* children = new TiedChildren();
  return *children;
}

// What waitpid gave, and its errno.
struct Reaped {
  pid_t result = -1;
  int error = 0;
};

// waitpid without blocking, which keeps the tied list in step. With
// WNOHANG only: the lock is held throughout.
Reaped reap_now(pid_t pid, int* status) {
  TiedChildren& tied = tied_children();
  const std::lock_guard lock(tied.mutex);
  Reaped reaped;
  reaped.result = wait_retrying(pid, status, WNOHANG);
  reaped.error = reaped.result < 0 ? errno : 0;
  // ECHILD: reaped elsewhere, or never ours; either way no longer a child.
  if (reaped.result == pid || reaped.error == ECHILD) tied.pids.erase(pid);
  return reaped;
}

// Blocks until the child has ended, without reaping it. False when it is
// not a child of ours.
bool wait_for_end(pid_t pid) {
  siginfo_t info{};
  int result;
  do {
    result = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  } while (result == -1 && errno == EINTR);
  return result == 0;
}

bool is_unset(const char* entry, const std::vector<std::string>& names) {
  const char* equals = std::strchr(entry, '=');
  const std::string_view name(entry, equals ? static_cast<std::size_t>(equals - entry)
                                            : std::strlen(entry));
  for (const auto& unset : names) {
    if (name == unset) return true;
  }
  return false;
}

[[noreturn]] void report_and_exit(int report_fd, int error) {
  ssize_t written;
  do {
    written = ::write(report_fd, &error, sizeof error);
  } while (written == -1 && errno == EINTR);
  ::_exit(127);
}

// Makes `input_fd` (close-on-exec) the child's standard input, keeping the
// report pipe clear of descriptor 0. False with errno set on failure.
bool take_standard_input(int input_fd, int& report_fd) {
  if (input_fd == STDIN_FILENO) return ::fcntl(STDIN_FILENO, F_SETFD, 0) == 0;
  if (report_fd == STDIN_FILENO) {
    report_fd = ::fcntl(report_fd, F_DUPFD_CLOEXEC, 3);
    if (report_fd < 0) return false;
  }
  int result;
  do {
    result = ::dup2(input_fd, STDIN_FILENO);  // the copy is not close-on-exec
  } while (result == -1 && errno == EINTR);
  return result == STDIN_FILENO;
}

// Everything here runs between vfork and exec, in the parent's memory:
// system calls only, no writes but to this frame's own variables, and never a
// return. `input_fd` is the read end of the standard input pipe, or -1.
[[noreturn]] void run_child(const char* program, char* const* argv, char* const* envp,
                            int report_fd, int input_fd, bool kill_with_parent, pid_t parent,
                            const sigset_t* empty_mask) {
  if (kill_with_parent) {
    // The signal follows the thread that forked us, which is still inside
    // spawn. If the program has already gone it would never come, hence the
    // check after arming it.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
  }
  if (input_fd >= 0 && !take_standard_input(input_fd, report_fd)) report_and_exit(report_fd, errno);
  ::signal(SIGPIPE, SIG_DFL);
  ::sigprocmask(SIG_SETMASK, empty_mask, nullptr);
  ::execvpe(program, argv, envp);
  report_and_exit(report_fd, errno);
}

// Writes a child's standard input and reports the errno that stopped it, 0
// when all went. SIGPIPE is blocked in this thread meanwhile and the one a
// write to a vanished reader raises is taken back, so a child that ended
// without reading gives EPIPE and never ends the program.
int write_input(int fd, std::string_view bytes) {
  sigset_t pipe_signal, previous, pending;
  ::sigemptyset(&pipe_signal);
  ::sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  // One already waiting was not raised by us and is left for its owner.
  const bool was_pending = ::sigpending(&pending) == 0 && ::sigismember(&pending, SIGPIPE) == 1;
  int error = 0;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (error == EPIPE && !was_pending) {
    const timespec no_wait{};
    while (::sigtimedwait(&pipe_signal, nullptr, &no_wait) == -1 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return error;
}

void close_if_open(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace

SpawnResult SystemProcesses::spawn(const ProcessOptions& options) {
  // Everything the child needs is built here, before vfork: the child may not
  // allocate.
  std::vector<char*> argv;
  argv.reserve(options.args.size() + 2);
  argv.push_back(const_cast<char*>(options.program.c_str()));
  for (const auto& arg : options.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  std::vector<char*> envp;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (!is_unset(*entry, options.unset_environment)) envp.push_back(*entry);
  }
  envp.push_back(nullptr);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return SpawnError{errno};
  // Both ends close-on-exec: the child's copy of the read end is made its
  // standard input, and no other child started meanwhile keeps either.
  int input[2] = {-1, -1};
  if (options.standard_input && ::pipe2(input, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return SpawnError{error};
  }

  sigset_t all, previous, empty;
  ::sigfillset(&all);
  ::sigemptyset(&empty);
  // Blocked across vfork so that none of our handlers runs in the child,
  // where it would write into our memory.
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t parent = ::getpid();
  const pid_t pid = ::vfork();
  if (pid == 0) {
    ::close(report[0]);
    run_child(options.program.c_str(), argv.data(), envp.data(), report[1], input[0],
              options.kill_with_parent, parent, &empty);
  }
  const int fork_error = errno;
  if (pid > 0 && options.kill_with_parent) {
    TiedChildren& tied = tied_children();
    const std::lock_guard lock(tied.mutex);
    tied.pids.insert(pid);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(report[1]);
  // The child's end: with ours closed, a child that has ended makes the
  // writes below fail instead of wait.
  close_if_open(input[0]);
  if (pid < 0) {
    ::close(report[0]);
    close_if_open(input[1]);
    return SpawnError{fork_error};
  }

  // End of file means exec succeeded and closed the pipe; otherwise the
  // child wrote its errno and is about to exit.
  int child_error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &child_error, sizeof child_error);
  } while (got == -1 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof child_error)) {
    close_if_open(input[1]);
    wait_for_end(pid);
    reap_now(pid, nullptr);
    return SpawnError{child_error};
  }
  if (options.standard_input) {
    const int error = write_input(input[1], *options.standard_input);
    ::close(input[1]);  // end of file for the child
    // EPIPE: the child stopped reading or ended, which its exit code tells.
    // Anything else left it with part of its input, which it must not act on.
    if (error != 0 && error != EPIPE) {
      terminate(ProcessHandle{pid});
      return SpawnError{error};
    }
  }
  return ProcessHandle{pid};
}

std::optional<int> SystemProcesses::try_wait(ProcessHandle process) {
  if (!valid_pid(process.id)) return -1;
  int status = 0;
  const Reaped reaped = reap_now(static_cast<pid_t>(process.id), &status);
  if (reaped.result == 0) return std::nullopt;
  // ECHILD: reaped elsewhere, or never ours. Either way it has ended for us.
  if (reaped.result < 0) return -1;
  return exit_code_of(status);
}

ExitQuery SystemProcesses::query_exit(ProcessHandle process) {
  if (!valid_pid(process.id)) return std::optional<int>{-1};
  int status = 0;
  const Reaped reaped = reap_now(static_cast<pid_t>(process.id), &status);
  if (reaped.result == 0) return std::optional<int>{};
  if (reaped.result > 0) return std::optional<int>{exit_code_of(status)};
  // ECHILD: the process is no longer ours to wait for (reaped elsewhere), so
  // for its watcher it has ended; anything else is a failed query.
  if (reaped.error == ECHILD) return std::optional<int>{-1};
  return QueryError{reaped.error};
}

int SystemProcesses::wait(ProcessHandle process) {
  if (!valid_pid(process.id)) return -1;
  const auto pid = static_cast<pid_t>(process.id);
  int status = 0;
  // Ended but not reaped yet: reap_now finds it at once.
  if (!wait_for_end(pid)) {
    reap_now(pid, nullptr);
    return -1;
  }
  if (reap_now(pid, &status).result != pid) return -1;
  return exit_code_of(status);
}

std::optional<int> SystemProcesses::wait_for(ProcessHandle process, std::chrono::milliseconds limit) {
  // Short naps: a check costs one system call, and an exit is seen within a
  // nap of it.
  constexpr std::chrono::milliseconds nap(10);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (auto code = try_wait(process)) return code;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(deadline - now, nap));
  }
}

void SystemProcesses::terminate(ProcessHandle process) {
  if (!valid_pid(process.id)) return;
  const auto pid = static_cast<pid_t>(process.id);
  {
    // Out of the tied list before the kill: the reaper below does not keep
    // the list, so end_tied_children must not signal this pid any more.
    TiedChildren& tied = tied_children();
    const std::lock_guard lock(tied.mutex);
    tied.pids.erase(pid);
    ::kill(pid, SIGKILL);
  }
  try {
    std::thread([pid] { wait_retrying(pid, nullptr, 0); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: SIGKILL is usually delivered at once, so one
    // non-blocking attempt is the best we can do without blocking.
    wait_retrying(pid, nullptr, WNOHANG);
  }
}

void SystemProcesses::end_tied_children() {
  TiedChildren& tied = tied_children();
  const std::lock_guard lock(tied.mutex);
  // Each stays listed until its owner reaps it.
  for (const pid_t pid : tied.pids) ::kill(pid, SIGKILL);
}

}  // namespace veld::platform
