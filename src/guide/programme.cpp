#include "guide/programme.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace veld {
namespace {

// Buffers double from the first size up to the last, so a small guide takes
// little and a large one a few dozen buffers. Pages of a buffer that are not
// written yet take no memory.
constexpr std::size_t first_buffer = std::size_t{4} << 10;
constexpr std::size_t largest_buffer = std::size_t{16} << 20;

constexpr std::array<char, 100 * 100 * 5> clock_labels = [] {
  std::array<char, 100 * 100 * 5> out{};
  for (int hour = 0; hour < 100; ++hour) {
    for (int minute = 0; minute < 100; ++minute) {
      char* at = out.data() + (hour * 100 + minute) * 5;
      at[0] = static_cast<char>('0' + hour / 10);
      at[1] = static_cast<char>('0' + hour % 10);
      at[2] = ':';
      at[3] = static_cast<char>('0' + minute / 10);
      at[4] = static_cast<char>('0' + minute % 10);
    }
  }
  return out;
}();

}  // namespace

std::string_view GuideText::add(std::string_view text) {
  if (text.empty()) return "";
  if (buffers_.empty() || buffers_.back().size - used_ < text.size()) {
    const std::size_t next = buffers_.empty() ? first_buffer : std::min(buffers_.back().size * 2, largest_buffer);
    const std::size_t bytes = std::max(next, text.size());
    buffers_.push_back(Buffer{std::make_unique_for_overwrite<char[]>(bytes), bytes});
    used_ = 0;
  }
  char* at = buffers_.back().bytes.get() + used_;
  std::memcpy(at, text.data(), text.size());
  used_ += text.size();
  return {at, text.size()};
}

GuideText& ProgrammeGuide::text() {
  if (!text_) text_ = std::make_shared<GuideText>();
  return *text_;
}

std::string_view ProgrammeGuide::keep(std::string_view text) { return this->text().add(text); }

std::vector<text::CodepointCount> count_codepoints(const ProgrammeGuide& guide) {
  text::CodepointTally tally;
  for (const auto& [channel, programmes] : guide)
    for (const Programme& programme : programmes) {
      tally.add(programme.title);
      tally.add(programme.desc);
    }
  return tally.result();
}

std::string_view clock_label(int hour, int minute) {
  return {clock_labels.data() + (hour * 100 + minute) * 5, 5};
}

}  // namespace veld
