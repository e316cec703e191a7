// Where films and episodes were left, so they can be picked up again: per
// playlist, keyed by hashes of the playlist's location and of the item's
// address (never the address itself), most recent last, a few hundred at
// most. Kept in the data folder; damaged lines are skipped.
#pragma once

#include "platform/environment.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veld {

inline constexpr std::string_view resume_file_name = "positions.txt";
inline constexpr std::size_t max_resume_points = 300;
// A position in the last five minutes counts as seen to the end; one in the
// first seconds as not started.
inline constexpr double resume_tail_s = 300.0;
inline constexpr double resume_min_s = 10.0;

struct ResumePoint {
  std::string key;  // playlist hash, a space, item hash
  std::int64_t seconds = 0;
  friend bool operator==(const ResumePoint&, const ResumePoint&) = default;
};

struct ResumePoints {
  std::vector<ResumePoint> points;  // oldest first
};

ResumePoints parse_resume_points(std::string_view text);
std::string resume_points_text(const ResumePoints& points);

std::optional<double> resume_position(const ResumePoints& points, std::string_view playlist, std::string_view url);
// Remembers where the item was left, as the most recent, dropping the oldest
// beyond the limit; forgets it instead when the position is near the start
// or in the last five minutes of a known duration.
void remember_position(ResumePoints& points, std::string_view playlist, std::string_view url, double seconds,
                       std::optional<double> duration);
void forget_position(ResumePoints& points, std::string_view playlist, std::string_view url);

// Nothing when the file is missing or unreadable.
ResumePoints load_resume_points(const platform::Environment& env);
// In one step, as the registry is saved; a failure is silent.
void save_resume_points(const ResumePoints& points, const platform::Environment& env);

}  // namespace veld
