#include "platform/input_file.h"

#include "platform/os_error.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veld::platform {

std::variant<InputFile, int> InputFile::open(const std::filesystem::path& path) {
  // Without O_NONBLOCK the open of a FIFO waits for a writer, for ever if
  // none comes; a terminal would become ours without O_NOCTTY. Only regular
  // files are read: a FIFO or a device (/dev/zero) never ends.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno != 0 ? errno : EIO;
  InputFile file(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) return errno != 0 ? errno : EIO;
  if (S_ISDIR(status.st_mode)) return EISDIR;
  if (!S_ISREG(status.st_mode)) return not_regular_file_code;
  // Reads of a regular file never wait anyway; the flag goes so that a
  // short read can only mean the end of the file.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno != 0 ? errno : EIO;
  return file;
}

InputFile::InputFile(InputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::variant<std::size_t, int> InputFile::read(char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(static_cast<int>(handle_), data + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno != 0 ? errno : EIO;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::variant<std::size_t, int> InputFile::read_at(char* data, std::size_t size, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(static_cast<int>(handle_), data + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno != 0 ? errno : EIO;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::variant<std::uint64_t, int> InputFile::size() {
  struct stat status {};
  if (::fstat(static_cast<int>(handle_), &status) != 0) return errno != 0 ? errno : EIO;
  return static_cast<std::uint64_t>(status.st_size);
}

int read_problem_code(ReadProblem problem) {
  switch (problem) {
    case ReadProblem::damaged: return EBADMSG;
    case ReadProblem::out_of_memory: return ENOMEM;
    case ReadProblem::io: break;
  }
  return EIO;
}

}  // namespace veld::platform
