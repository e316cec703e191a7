/*
 * Keeps a time correction in minutes per location and applies one to the programme times of a
 * guide. The corrections are keyed by a hash of the location and stored as lines of text. Setting
 * and parsing hold the values to one rule, a non-zero multiple of the step within the limit, so a
 * missing key means no correction. Shifting takes the time apart from its decimal digits, moves it
 * across days where needed and renews the labels to match.
 */
#include "guide/corrections.h"

#include "services/cache.h"
#include "services/saved_file.h"
#include "text/calendar.h"
#include "text/text.h"

#include <charconv>
#include <map>

namespace veld {
namespace fs = std::filesystem;
namespace {

std::string key_of(std::string_view location) { return hash_hex(url_hash64(location)); }

// Limits first, then drops the remainder: with a step of 30, for example, 50 becomes 30 and -50
// becomes -30.
int normalised(int minutes) {
  if (minutes > max_correction_minutes) minutes = max_correction_minutes;
  if (minutes < -max_correction_minutes) minutes = -max_correction_minutes;
  // Rounded towards zero to the step.
  return minutes / correction_step_minutes * correction_step_minutes;
}

fs::path corrections_path(const platform::Environment& env) { return data_file_path(env, corrections_file_name); }

// Works for 0 to 99 only; the caller passes a remainder below 60.
std::string two_digits(int value) { return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)}; }

}  // namespace

int correction_for(const GuideCorrections& corrections, std::string_view location) {
  const auto found = corrections.minutes.find(key_of(location));
  return found == corrections.minutes.end() ? 0 : found->second;
}

void set_correction(GuideCorrections& corrections, std::string_view location, int minutes) {
  minutes = normalised(minutes);
  // Tested after rounding, so a value smaller than one step also removes the entry.
  if (minutes == 0)
    corrections.minutes.erase(key_of(location));
  else
    corrections.minutes[key_of(location)] = minutes;
}

GuideCorrections parse_corrections(std::string_view text) {
  GuideCorrections out;
  while (!text.empty()) {
    const std::string_view line = text::take_line(text);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || !is_hash_hex(line.substr(0, space))) continue;
    const std::string_view number = line.substr(space + 1);
    int minutes = 0;
    const auto [ptr, error] = std::from_chars(number.data(), number.data() + number.size(), minutes);
    // The number must fill the rest of the line: "30x" is refused, and so is "+30", since
    // from_chars takes no plus sign.
    if (error != std::errc{} || ptr != number.data() + number.size()) continue;
    // A value off the step or beyond the limit is dropped, not rounded.
    if (minutes == 0 || normalised(minutes) != minutes) continue;
    // When a key is repeated, the last valid line wins.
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
  const auto text = read_saved_file(corrections_path(env));
  return text ? parse_corrections(*text) : GuideCorrections{};
}

void save_corrections(const GuideCorrections& corrections, const platform::Environment& env) {
  replace_file_synced(corrections_path(env), corrections_text(corrections));
}

// Minutes appear only when they are not zero: 60 gives "+1 h", 30 gives "+0 h 30", and -90 gives
// "1 h 30" after a true minus sign.
std::string correction_label(int minutes) {
  if (minutes == 0) return "0 h";
  std::string out = minutes > 0 ? "+" : "\u2212";
  const int magnitude = minutes > 0 ? minutes : -minutes;
  out.append(std::to_string(magnitude / 60)).append(" h");
  if (magnitude % 60 != 0) out.append(" ").append(two_digits(magnitude % 60));
  return out;
}

// Reads the number as YYYYMMDDhhmmss: 20240229233000 moved by 60 becomes 20240301003000. Whatever
// does not have fourteen digits or is no real date and time comes back unchanged.
std::uint64_t shift_clock_number(std::uint64_t number, int minutes) {
  if (minutes == 0 || number < 10000000000000ULL || number > 99999999999999ULL) return number;
  const int second = static_cast<int>(number % 100);
  const int minute = static_cast<int>(number / 100 % 100);
  const int hour = static_cast<int>(number / 10000 % 100);
  const int day = static_cast<int>(number / 1000000 % 100);
  const int month = static_cast<int>(number / 100000000 % 100);
  const std::int64_t year = static_cast<std::int64_t>(number / 10000000000ULL);
  if (month < 1 || month > 12 || day < 1 || day > text::days_in_month(year, month) || hour > 23 || minute > 59 ||
      second > 59)
    return number;
  std::int64_t total = (text::days_from_civil(year, month, day) * 24 + hour) * 60 + minute + minutes;
  // Division rounds towards zero, so negative totals are lowered first to round down: -30 gives
  // day -1, which leaves 1410 minutes, or 23:30.
  std::int64_t days = total >= 0 ? total / 1440 : (total - 1439) / 1440;
  const std::int64_t of_day = total - days * 1440;
  const text::CivilDate date = text::civil_from_days(days);
  // Another year length would break the fourteen digits.
  if (date.year < 1000 || date.year > 9999) return number;
  return ((((static_cast<std::uint64_t>(date.year) * 100 + static_cast<std::uint64_t>(date.month)) * 100 +
            static_cast<std::uint64_t>(date.day)) * 100 + static_cast<std::uint64_t>(of_day / 60)) * 100 +
          static_cast<std::uint64_t>(of_day % 60)) * 100 +
         static_cast<std::uint64_t>(second);
}

// Moves the times from where they stand, so a second call adds to the first.
void shift_programme_times(ProgrammeGuide& guide, int minutes) {
  if (minutes == 0) return;
  const auto shift = [minutes](std::uint64_t& number, std::string_view& label) {
    const std::uint64_t moved = shift_clock_number(number, minutes);
    // An unmoved time keeps its label as well.
    if (moved == number) return;
    number = moved;
    // Only a label cut as "HH:MM" follows the number; "--:--" stays.
    if (label.size() == 5 && label[2] == ':') {
      // Cuts out hhmm: 20240301003000 gives 30, which is hour 0 and minute 30.
      const int of_day = static_cast<int>(moved / 100 % 10000);
      label = clock_label(of_day / 100, of_day % 100);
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
