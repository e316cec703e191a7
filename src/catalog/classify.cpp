#include "catalog/classify.h"

#include "text/text.h"

#include <array>

namespace veld {
namespace {

// Lower-case keywords, tested as plain substrings of lower-cased text: no word
// boundaries, so "tv" matches inside any word and "serie" inside "Series".
constexpr std::array<std::string_view, 2> series_keywords = {"série", "serie"};
constexpr std::array<std::string_view, 4> series_title_keywords = {"série", "serie", "temporada", "season"};
constexpr std::array<std::string_view, 4> movie_keywords = {"filme", "movie", "vod", "cinema"};
constexpr std::array<std::string_view, 4> live_keywords = {"canal", "canais", "tv", "live"};

constexpr std::string_view fallback_category = "Geral";

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& keywords) {
  for (std::string_view keyword : keywords)
    if (text.find(keyword) != std::string_view::npos) return true;
  return false;
}

}  // namespace

Classification classify_group(std::string_view group) {
  const std::string_view trimmed = text::trim(group);
  if (trimmed.empty()) return {ContentKind::Live, std::string(fallback_category)};

  if (const std::size_t bar = trimmed.find('|'); bar != std::string_view::npos) {
    const std::string prefix = text::to_lower(text::trim(trimmed.substr(0, bar)));
    std::string_view suffix = text::trim(trimmed.substr(bar + 1));
    if (suffix.empty()) suffix = fallback_category;
    if (contains_any(prefix, series_keywords)) return {ContentKind::Series, std::string(suffix)};
    if (contains_any(prefix, movie_keywords)) return {ContentKind::Movie, std::string(suffix)};
    if (contains_any(prefix, live_keywords)) return {ContentKind::Live, std::string(suffix)};
    // The prefix names no kind: the whole title decides, and is the category.
  }

  const std::string lowered = text::to_lower(trimmed);
  if (contains_any(lowered, series_title_keywords)) return {ContentKind::Series, std::string(trimmed)};
  if (contains_any(lowered, movie_keywords)) return {ContentKind::Movie, std::string(trimmed)};
  return {ContentKind::Live, std::string(trimmed)};
}

}  // namespace veld
