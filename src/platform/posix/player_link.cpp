// The player's control channel on Linux as a lasting connection: a Unix
// stream socket in non-blocking mode.
#include "platform/player_link.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace veld::platform {
namespace {

class SocketLink final : public PlayerLink {
public:
  explicit SocketLink(int fd) : fd_(fd) {}
  ~SocketLink() override {
    if (fd_ >= 0) ::close(fd_);
  }
  SocketLink(const SocketLink&) = delete;
  SocketLink& operator=(const SocketLink&) = delete;

  bool send(std::string_view line) override {
    if (fd_ < 0) return false;
    if (queue_.size() + line.size() + 1 > player_link_queue_limit) {
      broken();
      return false;
    }
    queue_.append(line);
    queue_.push_back('\n');
    return flush();
  }

  bool poll(std::string& into) override {
    if (fd_ < 0) return false;
    if (!flush()) return false;
    char buffer[16384];
    while (true) {
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      broken();  // end of stream, or an error
      return false;
    }
  }

private:
  bool flush() {
    while (!queue_.empty()) {
      // MSG_NOSIGNAL: a reader that went away gives EPIPE, not SIGPIPE.
      const ssize_t sent = ::send(fd_, queue_.data(), queue_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) {
        queue_.erase(0, static_cast<std::size_t>(sent));
        continue;
      }
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      broken();
      return false;
    }
    return true;
  }

  void broken() {
    ::close(fd_);
    fd_ = -1;
    queue_.clear();
  }

  int fd_;
  std::string queue_;
};

}  // namespace

std::unique_ptr<PlayerLink> SystemPlayerLinks::connect(const std::filesystem::path& endpoint) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& path = endpoint.native();
  if (path.empty() || path.size() >= sizeof address.sun_path) return nullptr;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  // A Unix socket connects at once or not at all; a full backlog (a player
  // that stopped accepting) gives EAGAIN rather than a wait.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<SocketLink>(fd);
}

}  // namespace veld::platform
