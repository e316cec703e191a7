// Durable writes on Windows: the bytes are flushed to the disk before the
// file is closed. A folder needs no flush of its own: NTFS journals its
// metadata, so a rename made in it survives a crash once it has returned.
#include "platform/file_sync.h"

#include "platform/win32/wide.h"

#include <algorithm>

namespace veld::platform {
namespace {

// Writes everything to `file`, flushes it and closes it.
bool write_and_close(HANDLE file, std::string_view bytes) {
  bool ok = true;
  while (ok && !bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 24));
    DWORD written = 0;
    ok = ::WriteFile(file, bytes.data(), chunk, &written, nullptr) && written > 0;
    bytes.remove_prefix(ok ? written : 0);
  }
  // A full disk is often reported only here.
  ok = ok && ::FlushFileBuffers(file);
  ok = ::CloseHandle(file) && ok;
  return ok;
}

}  // namespace

bool write_file_synced(const std::filesystem::path& path, std::string_view bytes) {
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  return write_and_close(file, bytes);
}

// CREATE_NEW fails on any existing name, a link included. The file takes the
// permissions of its folder, which in the user's profile are the user's own.
bool create_file_synced(const std::filesystem::path& path, std::string_view bytes) {
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  if (write_and_close(file, bytes)) return true;
  ::DeleteFileW(path.c_str());
  return false;
}

void sync_folder(const std::filesystem::path&) {}

}  // namespace veld::platform
