// Helpers shared by the Win32 platform tests: polling for something another
// process does, and the test's child program.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace veld::platform_test {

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
