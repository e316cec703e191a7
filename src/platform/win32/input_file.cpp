#include "platform/input_file.h"

#include "platform/os_error.h"

#include <limits>
#include <utility>

#include <windows.h>

namespace veld::platform {
namespace {

HANDLE as_handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

int last_error() {
  const DWORD code = GetLastError();
  return code != 0 ? static_cast<int>(code) : ERROR_READ_FAULT;
}

}  // namespace

std::variant<InputFile, int> InputFile::open(const std::filesystem::path& path) {
  // Others may go on reading, writing or replacing the file meanwhile, as on
  // Linux: a cached list being refreshed is renamed over while we read it.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  InputFile opened(reinterpret_cast<std::intptr_t>(file));
  // Only files on a disk are read: a pipe or a device (NUL, CON, a port)
  // may never end. A folder does not open without backup semantics; a
  // volume opened as a disk has no file information.
  if (GetFileType(file) != FILE_TYPE_DISK) return not_regular_file_code;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file, &information) || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return not_regular_file_code;
  return opened;
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE))) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (as_handle(handle_) != INVALID_HANDLE_VALUE) CloseHandle(as_handle(handle_));
    handle_ = std::exchange(other.handle_, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE));
  }
  return *this;
}

InputFile::~InputFile() {
  if (as_handle(handle_) != INVALID_HANDLE_VALUE) CloseHandle(as_handle(handle_));
}

std::variant<std::size_t, int> InputFile::read(char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const std::size_t left = size - done;
    const DWORD want = left > std::numeric_limits<DWORD>::max() / 2 ? std::numeric_limits<DWORD>::max() / 2
                                                                     : static_cast<DWORD>(left);
    DWORD got = 0;
    if (!ReadFile(as_handle(handle_), data + done, want, &got, nullptr)) {
      if (GetLastError() == ERROR_HANDLE_EOF || GetLastError() == ERROR_BROKEN_PIPE) break;
      return last_error();
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::variant<std::size_t, int> InputFile::read_at(char* data, std::size_t size, std::uint64_t offset) {
  // The handle is not opened for overlapped reads: the offset given in
  // OVERLAPPED makes a synchronous read start there.
  std::size_t done = 0;
  while (done < size) {
    const std::size_t left = size - done;
    const DWORD want = left > std::numeric_limits<DWORD>::max() / 2 ? std::numeric_limits<DWORD>::max() / 2
                                                                     : static_cast<DWORD>(left);
    const std::uint64_t at = offset + done;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!ReadFile(as_handle(handle_), data + done, want, &got, &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return last_error();
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::variant<std::uint64_t, int> InputFile::size() {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(as_handle(handle_), &size)) return last_error();
  return static_cast<std::uint64_t>(size.QuadPart);
}

int read_problem_code(ReadProblem problem) {
  switch (problem) {
    case ReadProblem::damaged: return ERROR_INVALID_DATA;
    case ReadProblem::out_of_memory: return ERROR_NOT_ENOUGH_MEMORY;
    case ReadProblem::io: break;
  }
  return ERROR_READ_FAULT;
}

}  // namespace veld::platform
