// Which programme is on the air for a catalog item.
#pragma once

#include "catalog/catalog_item.h"
#include "catalog/on_air.h"
#include "guide/programme.h"
#include "platform/clock.h"

#include <cstdint>
#include <vector>

namespace veld {

// The local wall clock as the number YYYYMMDDhhmmss; 0 when it cannot be read.
std::uint64_t guide_clock_now(const platform::Clock& clock);

// The item's channel by tvg-id, then tvg-name, then name (trimmed,
// lower-cased); null when the guide has none of them.
const std::vector<Programme>* find_channel_programmes(const ProgrammeGuide& guide, const ItemView& item);

// start ≤ now, and now < stop unless stop is 0.
bool is_on_air(const Programme& programme, std::uint64_t now);

// The first programme on the air; the first one when none is, or without a
// clock (now 0); null for an empty vector.
const Programme* current_programme(const std::vector<Programme>& programmes, std::uint64_t now);

// The browser's lookup of what is on the air, with the clock read once now
// (and only when the guide is not empty, which gives no lookup at all). The
// lookup refers to `guide`, which must outlive it.
OnAirLookup on_air_lookup(const ProgrammeGuide& guide, const platform::Clock& clock);

}  // namespace veld
