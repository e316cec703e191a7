// The player's control channel on Linux: a Unix stream socket. One connection
// per message, as the reader expects: the text, then "\n" as a second write.
#include "platform/pipe_writer.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace veld::platform {
namespace {

// A player that hangs with a full backlog would otherwise block connect, and
// one that stops reading would block send, on the UI thread.
constexpr timeval send_timeout{2, 0};

void send_all(int fd, std::string_view text) {
  while (!text.empty()) {
    // MSG_NOSIGNAL: a reader that went away gives EPIPE, not SIGPIPE.
    const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
}

}  // namespace

bool SystemPipeWriter::send(const std::filesystem::path& endpoint, std::string_view text) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& path = endpoint.native();
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return false;
  }
  send_all(fd, text);
  send_all(fd, "\n");
  ::close(fd);
  return true;
}

}  // namespace veld::platform
