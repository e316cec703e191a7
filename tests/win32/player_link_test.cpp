// The player's lasting link against a duplex byte pipe of the test's own, as
// the player serves its channel: lines both ways, a server that stops
// reading never blocks a call, and a closed server is seen.
#include "platform/player_link.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace veld::platform {
namespace {

using namespace std::chrono_literals;

// The process id keeps names apart between test processes and the counter keeps them apart within
// one, so process 1234 gets names ending in 1234-0, then 1234-1.
std::wstring link_pipe_name() {
  static int counter = 0;
  return L"\\\\.\\pipe\\veld-link-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
}

// Without FILE_FLAG_OVERLAPPED the server's own ReadFile and WriteFile block, so a test reads only
// after the link has sent something.
HANDLE duplex_server(const std::wstring& name) {
  return CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096,
                          4096, 0, nullptr);
}

TEST(Win32PlayerLink, NobodyServing) {
  SystemPlayerLinks links;
  EXPECT_EQ(links.connect(link_pipe_name()), nullptr);
  EXPECT_EQ(links.connect({}), nullptr);
}

TEST(Win32PlayerLink, LinesBothWaysThenTheEnd) {
  SystemPlayerLinks links;
  const std::wstring name = link_pipe_name();
  const HANDLE server = duplex_server(name);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  auto link = links.connect(name);
  ASSERT_NE(link, nullptr);
  ConnectNamedPipe(server, nullptr);  // already connected: returns at once

  ASSERT_TRUE(link->send(R"({"command": ["get_property", "pause"], "request_id": 3})"));
  std::string incoming;
  // An open link with nothing to read yet still polls true; false is kept for the end.
  EXPECT_TRUE(link->poll(incoming));
  char buffer[256] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(server, buffer, sizeof buffer, &got, nullptr));
  // The newline was not in the text given to send; the link adds it to end the line.
  EXPECT_EQ(std::string(buffer, got), "{\"command\": [\"get_property\", \"pause\"], \"request_id\": 3}\n");

  const std::string reply = "{\"request_id\":3,\"error\":\"success\",\"data\":false}\n";
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(server, reply.data(), static_cast<DWORD>(reply.size()), &written, nullptr));
  // The reply may take more than one poll to arrive, so this waits for its full length, at most
  // 200 rounds of 5 ms.
  for (int i = 0; i < 200 && incoming.size() < reply.size(); ++i) {
    EXPECT_TRUE(link->poll(incoming));
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(incoming, reply);

  // Disconnecting discards whatever the client has not read, so this must come after the reply has
  // been checked.
  DisconnectNamedPipe(server);
  CloseHandle(server);
  bool open = true;
  for (int i = 0; i < 200 && open; ++i) {
    open = link->poll(incoming);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_FALSE(open) << "the closed server is seen";
  EXPECT_FALSE(link->send("{}"));
}

TEST(Win32PlayerLink, AServerThatStopsReadingNeverBlocks) {
  SystemPlayerLinks links;
  const std::wstring name = link_pipe_name();
  const HANDLE server = duplex_server(name);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  auto link = links.connect(name);
  ASSERT_NE(link, nullptr);

  // With its newline each line is 1001 bytes, so 2000 rounds offer about 2 MB to a pipe with
  // 4096-byte buffers that nobody reads.
  const std::string line(1000, 'v');
  auto slowest = 0us;
  bool broke = false;
  std::string incoming;
  for (int i = 0; i < 2000 && !broke; ++i) {
    const auto before = std::chrono::steady_clock::now();
    // Either call returning false ends the loop, and a refused send skips the poll.
    broke = !link->send(line) || !link->poll(incoming);
    // Each sample covers the send and the poll together, so the 50 ms limit holds for the pair.
    slowest = std::max(slowest,
                       std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before));
  }
  EXPECT_TRUE(broke) << "the queue has a limit";
  EXPECT_LT(slowest, 50ms);
  // The link goes first, while the server is still open and not reading, so its teardown also runs
  // with unread lines in the pipe.
  link.reset();
  CloseHandle(server);
}

}  // namespace
}  // namespace veld::platform
