// Error codes as the text users see in messages.
#include "platform/os_error.h"

#include <cstring>

namespace veld::platform {
namespace {

// strerror_r comes in two shapes; overloading on its result picks the one
// this C library declares. XSI: fills the buffer, returns 0 on success.
[[maybe_unused]] const char* message_of(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}
// GNU: returns the text, which may or may not be in the buffer.
[[maybe_unused]] const char* message_of(const char* result, const char*) {
  return result != nullptr ? result : "Unknown error";
}

}  // namespace

std::string os_error_text(int code) {
  char buffer[256] = {};
  const char* text = message_of(::strerror_r(code, buffer, sizeof buffer), buffer);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

}  // namespace veld::platform
