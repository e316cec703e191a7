// The distinct characters of a body of text, counted once when the text is
// loaded, so that the fonts can be given every character it will draw.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace veld::text {

struct CodepointCount {
  char32_t codepoint = 0;
  std::uint32_t count = 0;  // occurrences, saturating
  bool operator==(const CodepointCount&) const = default;
};

// Counts the characters above U+017F of every string it is given: ASCII,
// Latin-1 and Latin Extended-A are in every font and are not counted. Bytes
// that are not UTF-8 are skipped.
class CodepointTally {
 public:
  CodepointTally();
  ~CodepointTally();
  CodepointTally(CodepointTally&&) noexcept;
  CodepointTally& operator=(CodepointTally&&) noexcept;

  void add(std::string_view utf8);

  // Every character counted, in code point order.
  std::vector<CodepointCount> result() const;

 private:
  struct FreeCounts {
    void operator()(std::uint32_t* counts) const;
  };
  // One per code point, made at the first counted character; from calloc,
  // so that only the pages of characters met are ever touched.
  std::unique_ptr<std::uint32_t[], FreeCounts> counts_;
  std::vector<char32_t> seen_;               // each counted character once, in order of appearance
};

// The tally of every string of `strings` (any range of values convertible to
// std::string_view).
template <typename Strings>
std::vector<CodepointCount> tally_codepoints(const Strings& strings) {
  CodepointTally tally;
  for (const auto& s : strings) tally.add(std::string_view(s));
  return tally.result();
}

}  // namespace veld::text
