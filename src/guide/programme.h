// Programme guide values. Times are clock numbers: YYYYMMDDhhmmss as written
// in the guide, compared as integers with the local wall clock.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace veld {

struct Programme {
  std::string title;
  std::string desc;
  std::string start_label;
  std::string stop_label;
  std::uint64_t start = 0;
  std::uint64_t stop = 0;
};

// Lower-cased channel key → that channel's programmes in file order.
using ProgrammeGuide = std::unordered_map<std::string, std::vector<Programme>>;

}  // namespace veld
