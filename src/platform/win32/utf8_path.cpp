// Path texts on Windows: both '/' and '\' separate components.
#include "platform/utf8_path.h"

namespace veld::platform {

std::string_view last_path_component(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace veld::platform
