#include "catalog/channel_key.h"

#include "text/text.h"

#include <algorithm>
#include <array>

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

bool is_quality_tag(std::string_view word) {
  for (std::string_view tag : quality_tags)
    if (word == tag) return true;
  return false;
}

bool is_bracket_or_dot(char c) {
  return c == '[' || c == ']' || c == '(' || c == ')' || c == '-' || c == '_' || c == '.';
}

// Called with each word of a key as it is built; returns false to stop.
template <typename Word>
void for_each_key_word(std::string& lowered, std::string_view name, Word&& word_found);

// The key of `name` into `key`, with `lowered` as scratch: both buffers are
// reused across the names of a catalog scan.
void match_key_into(std::string& key, std::string& lowered, std::string_view name) {
  key.clear();
  for_each_key_word(lowered, name, [&](std::string_view word) {
    if (!key.empty()) key += ' ';
    key += word;
    return true;
  });
}

// Whether the key of `name` matches `target`: equal, or (when `prefixes`)
// one a byte prefix of the other. The key is compared while it is built, so
// most names are told apart at their first word.
bool key_matches(std::string& key, std::string& lowered, std::string_view name, std::string_view target,
                 bool prefixes) {
  key.clear();
  bool agree = true;
  for_each_key_word(lowered, name, [&](std::string_view word) {
    const std::size_t from = key.size();
    if (!key.empty()) key += ' ';
    key += word;
    const std::size_t common = std::min(key.size(), target.size());
    if (from < common && key.compare(from, common - from, target, from, common - from) != 0) agree = false;
    // Longer than the target and starting with it: already a match, or
    // already too long for an exact one.
    return agree && key.size() <= target.size();
  });
  if (!agree) return false;
  return key.size() == target.size() || prefixes;
}

template <typename Word>
void for_each_key_word(std::string& lowered, std::string_view name, Word&& word_found) {
  text::to_lower_into(lowered, name);
  std::string_view rest = lowered;
  if (const std::size_t bar = rest.find('|'); bar != std::string_view::npos)
    rest = text::trim(rest.substr(bar + 1));
  else if (const std::size_t colon = rest.find(':'); colon != std::string_view::npos && colon <= max_prefix_colon)
    rest = text::trim(rest.substr(colon + 1));

  // Brackets, dashes, underscores and dots separate words like white space.
  std::size_t i = 0;
  while (i < rest.size()) {
    std::size_t gap;
    while (i < rest.size() && ((gap = text::white_space_length(rest, i)) != 0 || is_bracket_or_dot(rest[i])))
      i += gap != 0 ? gap : 1;
    const std::size_t start = i;
    while (i < rest.size() && text::white_space_length(rest, i) == 0 && !is_bracket_or_dot(rest[i])) ++i;
    const std::string_view word = rest.substr(start, i - start);
    if (word.empty() || is_quality_tag(word)) continue;
    if (!word_found(word)) return;
  }
}

}  // namespace

std::string channel_match_key(std::string_view name) {
  std::string key, scratch;
  match_key_into(key, scratch, name);
  return key;
}

std::vector<std::size_t> find_alternatives(std::size_t failed, const std::vector<CatalogItem>& items) {
  std::vector<std::size_t> found;
  if (failed >= items.size()) return found;
  const std::string target = channel_match_key(items[failed].name);
  if (target.size() < min_target_key) return found;
  const ContentKind kind = items[failed].kind;
  const bool prefixes = target.size() != exact_only_key;
  std::string key, scratch;
  for (std::size_t i = 0; i < items.size() && found.size() < max_alternatives; ++i) {
    if (i == failed || items[i].kind != kind) continue;
    if (key_matches(key, scratch, items[i].name, target, prefixes)) found.push_back(i);
  }
  return found;
}

}  // namespace veld
