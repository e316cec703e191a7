// The open-file dialog on Linux: zenity, which prints the chosen path on its
// standard output and exits 0, or exits 1 when the user cancels. It runs on a
// job's thread, which waits for it.
#include "platform/file_dialog.h"

#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veld::platform {
namespace {

constexpr const char* dialog_program = "zenity";
constexpr const char* dialog_args[] = {
    "zenity",
    "--file-selection",
    "--title=Selecionar playlist M3U",
    "--file-filter=Playlists M3U | *.m3u *.m3u8",
    nullptr,
};

// Runs `program` with its standard output captured; absent unless it exits 0.
std::optional<std::string> run_capturing_output(const char* program, char* const* argv) {
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) return std::nullopt;

  sigset_t all, previous, empty;
  ::sigfillset(&all);
  ::sigemptyset(&empty);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The thread that forked waits for the dialog until it ends, so it ends
    // before the dialog only when the program does: the dialog goes with it
    // rather than stay open with no one to answer. If the parent is already
    // gone the signal would never come, hence the check after arming it.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(127);
    // The copy made by dup2 stays open across exec; the originals close there.
    if (output[1] == STDOUT_FILENO) {
      if (::fcntl(STDOUT_FILENO, F_SETFD, 0) < 0) ::_exit(127);
    } else if (::dup2(output[1], STDOUT_FILENO) < 0) {
      ::_exit(127);
    }
    ::signal(SIGPIPE, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);
    ::execvp(program, argv);
    ::_exit(127);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(output[1]);
  if (pid < 0) {
    ::close(output[0]);
    return std::nullopt;
  }

  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(output[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(output[0]);

  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

}  // namespace

FileDialog::Chooser SystemFileDialog::playlist_file_chooser() {
  return []() -> std::optional<std::filesystem::path> {
    auto output = run_capturing_output(dialog_program, const_cast<char* const*>(dialog_args));
    if (!output) return std::nullopt;
    if (!output->empty() && output->back() == '\n') output->pop_back();
    if (output->empty()) return std::nullopt;
    return std::filesystem::path(*output);
  };
}

}  // namespace veld::platform
