// Runs tests/e2e/loopback_server.py on 127.0.0.1 for the lifetime of the value.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace veld::testing {

struct LoopbackServerOptions {
  std::filesystem::path root;          // served under /files/
  std::filesystem::path log;           // "METHOD PATH" per request, when not empty
  std::string xtream_user = "usuario";
  std::string xtream_pass = "senha";
};

class LoopbackServer {
public:
  explicit LoopbackServer(LoopbackServerOptions options);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" + path (path starts with "/").
  std::string url(const std::string& path) const;

private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace veld::testing
