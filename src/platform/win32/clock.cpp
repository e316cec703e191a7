// The system clocks: steady_clock for durations, the local calendar time of
// GetLocalTime for the guide.
#include "platform/clock.h"

#include <windows.h>

namespace veld::platform {

std::chrono::steady_clock::time_point SystemClock::monotonic_now() const {
  return std::chrono::steady_clock::now();
}

LocalTime SystemClock::local_now() const {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

}  // namespace veld::platform
