// The system clocks: steady_clock for durations, the local calendar time for
// the guide.
#include "platform/clock.h"

#include "text/calendar.h"

#include <array>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace veld::platform {

std::chrono::steady_clock::time_point SystemClock::monotonic_now() const {
  return std::chrono::steady_clock::now();
}

namespace {

constexpr std::int64_t seconds_per_hour = 3600;
constexpr std::int64_t seconds_per_day = 86400;

LocalTime local_time_of(const std::tm& parts) {
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}


std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

// localtime_r takes a lock and walks the zone's transitions; a guide converts
// hundreds of thousands of times that fall in a few hundred hours. Each
// thread keeps the offset from UTC of the hours it has seen, when that
// offset is the same at both ends of the hour, and forgets them all when TZ
// changes.
struct OffsetCache {
  struct Entry {
    std::int64_t hour = std::numeric_limits<std::int64_t>::min();
    long offset = 0;
  };
  bool zone_read = false;
  bool tz_set = false;
  std::string tz;
  std::array<Entry, 256> entries{};
};

thread_local OffsetCache cache;

void follow_tz() {
  const char* tz = std::getenv("TZ");
  const bool same = cache.zone_read && (tz != nullptr) == cache.tz_set && (tz == nullptr || cache.tz == tz);
  if (same) return;
  ::tzset();
  cache.zone_read = true;
  cache.tz_set = tz != nullptr;
  cache.tz = tz != nullptr ? tz : "";
  cache.entries.fill({});
}

bool convert(std::int64_t unix_seconds, std::tm& parts) {
  if (unix_seconds < std::numeric_limits<std::time_t>::min() || unix_seconds > std::numeric_limits<std::time_t>::max())
    return false;
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  return ::localtime_r(&t, &parts) != nullptr;
}

}  // namespace

LocalTime SystemClock::local_now() const {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  if (::localtime_r(&now, &parts) == nullptr) return {};
  return local_time_of(parts);
}

std::optional<LocalTime> to_local_time(std::int64_t unix_seconds) {
  follow_tz();
  const std::int64_t hour = floor_div(unix_seconds, seconds_per_hour);
  OffsetCache::Entry& entry = cache.entries[static_cast<std::size_t>(hour) & (cache.entries.size() - 1)];
  if (entry.hour != hour) {
    std::tm first{};
    std::tm last{};
    const std::int64_t begin = hour * seconds_per_hour;
    if (!convert(begin, first) || !convert(begin + seconds_per_hour - 1, last)) {
      std::tm parts{};
      if (!convert(unix_seconds, parts)) return std::nullopt;
      return local_time_of(parts);
    }
    if (first.tm_gmtoff != last.tm_gmtoff) {
      // The zone changes its offset inside this hour: no shortcut.
      std::tm parts{};
      if (!convert(unix_seconds, parts)) return std::nullopt;
      return local_time_of(parts);
    }
    entry.hour = hour;
    entry.offset = first.tm_gmtoff;
  }
  const std::int64_t local = unix_seconds + entry.offset;
  const std::int64_t days = floor_div(local, seconds_per_day);
  const std::int64_t in_day = local - days * seconds_per_day;
  const text::CivilDate date = text::civil_from_days(days);
  LocalTime out;
  out.year = static_cast<int>(date.year);
  out.month = date.month;
  out.day = date.day;
  out.hour = static_cast<int>(in_day / 3600);
  out.minute = static_cast<int>(in_day / 60 % 60);
  out.second = static_cast<int>(in_day % 60);
  return out;
}

}  // namespace veld::platform
