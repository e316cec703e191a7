/*
 * Turns a playlist and an address into a two-hash key and keeps one whole-second position per key
 * in an ordered list, stored as plain text lines. Loading parses the file into that list; looking
 * up, adding and dropping entries then happen in memory, and nothing reaches the disk until the
 * list is saved. Parsing and remembering both keep keys unique with the newest at the back, and
 * cut from the front past the limit.
 */
#include "playback/resume.h"

#include "services/cache.h"
#include "services/saved_file.h"
#include "text/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace veld {
namespace fs = std::filesystem;
namespace {

std::string key_of(std::string_view playlist, std::string_view url) {
  return hash_hex(url_hash64(playlist)) + " " + hash_hex(url_hash64(url));
}

fs::path resume_path(const platform::Environment& env) { return data_file_path(env, resume_file_name); }

}  // namespace

ResumePoints parse_resume_points(std::string_view text) {
  ResumePoints out;
  while (!text.empty()) {
    const std::string_view line = text::take_line(text);
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos) continue;
    if (!is_hash_hex(line.substr(0, first)) || !is_hash_hex(line.substr(first + 1, second - first - 1))) continue;
    const std::string_view number = line.substr(second + 1);
    std::int64_t seconds = 0;
    const auto [ptr, error] = std::from_chars(number.data(), number.data() + number.size(), seconds);
    // from_chars stops at the first character it cannot use, so the ptr test is what rejects
    // "120x"; a number too large for 64 bits is refused through error.
    if (error != std::errc{} || ptr != number.data() + number.size() || seconds < resume_min_s) continue;
    const std::string key(line.substr(0, second));
    // A repeated key keeps the value and place of its last line.
    std::erase_if(out.points, [&](const ResumePoint& p) { return p.key == key; });
    out.points.push_back({key, seconds});
  }
  // With 305 entries the first 5 go.
  if (out.points.size() > max_resume_points)
    out.points.erase(out.points.begin(), out.points.end() - static_cast<std::ptrdiff_t>(max_resume_points));
  return out;
}

std::string resume_points_text(const ResumePoints& points) {
  std::string out;
  for (const ResumePoint& p : points.points) out.append(p.key).append(" ").append(std::to_string(p.seconds)).append("\n");
  return out;
}

std::optional<double> resume_position(const ResumePoints& points, std::string_view playlist, std::string_view url) {
  const std::string key = key_of(playlist, url);
  for (const ResumePoint& p : points.points)
    if (p.key == key) return static_cast<double>(p.seconds);
  return std::nullopt;
}

void forget_position(ResumePoints& points, std::string_view playlist, std::string_view url) {
  const std::string key = key_of(playlist, url);
  std::erase_if(points.points, [&](const ResumePoint& p) { return p.key == key; });
}

void remember_position(ResumePoints& points, std::string_view playlist, std::string_view url, double seconds,
                       std::optional<double> duration) {
  // Dropping the old entry first makes both early returns below act as a forget, and lets the push
  // move a known item to the back without a duplicate.
  forget_position(points, playlist, url);
  // NaN passes any "less than" test, and converting it or an infinity to an integer is undefined.
  if (!std::isfinite(seconds) || seconds < resume_min_s) return;
  // With a duration of 3600, 3300 and later is not kept; an item known to last 310 seconds or less
  // never gets an entry.
  if (duration && *duration > 0 && seconds >= *duration - resume_tail_s) return;
  points.points.push_back({key_of(playlist, url), static_cast<std::int64_t>(seconds)});
  if (points.points.size() > max_resume_points) points.points.erase(points.points.begin());
}

ResumePoints load_resume_points(const platform::Environment& env) {
  const auto text = read_saved_file(resume_path(env));
  return text ? parse_resume_points(*text) : ResumePoints{};
}

void save_resume_points(const ResumePoints& points, const platform::Environment& env) {
  replace_file_synced(resume_path(env), resume_points_text(points));
}

}  // namespace veld
