// Error codes as the text users see in messages: the system's own
// description in the user's language, without the line break it ends with.
#include "platform/os_error.h"

#include "platform/win32/wide.h"

namespace veld::platform {

std::string os_error_text(int code) {
  wchar_t* buffer = nullptr;
  // Language 0: the neutral choice, which the system resolves to the user's.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring_view message;
  if (length > 0 && buffer != nullptr) message = std::wstring_view(buffer, length);
  const auto last = message.find_last_not_of(L" \t\r\n");
  message = message.substr(0, last == std::wstring_view::npos ? 0 : last + 1);
  std::string text = narrow(message);
  if (buffer != nullptr) ::LocalFree(buffer);
  if (text.empty()) text = "Unknown error";
  return text + " (os error " + std::to_string(code) + ")";
}

}  // namespace veld::platform
