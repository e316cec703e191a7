// The instance lock as a byte-range lock far past the file's end: the
// system drops it when the process ends, and the bytes a later start reads
// (the published window) stay outside the locked range.
#include "platform/instance_lock.h"

#include "platform/win32/wide.h"

#include <charconv>
#include <string>

namespace veld::platform {
namespace {

// This is the upper half of a 64-bit offset, so the locked byte sits at 0x40000000 * 2^32 = 2^62.
constexpr DWORD lock_offset_high = 0x40000000;  // well beyond any content

}  // namespace

InstanceLock::InstanceLock(const std::filesystem::path& file) : file_(file) {
  // Sharing read and write lets a second instance open the file too and get as far as the lock
  // attempt, which decides between them.
  const HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  OVERLAPPED where{};
  where.OffsetHigh = lock_offset_high;
  if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
    const DWORD error = ::GetLastError();
    // A lock violation means another handle owns the byte; any other failure says nothing about a
    // second instance, hence the separate state.
    state_ = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? State::HeldElsewhere : State::Unavailable;
    ::CloseHandle(handle);
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  state_ = State::Held;
}

InstanceLock::~InstanceLock() {
  // Closing the handle also releases the lock; the file itself stays on disk.
  if (state_ == State::Held) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void InstanceLock::publish_window(NativeWindowHandle window) {
  if (state_ != State::Held) return;
  const HANDLE handle = reinterpret_cast<HANDLE>(handle_);
  const std::string text = std::to_string(window) + "\n";
  LARGE_INTEGER start{};
  // Emptied before the write: a reader arriving in between, or after a failed write, gets zero
  // bytes and reports no window.
  if (!::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle)) return;
  DWORD written = 0;
  ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::optional<NativeWindowHandle> InstanceLock::published_window() const {
  // Write sharing is required here, since the lock holder keeps the file open for writing.
  const HANDLE handle = ::CreateFileW(file_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  char buffer[32] = {};
  DWORD got = 0;
  const bool read = ::ReadFile(handle, buffer, sizeof buffer - 1, &got, nullptr);
  ::CloseHandle(handle);
  if (!read || got == 0) return std::nullopt;
  NativeWindowHandle window = 0;
  // Parsing stops at the newline: "1312\n" gives 1312, while a number too large for the type sets
  // the error.
  const auto [end, error] = std::from_chars(buffer, buffer + got, window);
  if (error != std::errc() || end == buffer || window <= 0) return std::nullopt;
  return window;
}

bool raise_window(NativeWindowHandle window) {
  const HWND target = reinterpret_cast<HWND>(static_cast<std::intptr_t>(window));
  if (!::IsWindow(target)) return false;
  // Only when minimized, because SW_RESTORE would also shrink a maximized window.
  if (::IsIconic(target)) ::ShowWindow(target, SW_RESTORE);
  return ::SetForegroundWindow(target) != 0;
}

// Blocks the calling thread until the user dismisses the box.
void show_notice_box(std::string_view title, std::string_view text) {
  ::MessageBoxW(nullptr, widen(text).c_str(), widen(title).c_str(), MB_OK | MB_ICONINFORMATION);
}

}  // namespace veld::platform
