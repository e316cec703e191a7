// Whether two guides hold the same programmes, for the fuzz targets that read
// one text two ways.
#pragma once

#include "guide/programme.h"

#include <cstddef>

namespace veld::fuzz {

inline bool same_guide(const ProgrammeGuide& a, const ProgrammeGuide& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, list] : a) {
    const auto other = b.find(key);
    if (other == b.end() || other->second.size() != list.size()) return false;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Programme &x = list[i], &y = other->second[i];
      if (x.title != y.title || x.desc != y.desc || x.start_label != y.start_label || x.stop_label != y.stop_label ||
          x.start != y.start || x.stop != y.stop)
        return false;
    }
  }
  return true;
}

}  // namespace veld::fuzz
