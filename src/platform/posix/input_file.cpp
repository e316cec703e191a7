#include "platform/input_file.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace veld::platform {

std::variant<InputFile, int> InputFile::open(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno != 0 ? errno : EIO;
  return InputFile(fd);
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

int read_problem_code(ReadProblem problem) {
  switch (problem) {
    case ReadProblem::damaged: return EBADMSG;
    case ReadProblem::out_of_memory: return ENOMEM;
    case ReadProblem::io: break;
  }
  return EIO;
}

}  // namespace veld::platform
