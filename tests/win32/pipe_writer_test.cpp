// The control-channel writer against named-pipe servers of the test's own,
// in message mode, so each write the writer makes arrives as one message.
#include "platform/pipe_writer.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace veld::platform {
namespace {

std::wstring unique_pipe_name() {
  static int counter = 0;
  return L"\\\\.\\pipe\\veld-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(counter++);
}

// One pipe instance, listening from construction on as the player's are, so
// a client may connect before anyone reads.
class PipeServer {
public:
  explicit PipeServer(const std::wstring& name) {
    pipe_ = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                             PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096,
                             0, nullptr);
    overlapped_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (pipe_ == INVALID_HANDLE_VALUE || ConnectNamedPipe(pipe_, &overlapped_)) return;
    const DWORD error = GetLastError();
    listening_ = error == ERROR_IO_PENDING || error == ERROR_PIPE_CONNECTED;
    if (error == ERROR_PIPE_CONNECTED) SetEvent(overlapped_.hEvent);
  }
  ~PipeServer() {
    if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
    CloseHandle(overlapped_.hEvent);
  }
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;

  bool listening() const { return listening_; }

  // Waits for the client, then reads its messages until it closes its end.
  std::vector<std::string> messages() {
    DWORD got = 0;
    // A writer that never came must fail the test, not hang it.
    if (WaitForSingleObject(overlapped_.hEvent, 10000) != WAIT_OBJECT_0) {
      CancelIo(pipe_);
      GetOverlappedResult(pipe_, &overlapped_, &got, TRUE);
      return {"<no client>"};
    }
    if (!GetOverlappedResult(pipe_, &overlapped_, &got, TRUE)) return {"<no client>"};
    std::vector<std::string> messages;
    std::string message;
    char buffer[4096];
    for (;;) {
      ResetEvent(overlapped_.hEvent);
      BOOL done = ReadFile(pipe_, buffer, sizeof buffer, nullptr, &overlapped_);
      if (!done && GetLastError() == ERROR_IO_PENDING) {
        done = GetOverlappedResult(pipe_, &overlapped_, &got, TRUE);
      } else {
        GetOverlappedResult(pipe_, &overlapped_, &got, FALSE);
      }
      const DWORD error = done ? ERROR_SUCCESS : GetLastError();
      message.append(buffer, got);
      if (done) {
        messages.push_back(std::move(message));
        message.clear();
      } else if (error != ERROR_MORE_DATA) {
        return messages;  // the writer closed its end
      }
    }
  }

private:
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  OVERLAPPED overlapped_{};
  bool listening_ = false;
};

TEST(Win32PipeWriter, WritesTheTextThenANewlineAsASecondWrite) {
  SystemPipeWriter writer;
  struct Case {
    std::string text;
    std::vector<std::string> messages;
  };
  const std::string large(64 * 1024, 'x');  // larger than the pipe's buffer
  const Case cases[] = {
      {R"({"command": ["set_property", "volume", 70]})",
       {R"({"command": ["set_property", "volume", 70]})", "\n"}},
      {R"({"command": ["show-text", "ção ☃ 🎬"]})", {R"({"command": ["show-text", "ção ☃ 🎬"]})", "\n"}},
      {large, {large, "\n"}},
      {"", {"\n"}},  // nothing to write first; the line end still follows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const std::wstring name = unique_pipe_name();
    PipeServer server(name);
    ASSERT_TRUE(server.listening());
    auto received = std::async(std::launch::async, [&] { return server.messages(); });
    EXPECT_TRUE(writer.send(name, c.text));
    const auto messages = received.get();
    EXPECT_TRUE(messages == c.messages)
        << messages.size() << " messages, the first "
        << (messages.empty() ? std::string("-") : messages[0].substr(0, 60));
  }
}

TEST(Win32PipeWriter, FalseWhenNoServerIsFree) {
  SystemPipeWriter writer;
  EXPECT_FALSE(writer.send(unique_pipe_name(), "{}"));
  EXPECT_FALSE(writer.send({}, "{}"));

  // The only instance is taken by another client, as when a player is busy.
  const std::wstring name = unique_pipe_name();
  PipeServer server(name);
  ASSERT_TRUE(server.listening());
  const HANDLE other = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(writer.send(name, "{}"));
  CloseHandle(other);
}

}  // namespace
}  // namespace veld::platform
