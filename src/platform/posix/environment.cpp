// The process environment as the Environment interface sees it. Values that
// are not valid UTF-8 are treated as unset: every path and text downstream
// assumes UTF-8.
#include "platform/environment.h"

#include "text/text.h"

#include <cstdlib>
#include <system_error>

namespace veld::platform {

std::optional<std::string> SystemEnvironment::get(std::string_view name) const {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  std::string utf8(value);
  if (!text::is_valid_utf8(utf8)) return std::nullopt;
  return utf8;
}

std::optional<std::filesystem::path> SystemEnvironment::executable_path() const {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  return path;
}

}  // namespace veld::platform
