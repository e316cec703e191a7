// Reading a file from start to end, with the operating system's own error
// codes (errno on Linux, GetLastError on Windows), which os_error_text turns
// into what the user reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <variant>

namespace veld::platform {

class InputFile {
public:
  // The open file, or the OS error code of the failed open.
  static std::variant<InputFile, int> open(const std::filesystem::path& path);

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Fills `data` with up to `size` bytes; fewer only at the end of the file.
  // The count read, or the OS error code of a failed read.
  std::variant<std::size_t, int> read(char* data, std::size_t size);

private:
  explicit InputFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;  // a descriptor on Linux, a HANDLE on Windows
};

// OS error codes for failures the program finds in what it read, so they read
// like the system's own messages.
enum class ReadProblem {
  io,             // the file could not be read
  damaged,        // a compressed stream that does not decode
  out_of_memory,
};
int read_problem_code(ReadProblem problem);

}  // namespace veld::platform
