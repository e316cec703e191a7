// Which monitor a window belongs to, from plain rectangles in the desktop's
// coordinates, so the choice is the same on every window system.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <span>

namespace veld {

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The monitor that holds the point; when none does (the window's centre is
// off every screen), the one whose edge is nearest. Empty only without
// monitors.
inline std::optional<std::size_t> monitor_holding(std::span<const ScreenRect> monitors, int x, int y) {
  std::optional<std::size_t> nearest;
  long long nearest_distance = std::numeric_limits<long long>::max();
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const ScreenRect& m = monitors[i];
    const long long dx = x < m.x ? m.x - x : (x >= m.x + m.width ? x - (m.x + m.width - 1) : 0);
    const long long dy = y < m.y ? m.y - y : (y >= m.y + m.height ? y - (m.y + m.height - 1) : 0);
    const long long distance = dx * dx + dy * dy;
    if (distance < nearest_distance) {
      nearest_distance = distance;
      nearest = i;
    }
  }
  return nearest;
}

// Physical pixels per toolkit point for a content scale the window system
// reports: never below one, and one for nonsense.
inline float pixels_per_point_for(float content_scale) {
  if (!(content_scale >= 1.0f) || content_scale > 16.0f) return 1.0f;
  return content_scale;
}

}  // namespace veld
