// The player's control channel on Windows as a lasting connection: its named
// pipe opened for reading and writing with overlapped I/O. One read and one
// write are outstanding at most; each call only looks whether they finished.
#include "platform/player_link.h"

#include "platform/win32/wide.h"

#include <algorithm>

namespace veld::platform {
namespace {

class PipeLink final : public PlayerLink {
public:
  explicit PipeLink(HANDLE pipe) : pipe_(pipe) {
    read_.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    write_.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!read_.hEvent || !write_.hEvent) broken();
  }
  ~PipeLink() override {
    broken();
    if (read_.hEvent) ::CloseHandle(read_.hEvent);
    if (write_.hEvent) ::CloseHandle(write_.hEvent);
  }
  PipeLink(const PipeLink&) = delete;
  PipeLink& operator=(const PipeLink&) = delete;

  bool send(std::string_view line) override {
    if (pipe_ == INVALID_HANDLE_VALUE) return false;
    if (queue_.size() + writing_.size() + line.size() + 1 > player_link_queue_limit) {
      broken();
      return false;
    }
    queue_.append(line);
    queue_.push_back('\n');
    return flush();
  }

  bool poll(std::string& into) override {
    if (pipe_ == INVALID_HANDLE_VALUE) return false;
    if (!flush()) return false;
    while (true) {
      if (read_pending_) {
        DWORD got = 0;
        if (!::GetOverlappedResult(pipe_, &read_, &got, FALSE)) {
          const DWORD error = ::GetLastError();
          if (error == ERROR_IO_INCOMPLETE) return true;
          if (error != ERROR_MORE_DATA) {
            broken();
            return false;
          }
        }
        read_pending_ = false;
        into.append(buffer_, got);
      }
      ::ResetEvent(read_.hEvent);
      if (!::ReadFile(pipe_, buffer_, sizeof buffer_, nullptr, &read_)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_IO_PENDING && error != ERROR_MORE_DATA) {
          broken();
          return false;
        }
      }
      read_pending_ = true;
    }
  }

private:
  bool flush() {
    if (write_pending_) {
      DWORD written = 0;
      if (!::GetOverlappedResult(pipe_, &write_, &written, FALSE)) {
        if (::GetLastError() == ERROR_IO_INCOMPLETE) return true;
        broken();
        return false;
      }
      write_pending_ = false;
      // A short write puts the rest in front of what waits.
      queue_.insert(0, writing_, std::min<std::size_t>(written, writing_.size()));
      writing_.clear();
    }
    if (queue_.empty()) return true;
    writing_ = std::move(queue_);
    queue_.clear();
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(writing_.size(), 1 << 20));
    ::ResetEvent(write_.hEvent);
    if (!::WriteFile(pipe_, writing_.data(), size, nullptr, &write_) && ::GetLastError() != ERROR_IO_PENDING) {
      broken();
      return false;
    }
    write_pending_ = true;
    return true;
  }

  void broken() {
    if (pipe_ == INVALID_HANDLE_VALUE) return;
    // The buffers of outstanding operations are ours: wait for their
    // cancellation, which completes at once.
    if (read_pending_ || write_pending_) {
      ::CancelIoEx(pipe_, nullptr);
      DWORD ignored = 0;
      if (read_pending_) ::GetOverlappedResult(pipe_, &read_, &ignored, TRUE);
      if (write_pending_) ::GetOverlappedResult(pipe_, &write_, &ignored, TRUE);
    }
    read_pending_ = write_pending_ = false;
    ::CloseHandle(pipe_);
    pipe_ = INVALID_HANDLE_VALUE;
    queue_.clear();
    writing_.clear();
  }

  HANDLE pipe_;
  OVERLAPPED read_{};
  OVERLAPPED write_{};
  bool read_pending_ = false;
  bool write_pending_ = false;
  char buffer_[16384];
  std::string queue_;
  std::string writing_;
};

}  // namespace

std::unique_ptr<PlayerLink> SystemPlayerLinks::connect(const std::filesystem::path& endpoint) {
  if (endpoint.empty()) return nullptr;
  // A busy pipe (no free instance) is not waited for: the next frame tries.
  const HANDLE pipe = ::CreateFileW(endpoint.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<PipeLink>(pipe);
}

}  // namespace veld::platform
