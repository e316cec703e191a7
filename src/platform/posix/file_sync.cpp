/*
 * Puts bytes on disk and reports success only after write, fsync and close all succeed. Both
 * writers open the file their own way, then pass the descriptor to one helper that closes it.
 */
#include "platform/file_sync.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace veld::platform {
namespace {

// Writes everything to `fd`, stores it and closes `fd`.
bool write_and_close(int fd, std::string_view bytes) {
  bool ok = true;
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (ok && left > 0) {
    const ssize_t put = ::write(fd, data, left);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      ok = false;
      break;
    }
    data += put;
    left -= static_cast<std::size_t>(put);
  }
  // A full disk is often reported only here.
  ok = ok && ::fsync(fd) == 0;
  // close stands left of && so that it runs even after a failed write.
  ok = ::close(fd) == 0 && ok;
  return ok;
}

}  // namespace

// An existing file is emptied at open and keeps its mode; 0600 applies only to a new one.
bool write_file_synced(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  return write_and_close(fd, bytes);
}

bool create_file_synced(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // O_EXCL refused any existing name, so the unlink below removes this call's own partial file.
  if (write_and_close(fd, bytes)) return true;
  ::unlink(path.c_str());
  return false;
}

void sync_folder(const std::filesystem::path& folder) {
  // An empty path, as parent_path() gives for "a.txt", means the working folder.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace veld::platform
