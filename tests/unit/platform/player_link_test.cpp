// The player's lasting link against real Unix sockets: replies come back,
// nothing waits on a player that stops reading and writing, and a closed or
// absent player is told apart.
#include "platform/player_link.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace veld::platform {
namespace {

using namespace std::chrono_literals;

int listen_at(const std::filesystem::path& path, bool listening = true) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || (listening && ::listen(fd, 4) != 0)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct PlayerLinkTest : ::testing::Test {
  void SetUp() override { previous = std::signal(SIGPIPE, SIG_DFL); }
  void TearDown() override { std::signal(SIGPIPE, previous); }
  testing::TempDir temp{"/tmp"};
  SystemPlayerLinks links;
  void (*previous)(int) = nullptr;
};

TEST_F(PlayerLinkTest, NobodyServing) {
  EXPECT_EQ(links.connect(temp.path() / "none"), nullptr);
  // What a killed player leaves: a bound socket nobody listens on.
  const int stale = listen_at(temp.path() / "stale", false);
  ASSERT_GE(stale, 0);
  ::close(stale);
  EXPECT_EQ(links.connect(temp.path() / "stale"), nullptr);
  EXPECT_EQ(links.connect(temp.path() / std::string(200, 'x')), nullptr) << "too long for a socket address";
}

TEST_F(PlayerLinkTest, LinesBothWaysThenTheEnd) {
  const int listener = listen_at(temp.path() / "p");
  ASSERT_GE(listener, 0);
  auto link = links.connect(temp.path() / "p");
  ASSERT_NE(link, nullptr);
  const int peer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);

  ASSERT_TRUE(link->send(R"({"command": ["get_property", "pause"], "request_id": 3})"));
  char buffer[256] = {};
  const ssize_t got = ::read(peer, buffer, sizeof buffer - 1);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0))),
            "{\"command\": [\"get_property\", \"pause\"], \"request_id\": 3}\n");

  std::string incoming;
  EXPECT_TRUE(link->poll(incoming));
  EXPECT_EQ(incoming, "") << "nothing yet, and no wait for it";
  const std::string reply = "{\"request_id\":3,\"error\":\"success\",\"data\":false}\n";
  ASSERT_EQ(::write(peer, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
  ::close(peer);
  // What came before the close is still handed over.
  EXPECT_FALSE(link->poll(incoming));
  EXPECT_EQ(incoming, reply);
  EXPECT_FALSE(link->send("{}"));
  ::close(listener);
}

TEST_F(PlayerLinkTest, APlayerThatStopsReadingNeverBlocks) {
  const int listener = listen_at(temp.path() / "p");
  ASSERT_GE(listener, 0);
  auto link = links.connect(temp.path() / "p");
  ASSERT_NE(link, nullptr);
  const int peer = ::accept(listener, nullptr, nullptr);  // and never read from or written to
  ASSERT_GE(peer, 0);

  const std::string line(1000, 'v');
  auto slowest = 0us;
  int accepted = 0;
  bool broke = false;
  std::string incoming;
  for (int i = 0; i < 2000 && !broke; ++i) {
    const auto before = std::chrono::steady_clock::now();
    broke = !link->send(line) || !link->poll(incoming);
    slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before));
    if (!broke) ++accepted;
  }
  EXPECT_TRUE(broke) << "the queue has a limit";
  EXPECT_GT(accepted, static_cast<int>(player_link_queue_limit / line.size()) - 2) << "up to the limit, queued";
  EXPECT_LT(slowest, 50ms);
  EXPECT_TRUE(incoming.empty());
  ::close(peer);
  ::close(listener);
}

}  // namespace
}  // namespace veld::platform
