// The system clocks: steady_clock for durations, the local calendar time for
// the guide.
#include "platform/clock.h"

#include <ctime>

namespace veld::platform {

std::chrono::steady_clock::time_point SystemClock::monotonic_now() const {
  return std::chrono::steady_clock::now();
}

LocalTime SystemClock::local_now() const {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  if (::localtime_r(&now, &parts) == nullptr) return {};
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                   parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

}  // namespace veld::platform
