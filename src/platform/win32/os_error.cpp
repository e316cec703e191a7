// Error codes as the text users see in messages: the common cases in
// Portuguese, the others in the system's own description in the user's
// language, without the line break it ends with.
#include "platform/os_error.h"

#include "platform/win32/wide.h"

#include <optional>

namespace veld::platform {
namespace {

std::optional<std::string_view> common_text(int code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "arquivo ou pasta não encontrado";
    case ERROR_ACCESS_DENIED: return "permissão negada";
    case ERROR_DIRECTORY: return "parte do caminho não é uma pasta";
    case ERROR_CANT_RESOLVE_FILENAME: return "links demais";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "disco cheio";
    case ERROR_WRITE_PROTECT: return "sistema de arquivos somente leitura";
    case ERROR_IO_DEVICE: return "erro de entrada e saída";
    case ERROR_INVALID_DATA: return "dados danificados";
    case not_regular_file_code: return not_regular_file_text;
    default: return std::nullopt;
  }
}

}  // namespace

std::string os_error_text(int code) {
  if (const std::optional<std::string_view> text = common_text(code)) return std::string(*text);
  wchar_t* buffer = nullptr;
  // Language 0: the neutral choice, which the system resolves to the user's.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring_view message;
  if (length > 0 && buffer != nullptr) message = std::wstring_view(buffer, length);
  const auto last = message.find_last_not_of(L" \t\r\n.");
  message = message.substr(0, last == std::wstring_view::npos ? 0 : last + 1);
  std::string text = narrow(message);
  if (buffer != nullptr) ::LocalFree(buffer);
  if (text.empty()) return "erro do sistema " + std::to_string(static_cast<unsigned>(code));
  return text;
}

}  // namespace veld::platform
