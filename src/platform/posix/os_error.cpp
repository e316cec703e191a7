// Error codes as the text users see in messages.
#include "platform/os_error.h"

#include <cerrno>
#include <cstring>
#include <optional>

namespace veld::platform {
namespace {

// strerror_r comes in two shapes; overloading on its result picks the one
// this C library declares. XSI: fills the buffer, returns 0 on success.
[[maybe_unused]] const char* message_of(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}
// GNU: returns the text, which may or may not be in the buffer.
[[maybe_unused]] const char* message_of(const char* result, const char*) { return result; }

std::optional<std::string_view> common_text(int code) {
  switch (code) {
    case ENOENT: return "arquivo ou pasta não encontrado";
    case EACCES:
    case EPERM: return "permissão negada";
    case EISDIR: return "é uma pasta";
    case ENOTDIR: return "parte do caminho não é uma pasta";
    case ELOOP:
    case EMLINK: return "links demais";
    case ENOSPC:
    case EDQUOT: return "disco cheio";
    case EROFS: return "sistema de arquivos somente leitura";
    case EIO: return "erro de entrada e saída";
    case EBADMSG: return "dados danificados";
    case not_regular_file_code: return not_regular_file_text;
    default: return std::nullopt;
  }
}

}  // namespace

std::string os_error_text(int code) {
  if (const std::optional<std::string_view> text = common_text(code)) return std::string(*text);
  char buffer[256] = {};
  const char* text = message_of(::strerror_r(code, buffer, sizeof buffer), buffer);
  if (text == nullptr || *text == '\0' || std::strncmp(text, "Unknown error", 13) == 0)
    return "erro do sistema " + std::to_string(code);
  return text;
}

}  // namespace veld::platform
