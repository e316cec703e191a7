// A child for the Win32 platform tests, run through the process layer. It
// reads its arguments as every Windows program does, from GetCommandLineW
// through CommandLineToArgvW, so the tests see what a real child would get.
//   exit N                 ends with exit code N (decimal, may exceed INT_MAX)
//   sleep                  sleeps for a minute
//   say TEXT               writes TEXT to its standard output
//   print-args FILE ARG... writes each ARG to FILE in UTF-8, each ended by NUL
//   getenv FILE NAME...    writes "NAME=value\n" or "NAME unset\n" per NAME
//   copy-input FILE        copies its standard input, up to end of file, to FILE
//   spawn-sleeper FILE tied|free
//                          starts itself with "sleep" through the process
//                          layer (tied: kill_with_parent), writes the
//                          sleeper's process id to FILE, then sleeps
#include "platform/process.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>
#include <shellapi.h>

namespace {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(), length, nullptr, nullptr);
  return result;
}

std::vector<std::wstring> arguments() {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> result;
  for (int i = 0; words != nullptr && i < count; ++i) result.emplace_back(words[i]);
  LocalFree(words);
  return result;
}

std::wstring own_path() {
  std::wstring buffer(32768, L'\0');
  buffer.resize(GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())));
  return buffer;
}

}  // namespace

int main() {
  const auto args = arguments();
  if (args.size() < 2) return 100;
  const std::wstring& mode = args[1];

  if (mode == L"exit" && args.size() == 3) {
    ExitProcess(static_cast<UINT>(std::wcstoul(args[2].c_str(), nullptr, 10)));
  }
  if (mode == L"sleep") {
    Sleep(60000);
    return 0;
  }
  if (mode == L"say" && args.size() == 3) {
    const std::string text = utf8(args[2]);
    DWORD written = 0;
    return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
                     &written, nullptr) && written == text.size() ? 0 : 101;
  }
  if (mode == L"print-args" && args.size() >= 3) {
    std::ofstream out(args[2].c_str(), std::ios::binary);
    for (std::size_t i = 3; i < args.size(); ++i) out << utf8(args[i]) << '\0';
    return out.good() ? 0 : 102;
  }
  if (mode == L"getenv" && args.size() >= 3) {
    std::ofstream out(args[2].c_str(), std::ios::binary);
    for (std::size_t i = 3; i < args.size(); ++i) {
      std::wstring value(32768, L'\0');
      SetLastError(ERROR_SUCCESS);
      const DWORD length = GetEnvironmentVariableW(args[i].c_str(), value.data(), 32768);
      if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
        out << utf8(args[i]) << " unset\n";
      } else {
        value.resize(length);
        out << utf8(args[i]) << '=' << utf8(value) << '\n';
      }
    }
    return out.good() ? 0 : 103;
  }
  if (mode == L"copy-input" && args.size() == 3) {
    std::ofstream out(args[2].c_str(), std::ios::binary);
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) out.write(buffer, got);
    return GetLastError() == ERROR_BROKEN_PIPE && out.good() ? 0 : 105;
  }
  if (mode == L"spawn-sleeper" && args.size() == 4) {
    veld::platform::ProcessOptions options;
    options.program = utf8(own_path());
    options.args = {"sleep"};
    options.kill_with_parent = args[3] == L"tied";
    auto started = veld::platform::system_processes().spawn(options);
    const auto* sleeper = std::get_if<veld::platform::ProcessHandle>(&started);
    if (sleeper == nullptr) return 104;
    const DWORD id = GetProcessId(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(sleeper->id)));
    {
      std::ofstream out(args[2].c_str(), std::ios::binary);
      out << id;
    }
    Sleep(60000);
    return 0;
  }
  return 100;
}
