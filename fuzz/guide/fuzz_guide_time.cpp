// parse_guide_time on any bytes: a label of the form "hh:mm" or "--:--", and
// a number of at most 14 digits.
#include "guide/xmltv.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const veld::GuideTime t = veld::parse_guide_time(std::string_view(reinterpret_cast<const char*>(data), size));
  if (t.number > 99999999999999ULL) std::abort();
  if (t.label.size() != 5 || t.label[2] != ':') std::abort();
  for (const char c : t.label)
    if (static_cast<unsigned char>(c) >= 0x80) std::abort();
  return 0;
}
