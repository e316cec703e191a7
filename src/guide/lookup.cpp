/*
 * Turns an item into the text of what its channel is showing. The item's keys pick a programme
 * list, the clock number picks one entry from it, and on_air_lookup binds both steps into one
 * callable. The pointers returned on the way lead into the guide, so it must stay unchanged while
 * they are used.
 */
#include "guide/lookup.h"

#include "text/text.h"

namespace veld {

std::uint64_t guide_clock_now(const platform::Clock& clock) {
  const platform::LocalTime t = clock.local_now();
  // A part wider than two digits would carry into the one before it and break the integer order of
  // times.
  if (t.year < 0 || t.year > 9999 || t.month < 0 || t.month > 99 || t.day < 0 || t.day > 99 || t.hour < 0 ||
      t.hour > 99 || t.minute < 0 || t.minute > 99 || t.second < 0 || t.second > 99)
    return 0;
  std::uint64_t n = static_cast<std::uint64_t>(t.year);
  // Each step appends two digits: 2024, 3, 5 gives 202403, then 20240305.
  for (int part : {t.month, t.day, t.hour, t.minute, t.second}) n = n * 100 + static_cast<std::uint64_t>(part);
  return n;
}

const std::vector<Programme>* find_channel_programmes(const ProgrammeGuide& guide, const ItemView& item) {
  if (guide.empty()) return nullptr;
  auto lookup = [&](std::string_view key) -> const std::vector<Programme>* {
    const auto found = guide.find(text::to_lower(text::trim(key)));
    return found == guide.end() ? nullptr : &found->second;
  };
  // A key the item has but the guide lacks falls through to the next.
  if (const auto id = item.tvg_id())
    if (const auto* hit = lookup(*id)) return hit;
  if (const auto name = item.tvg_name())
    if (const auto* hit = lookup(*name)) return hit;
  return lookup(item.name());
}

bool is_on_air(const Programme& programme, std::uint64_t now) {
  return programme.start <= now && (programme.stop == 0 || now < programme.stop);
}

const Programme* current_programme(const std::vector<Programme>& programmes, std::uint64_t now) {
  if (programmes.empty()) return nullptr;
  if (now == 0) return &programmes.front();
  // Where programmes overlap, the earlier in the list wins.
  for (const Programme& programme : programmes)
    if (is_on_air(programme, now)) return &programme;
  return &programmes.front();
}

OnAirLookup on_air_lookup(const ProgrammeGuide& guide, const platform::Clock& clock) {
  if (guide.empty()) return {};
  const std::uint64_t now = guide_clock_now(clock);
  // The time is captured by value, so a lookup keeps answering for the moment it was made.
  return [&guide, now](const ItemView& item) -> std::optional<OnAirText> {
    const std::vector<Programme>* programmes = find_channel_programmes(guide, item);
    if (programmes == nullptr) return std::nullopt;
    const Programme* programme = current_programme(*programmes, now);
    if (programme == nullptr) return std::nullopt;
    return OnAirText{programme->title, programme->desc, programme->start_label, programme->stop_label};
  };
}

}  // namespace veld
