/*
 * Takes the command line from Windows as UTF-16 and returns it as UTF-8; makes output bytes pass
 * unchanged.
 */
#include "platform/console.h"

#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/win32/wide.h"

namespace veld::platform {

std::vector<std::string> utf8_arguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return arguments;
  // Word 0 is the program's name, so it is skipped.
  for (int i = 1; i < count; ++i) arguments.push_back(narrow(words[i]));
  LocalFree(words);
  return arguments;
}

void use_utf8_standard_streams() {
  // Text mode would write "\n" as "\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
}

}  // namespace veld::platform
