// The player's control channel on Windows: its named pipe, opened as a file
// for writing. One connection per message, as the reader expects: the text,
// then "\n" as a second write, made even when the first failed. The player
// serves each connection on a fresh pipe instance with a buffer of its own,
// so a short command does not wait for it to read; a player that has stopped
// serving offers no free instance and the open fails at once.
#include "platform/pipe_writer.h"

#include "platform/win32/wide.h"

#include <algorithm>

namespace veld::platform {
namespace {

void write_all(HANDLE pipe, std::string_view text) {
  while (!text.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1 << 20));
    DWORD written = 0;
    if (!::WriteFile(pipe, text.data(), chunk, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

}  // namespace

bool SystemPipeWriter::send(const std::filesystem::path& endpoint, std::string_view text) {
  if (endpoint.empty()) return false;
  const HANDLE pipe = ::CreateFileW(endpoint.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return false;
  write_all(pipe, text);
  write_all(pipe, "\n");
  ::CloseHandle(pipe);
  return true;
}

}  // namespace veld::platform
