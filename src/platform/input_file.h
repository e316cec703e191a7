// Reading a file from start to end, or pieces of it at given offsets from
// several threads at once, with the operating system's own error codes (errno on Linux, GetLastError on Windows), which os_error_text turns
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
  // The same from byte `offset` on, leaving the position read() goes on
  // from as it is (on Windows it moves: use one or the other on a file).
  // Several threads may read one file so at once.
  std::variant<std::size_t, int> read_at(char* data, std::size_t size, std::uint64_t offset);
  // The size the file has now, or the OS error code.
  std::variant<std::uint64_t, int> size();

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
