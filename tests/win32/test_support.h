// Helpers shared by the Win32 platform tests: a scratch folder that is
// removed afterwards, polling for something another process does, and the
// test's child program.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace veld::platform_test {

// A fresh folder in the user's temporary folder.
class TempFolder {
public:
  TempFolder() {
    static std::atomic<int> counter{0};
    std::error_code error;
    const auto base = std::filesystem::temp_directory_path(error);
    if (error) return;
    auto candidate = base / ("veld-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(counter++));
    if (std::filesystem::create_directory(candidate, error)) path_ = candidate;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

// True as soon as `condition` holds; false if it still does not after `limit`.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The child program's path, in UTF-8 as the process layer takes it. The build
// puts it beside the test; its build path is Unix-style when the test runs
// under wine, so the copy beside our own executable is preferred.
inline std::string child_program() {
  const std::filesystem::path built = VELD_CHILD_PROGRAM;
  std::wstring own(32768, L'\0');
  own.resize(GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size())));
  const auto beside = std::filesystem::path(own).parent_path() / built.filename();
  const auto u8 = (std::filesystem::exists(beside) ? beside : built).u8string();
  return std::string(u8.begin(), u8.end());
}

inline HANDLE as_handle(std::int64_t id) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(id));
}

}  // namespace veld::platform_test
