// The control-channel writer against real Unix sockets in a scratch folder.
#include "platform/pipe_writer.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <future>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace veld::platform {
namespace {

using testing::TempDir;

// A listening socket at `path`; -1 when it cannot be made.
int listen_at(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Accepts one connection and reads it to the end.
std::string accept_and_read(int listener) {
  const int connection = ::accept(listener, nullptr, nullptr);
  if (connection < 0) return "<accept failed>";
  std::string received;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(connection, buffer, sizeof buffer)) > 0) {
    received.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(connection);
  return received;
}

class SystemPipeWriterTest : public ::testing::Test {
protected:
  // SIGPIPE keeps its default action, so a write that raised it would end the test.
  void SetUp() override { previous_ = std::signal(SIGPIPE, SIG_DFL); }
  void TearDown() override { std::signal(SIGPIPE, previous_); }

  TempDir temp_{"/tmp"};  // short, so socket paths fit in sun_path
  SystemPipeWriter writer_;
  void (*previous_)(int) = nullptr;
};

TEST_F(SystemPipeWriterTest, DeliversTheTextThenANewline) {
  const auto path = temp_.path() / "veld_mpv_pipe";
  const int listener = listen_at(path);
  ASSERT_GE(listener, 0);
  for (const std::string& text : {std::string(R"({"command":["set_property","pause",true]})"), std::string()}) {
    auto received = std::async(std::launch::async, accept_and_read, listener);
    EXPECT_TRUE(writer_.send(path, text));
    EXPECT_EQ(received.get(), text + "\n");
  }
  ::close(listener);
}

TEST_F(SystemPipeWriterTest, FalseWhenNoOneListens) {
  const auto stale = temp_.path() / "stale";
  const int listener = listen_at(stale);
  ASSERT_GE(listener, 0);
  ::close(listener);  // the socket file stays behind, as after a killed player
  const auto regular = temp_.path() / "file";
  std::ofstream(regular) << "x";

  const std::filesystem::path endpoints[] = {
      temp_.path() / "missing",
      stale,
      regular,
      std::filesystem::path("/tmp") / std::string(200, 'a'),  // longer than sun_path
      {},
  };
  for (const auto& endpoint : endpoints) {
    SCOPED_TRACE(endpoint);
    EXPECT_FALSE(writer_.send(endpoint, "{}"));
  }
}

TEST_F(SystemPipeWriterTest, AReaderThatHangsUpRaisesNoSigpipe) {
  const auto path = temp_.path() / "closing";
  const int listener = listen_at(path);
  ASSERT_GE(listener, 0);
  auto closer = std::async(std::launch::async, [listener] {
    ::close(::accept(listener, nullptr, nullptr));
  });
  // Larger than the socket buffer, so the write is still going when the
  // reader hangs up and both writes meet a closed connection.
  EXPECT_TRUE(writer_.send(path, std::string(4 << 20, 'x')));
  closer.get();
  ::close(listener);
}

}  // namespace
}  // namespace veld::platform
