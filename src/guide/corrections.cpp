#include "guide/corrections.h"

#include "services/cache.h"
#include "services/saved_file.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <map>

namespace veld {
namespace fs = std::filesystem;
namespace {

std::string key_of(std::string_view location) { return hash_hex(url_hash64(location)); }

int normalised(int minutes) {
  if (minutes > max_correction_minutes) minutes = max_correction_minutes;
  if (minutes < -max_correction_minutes) minutes = -max_correction_minutes;
  // Rounded towards zero to the step.
  return minutes / correction_step_minutes * correction_step_minutes;
}

fs::path corrections_path(const platform::Environment& env) {
  auto folder = data_folder_path(env);
  return folder ? *folder / corrections_file_name : fs::path(corrections_file_name);
}

bool is_hex(std::string_view text) {
  if (text.empty() || text.size() > 16) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

int days_in_month(std::int64_t y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

std::string two_digits(int value) { return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)}; }

}  // namespace

int correction_for(const GuideCorrections& corrections, std::string_view location) {
  const auto found = corrections.minutes.find(key_of(location));
  return found == corrections.minutes.end() ? 0 : found->second;
}

void set_correction(GuideCorrections& corrections, std::string_view location, int minutes) {
  minutes = normalised(minutes);
  if (minutes == 0)
    corrections.minutes.erase(key_of(location));
  else
    corrections.minutes[key_of(location)] = minutes;
}

GuideCorrections parse_corrections(std::string_view text) {
  GuideCorrections out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || !is_hex(line.substr(0, space))) continue;
    const std::string_view number = line.substr(space + 1);
    int minutes = 0;
    const auto [ptr, error] = std::from_chars(number.data(), number.data() + number.size(), minutes);
    if (error != std::errc{} || ptr != number.data() + number.size()) continue;
    if (minutes == 0 || normalised(minutes) != minutes) continue;
    out.minutes[std::string(line.substr(0, space))] = minutes;
  }
  return out;
}

std::string corrections_text(const GuideCorrections& corrections) {
  // Sorted, so the same settings always give the same file.
  const std::map<std::string, int> sorted(corrections.minutes.begin(), corrections.minutes.end());
  std::string out;
  for (const auto& [key, minutes] : sorted) out.append(key).append(" ").append(std::to_string(minutes)).append("\n");
  return out;
}

GuideCorrections load_corrections(const platform::Environment& env) {
  std::ifstream in(corrections_path(env), std::ios::binary);
  if (!in) return {};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {};
  return parse_corrections(text);
}

void save_corrections(const GuideCorrections& corrections, const platform::Environment& env) {
  replace_file_synced(corrections_path(env), corrections_text(corrections));
}

std::string correction_label(int minutes) {
  if (minutes == 0) return "0 h";
  std::string out = minutes > 0 ? "+" : "\u2212";
  const int magnitude = minutes > 0 ? minutes : -minutes;
  out.append(std::to_string(magnitude / 60)).append(" h");
  if (magnitude % 60 != 0) out.append(" ").append(two_digits(magnitude % 60));
  return out;
}

std::uint64_t shift_clock_number(std::uint64_t number, int minutes) {
  if (minutes == 0 || number < 10000000000000ULL || number > 99999999999999ULL) return number;
  const int second = static_cast<int>(number % 100);
  const int minute = static_cast<int>(number / 100 % 100);
  const int hour = static_cast<int>(number / 10000 % 100);
  const int day = static_cast<int>(number / 1000000 % 100);
  const int month = static_cast<int>(number / 100000000 % 100);
  const std::int64_t year = static_cast<std::int64_t>(number / 10000000000ULL);
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
      second > 59)
    return number;
  std::int64_t total = (days_from_civil(year, month, day) * 24 + hour) * 60 + minute + minutes;
  std::int64_t days = total >= 0 ? total / 1440 : (total - 1439) / 1440;
  const std::int64_t of_day = total - days * 1440;
  std::int64_t y = 0;
  int m = 0, d = 0;
  civil_from_days(days, y, m, d);
  if (y < 1000 || y > 9999) return number;
  return ((((static_cast<std::uint64_t>(y) * 100 + static_cast<std::uint64_t>(m)) * 100 +
            static_cast<std::uint64_t>(d)) * 100 + static_cast<std::uint64_t>(of_day / 60)) * 100 +
          static_cast<std::uint64_t>(of_day % 60)) * 100 +
         static_cast<std::uint64_t>(second);
}

void shift_programme_times(ProgrammeGuide& guide, int minutes) {
  if (minutes == 0) return;
  const auto shift = [minutes](std::uint64_t& number, std::string& label) {
    const std::uint64_t moved = shift_clock_number(number, minutes);
    if (moved == number) return;
    number = moved;
    // Only a label cut as "HH:MM" follows the number; "--:--" stays.
    if (label.size() == 5 && label[2] == ':') {
      const int of_day = static_cast<int>(moved / 100 % 10000);
      label = two_digits(of_day / 100) + ":" + two_digits(of_day % 100);
    }
  };
  for (auto& [key, programmes] : guide) {
    for (Programme& programme : programmes) {
      shift(programme.start, programme.start_label);
      shift(programme.stop, programme.stop_label);
    }
  }
}

}  // namespace veld
