// The system clocks: steady_clock for durations, the local calendar time of
// GetLocalTime for the guide.
#include "platform/clock.h"

#include <windows.h>

#include <ctime>

namespace veld::platform {

std::chrono::steady_clock::time_point SystemClock::monotonic_now() const {
  return std::chrono::steady_clock::now();
}

LocalTime SystemClock::local_now() const {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

std::optional<LocalTime> to_local_time(std::int64_t unix_seconds) {
  // The CRT's conversion follows the system's zone and its daylight-saving
  // rules (and TZ, when it is set); it takes __time64_t from 1970 up to the
  // year 3000.
  const __time64_t t = static_cast<__time64_t>(unix_seconds);
  std::tm parts{};
  if (unix_seconds < 0 || ::_localtime64_s(&parts, &t) != 0) return std::nullopt;
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                   parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

}  // namespace veld::platform
