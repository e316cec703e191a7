// UTF-8 text helpers shared by every module.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace veld::text {

// Whether `bytes` is well-formed UTF-8 (no overlongs, no surrogates, ≤ U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Removes leading and trailing Unicode White_Space. `s` must be valid UTF-8.
std::string_view trim(std::string_view s);

// The words of `s` split at runs of Unicode White_Space (no empty words).
std::vector<std::string_view> split_whitespace(std::string_view s);

// Fills each "{}" of `pattern` with the next value, in order. Missing values
// leave the remaining "{}" as they are.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace veld::text

namespace veld::text {

// Unicode lower-casing of valid UTF-8 (ASCII fast path).
std::string to_lower(std::string_view s);

}  // namespace veld::text
