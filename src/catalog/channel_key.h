// Comparison keys of channel names, and other entries of the same channel.
#pragma once

#include "catalog/catalog.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veld {

// Lower-cased, without a country prefix, brackets and punctuation made spaces,
// quality words dropped, words joined by single spaces.
std::string channel_match_key(std::string_view name);
// The key of a name already lower-cased (text::to_lower), appended to `key`.
void append_match_key(std::string& key, std::string_view lowered);

// Up to six other items of the same kind whose key matches that of item
// `failed`, in catalog order.
std::vector<std::size_t> find_alternatives(std::size_t failed, const Catalog& items);

}  // namespace veld
