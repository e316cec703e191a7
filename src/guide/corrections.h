// The correction each playlist adds to its guide's programme times, for
// providers that write wrong offsets. Kept in a file of its own in the data
// folder, one line per playlist: the hash of its location in hexadecimal, a
// space and the minutes. Playlists without a line have no correction.
#pragma once

#include "guide/programme.h"
#include "platform/environment.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace veld {

inline constexpr int max_correction_minutes = 12 * 60;
inline constexpr int correction_step_minutes = 30;
inline constexpr std::string_view corrections_file_name = "guide_corrections.txt";

// Hash of a playlist's location → minutes, never 0.
struct GuideCorrections {
  std::unordered_map<std::string, int> minutes;
};

int correction_for(const GuideCorrections& corrections, std::string_view location);
// Out-of-range or off-step values are clamped and rounded to the step.
void set_correction(GuideCorrections& corrections, std::string_view location, int minutes);

// Lines that are not "hex minutes" with a valid value are ignored.
GuideCorrections parse_corrections(std::string_view text);
std::string corrections_text(const GuideCorrections& corrections);

// A missing or unreadable file gives no corrections.
GuideCorrections load_corrections(const platform::Environment& env);
// Written beside the target and renamed into place; errors are ignored.
void save_corrections(const GuideCorrections& corrections, const platform::Environment& env);

// "0 h", "+1 h", "−2 h 30", "+0 h 30".
std::string correction_label(int minutes);

// A clock number YYYYMMDDhhmmss moved by `minutes`, across days, months and
// years. Numbers that are not a full date and time are returned unchanged.
std::uint64_t shift_clock_number(std::uint64_t number, int minutes);
// Moves every programme's start and stop, numbers and "HH:MM" labels.
void shift_programme_times(ProgrammeGuide& guide, int minutes);

}  // namespace veld
