#include "catalog/channel_key.h"

#include "text/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace veld {
namespace {

// Quality and variant words that tell entries of one channel apart; dropped
// only as whole lower-case words ("canal+" keeps its "+").
constexpr std::array<std::string_view, 18> quality_tags = {
    "uhd", "fhd", "4k", "sd", "hd", "h265", "hevc", "60fps", "1080p",
    "720p", "480p", "plus", "+", "vip", "alt", "full", "hls", "raw"};

// A country prefix such as "BR:" counts only this close to the start.
constexpr std::size_t max_prefix_colon = 5;

// Target keys this short match nothing; keys of exactly three bytes (short
// acronyms) match only exactly.
constexpr std::size_t min_target_key = 3;
constexpr std::size_t exact_only_key = 3;
constexpr std::size_t max_alternatives = 6;

// The longest quality tag.
constexpr std::size_t max_tag_size = 5;

// A word of up to max_tag_size bytes as one number: its bytes, then its
// length, so that words of different lengths never agree.
constexpr std::uint64_t packed_word(std::string_view word) {
  std::uint64_t packed = word.size();
  for (std::size_t i = 0; i < word.size(); ++i) packed |= std::uint64_t{static_cast<unsigned char>(word[i])} << (8 * (i + 1));
  return packed;
}

constexpr std::array<std::uint64_t, quality_tags.size()> packed_tags = [] {
  std::array<std::uint64_t, quality_tags.size()> packed{};
  for (std::size_t t = 0; t < quality_tags.size(); ++t) {
    if (quality_tags[t].size() > max_tag_size) throw "a quality tag longer than max_tag_size";
    packed[t] = packed_word(quality_tags[t]);
  }
  return packed;
}();

bool is_quality_tag(std::string_view word) {
  if (word.size() > max_tag_size) return false;
  const std::uint64_t packed = packed_word(word);
  bool found = false;
  for (const std::uint64_t tag : packed_tags) found |= tag == packed;
  return found;
}

constexpr bool is_bracket_or_dot(char c) {
  return c == '[' || c == ']' || c == '(' || c == ')' || c == '-' || c == '_' || c == '.';
}

// The length of the separator at `lowered[i]`: white space, or one of the
// brackets, dashes, underscores and dots that separate words like it; 0 for
// a byte of a word.
// Whether each ASCII byte separates words.
constexpr std::array<bool, 0x80> ascii_separators = [] {
  std::array<bool, 0x80> table{};
  for (unsigned b = 0; b < 0x80; ++b)
    table[b] = b == 0x20 || (b >= 0x09 && b <= 0x0D) || is_bracket_or_dot(static_cast<char>(b));
  return table;
}();

std::size_t separator_length(std::string_view lowered, std::size_t i) {
  const auto b = static_cast<unsigned char>(lowered[i]);
  if (b < 0x80) return ascii_separators[b] ? 1 : 0;
  // White space beyond ASCII starts with one of these bytes (U+0085, U+00A0,
  // U+1680, U+2000–U+205F, U+3000).
  if (b != 0xC2 && b != 0xE1 && b != 0xE2 && b != 0xE3) return 0;
  return text::white_space_length(lowered, i);
}

// Calls `word_found` with each word of the key of the lower-cased name.
template <typename Word>
void for_each_key_word(std::string_view lowered, Word&& word_found) {
  std::string_view rest = lowered;
  if (const std::size_t bar = rest.find('|'); bar != std::string_view::npos)
    rest = text::trim(rest.substr(bar + 1));
  else if (const std::size_t colon = rest.find(':'); colon != std::string_view::npos && colon <= max_prefix_colon)
    rest = text::trim(rest.substr(colon + 1));

  std::size_t i = 0;
  while (i < rest.size()) {
    std::size_t gap;
    while (i < rest.size() && (gap = separator_length(rest, i)) != 0) i += gap;
    const std::size_t start = i;
    while (i < rest.size() && separator_length(rest, i) == 0) ++i;
    const std::string_view word = rest.substr(start, i - start);
    if (word.empty() || is_quality_tag(word)) continue;
    word_found(word);
  }
}

}  // namespace

void append_match_key(std::string& key, std::string_view lowered) {
  const std::size_t start = key.size();
  for_each_key_word(lowered, [&](std::string_view word) {
    if (key.size() > start) key += ' ';
    key += word;
  });
}

std::string channel_match_key(std::string_view name) {
  std::string key;
  append_match_key(key, text::to_lower(name));
  return key;
}

std::vector<std::size_t> find_alternatives(std::size_t failed, const Catalog& items) {
  std::vector<std::size_t> found;
  if (failed >= items.size()) return found;
  const ContentKind kind = items[failed].kind();
  const std::string_view target = items.key_of(failed);
  if (target.size() < min_target_key) return found;
  const bool prefixes = target.size() != exact_only_key;
  // Equal keys, or (with prefixes) one a byte prefix of the other: the
  // common length agrees.
  for (std::size_t s = 0; s < items.segment_count(); ++s) {
    const Catalog::KindPart& part = items.kind_part(kind, s);
    for (std::size_t k = 0; k < part.size() && found.size() < max_alternatives; ++k) {
      const std::string_view key = part.key(k);
      const std::size_t common = std::min(key.size(), target.size());
      if (std::memcmp(key.data(), target.data(), common) != 0 || (key.size() != target.size() && !prefixes)) continue;
      if (part.items[k] != failed) found.push_back(part.items[k]);
    }
  }
  return found;
}

}  // namespace veld
