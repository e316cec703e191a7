/*
 * Runs a Python server as a child process and reads its port from the first line it prints. The
 * constructor blocks on a pipe until that line comes, so url() has a port to use. The destructor
 * stops and reaps the child.
 */
#include "loopback_server.h"

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace veld::testing {

LoopbackServer::LoopbackServer(LoopbackServerOptions options) {
  const std::string script = std::string(VELD_SOURCE_DIR) + "/tests/e2e/loopback_server.py";
  std::vector<std::string> args = {"python3", script, "--root", options.root.string(),
                                   "--xtream-user", options.xtream_user, "--xtream-pass", options.xtream_pass};
  if (!options.log.empty()) {
    args.push_back("--log");
    args.push_back(options.log.string());
  }
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp("python3", argv.data());
    _exit(127);
  }
  // While the parent held this write end, fgets would never see end of file if the child ended
  // without printing.
  close(out[1]);
  std::FILE* in = fdopen(out[0], "r");
  char line[64] = {};
  const bool got = in && std::fgets(line, sizeof line, in) && std::sscanf(line, "PORT %d", &port_) == 1;
  if (in) std::fclose(in);
  if (!got) {
    // A constructor that throws gets no destructor call, so the child must be ended and reaped
    // here.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("the loopback server did not start");
  }
}

LoopbackServer::~LoopbackServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace veld::testing
