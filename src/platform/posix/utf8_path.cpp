// Path texts on Linux: '/' is the only separator; a backslash is a character
// of a file name.
#include "platform/utf8_path.h"

namespace veld::platform {

std::string_view last_path_component(std::string_view path) {
  const std::size_t separator = path.rfind('/');
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace veld::platform
