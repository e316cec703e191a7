// The process environment as the Environment interface sees it, read in
// UTF-16 and handed on as UTF-8. A value that is not valid UTF-16 (a lone
// surrogate) has no UTF-8 form and is treated as unset.
#include "platform/environment.h"

#include "platform/win32/wide.h"

namespace veld::platform {

std::optional<std::string> SystemEnvironment::get(std::string_view name) const {
  const std::wstring wide_name = widen(name);
  if (wide_name.empty() || wide_name.find(L'\0') != std::wstring::npos) return std::nullopt;
  std::wstring value(256, L'\0');
  for (;;) {
    // 0 is returned both for an empty value and for a missing variable;
    // only the latter sets an error.
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                   static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (::GetLastError() != ERROR_SUCCESS) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return narrow_exact(value);
    }
    // Too small: `length` is the size needed, the terminating NUL included.
    // The value may grow again before the next call, hence the loop.
    value.resize(length);
  }
}

std::optional<std::filesystem::path> SystemEnvironment::executable_path() const {
  // Long paths may exceed MAX_PATH; the name is cut short when the buffer is.
  constexpr std::size_t longest = 1 << 16;
  for (std::size_t size = MAX_PATH; size <= longest; size *= 2) {
    std::wstring buffer(size, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(size));
    if (length == 0) return std::nullopt;
    if (length < size) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
  }
  return std::nullopt;
}

}  // namespace veld::platform
