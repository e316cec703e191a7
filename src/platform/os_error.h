// The operating system's description of an error code, as users see it.
#pragma once

#include <string>

namespace veld::platform {

// "<system text> (os error N)".
std::string os_error_text(int code);

}  // namespace veld::platform
