// Time sources: a monotonic clock for attempt timing and the local wall clock
// for the programme guide.
#pragma once

#include <chrono>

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

// The one system clock, never destroyed: a job that times its work may
// still read it while the program exits.
SystemClock& system_clock();

}  // namespace veld::platform
