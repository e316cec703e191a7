// ASCII runs are skipped eight bytes at a time and Latin accents two bytes
// at a time: lists are mostly Latin, and a 500,000-entry list must be
// counted in a few milliseconds.
#include "text/codepoints.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace veld::text {
namespace {

constexpr std::size_t codepoint_space = 0x110000;
constexpr std::uint64_t high_bits = 0x8080808080808080ull;

// Whether any byte of `word` is 0xC6 or above, the lead bytes of the
// characters from U+0180 on: only those start a counted character. (The low
// seven bits of a byte plus 0x3A reach 0x80 from 0x46 on, with no carry.)
bool has_counted_lead(std::uint64_t word) {
  constexpr std::uint64_t low_bits = 0x7F7F7F7F7F7F7F7Full;
  constexpr std::uint64_t to_0x80 = 0x3A3A3A3A3A3A3A3Aull;
  return (((word & low_bits) + to_0x80) & word & high_bits) != 0;
}

// The code point of the sequence at `p` (`left` bytes available) and its
// length; length 0 where the bytes are not UTF-8.
struct Decoded {
  char32_t codepoint;
  std::size_t length;
};

Decoded decode(const unsigned char* p, std::size_t left) {
  const unsigned char lead = p[0];
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return {0, 0};
  }
  if (length > left) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return {0, 0};
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || cp >= codepoint_space || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
  return {cp, length};
}

}  // namespace

void CodepointTally::FreeCounts::operator()(std::uint32_t* counts) const { std::free(counts); }

CodepointTally::CodepointTally() = default;
CodepointTally::~CodepointTally() = default;
CodepointTally::CodepointTally(CodepointTally&&) noexcept = default;
CodepointTally& CodepointTally::operator=(CodepointTally&&) noexcept = default;

void CodepointTally::add(std::string_view utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* const end = p + utf8.size();
  while (p < end) {
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if (!has_counted_lead(word)) {
        p += 8;
        continue;
      }
    }
    // At least one character to count in the next eight bytes: they are
    // read one character at a time before words are looked at again.
    const auto* const stop = p + std::min<std::ptrdiff_t>(8, end - p);
    while (p < stop) {
      const unsigned char lead = *p;
      // ASCII and U+0080..U+017F, the accents of most Latin names, are not
      // counted.
      if (lead < 0xC6) {
        p += lead >= 0xC2 && lead <= 0xC5 && end - p >= 2 && (p[1] & 0xC0) == 0x80 ? 2 : 1;
        continue;
      }
      char32_t codepoint = 0;
      std::size_t length = 0;
      if (lead <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
        codepoint = (static_cast<char32_t>(lead & 0x1F) << 6) | (p[1] & 0x3F);
        length = 2;
      } else {
        const Decoded d = decode(p, static_cast<std::size_t>(end - p));
        codepoint = d.codepoint;
        length = d.length;
      }
      if (length == 0) {
        ++p;
        continue;
      }
      if (!counts_) {
        counts_.reset(static_cast<std::uint32_t*>(std::calloc(codepoint_space, sizeof(std::uint32_t))));
        if (!counts_) throw std::bad_alloc();
      }
      std::uint32_t& count = counts_[codepoint];
      if (count == 0) seen_.push_back(codepoint);
      if (count != std::numeric_limits<std::uint32_t>::max()) ++count;
      p += length;
    }
  }
}

std::vector<CodepointCount> CodepointTally::result() const {
  std::vector<CodepointCount> out;
  out.reserve(seen_.size());
  for (char32_t c : seen_) out.push_back({c, counts_[c]});
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.codepoint < b.codepoint; });
  return out;
}

}  // namespace veld::text
