#include "catalog/channel_key.h"

#include "text/text.h"

#include <array>

namespace veld {
namespace {

constexpr std::array<std::string_view, 18> quality_tags = {
    "uhd", "fhd", "4k", "sd", "hd", "h265", "hevc", "60fps", "1080p",
    "720p", "480p", "plus", "+", "vip", "alt", "full", "hls", "raw"};

bool is_quality_tag(std::string_view word) {
  for (std::string_view tag : quality_tags)
    if (word == tag) return true;
  return false;
}

}  // namespace

std::string channel_match_key(std::string_view name) {
  std::string lowered = text::to_lower(name);
  std::string_view rest = lowered;
  if (const std::size_t bar = rest.find('|'); bar != std::string_view::npos)
    rest = text::trim(rest.substr(bar + 1));
  else if (const std::size_t colon = rest.find(':'); colon != std::string_view::npos && colon <= 5)
    rest = text::trim(rest.substr(colon + 1));

  std::string spaced(rest);
  for (char& c : spaced)
    if (c == '[' || c == ']' || c == '(' || c == ')' || c == '-' || c == '_' || c == '.') c = ' ';

  std::string key;
  for (std::string_view word : text::split_whitespace(spaced)) {
    if (is_quality_tag(word)) continue;
    if (!key.empty()) key += ' ';
    key += word;
  }
  return key;
}

std::vector<std::size_t> find_alternatives(std::size_t failed, const std::vector<CatalogItem>& items) {
  std::vector<std::size_t> found;
  if (failed >= items.size()) return found;
  const std::string target = channel_match_key(items[failed].name);
  if (target.size() <= 2) return found;
  const ContentKind kind = items[failed].kind;
  const bool prefixes = target.size() != 3;
  for (std::size_t i = 0; i < items.size() && found.size() < 6; ++i) {
    if (i == failed || items[i].kind != kind) continue;
    const std::string key = channel_match_key(items[i].name);
    const bool match = key == target || (prefixes && (key.size() > target.size() ? key.starts_with(target)
                                                                                 : target.starts_with(key)));
    if (match) found.push_back(i);
  }
  return found;
}

}  // namespace veld
