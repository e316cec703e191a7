// Time sources: a monotonic clock for attempt timing and the local wall clock
// for the programme guide.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace veld::platform {

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class Clock {
public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point monotonic_now() const = 0;
  virtual LocalTime local_now() const = 0;
};

class SystemClock final : public Clock {
public:
  std::chrono::steady_clock::time_point monotonic_now() const override;
  LocalTime local_now() const override;
};

// The local calendar time of an instant, given in seconds since
// 1970-01-01 00:00:00 UTC, under the computer's own zone rules (daylight
// saving included). On POSIX a change of TZ is seen by the next call.
// Absent when the system cannot convert the instant.
std::optional<LocalTime> to_local_time(std::int64_t unix_seconds);

// The one system clock, never destroyed: a job that times its work may
// still read it while the program exits.
SystemClock& system_clock();

}  // namespace veld::platform
