// UTF-8 text helpers shared by every module. Names and group titles are
// mostly ASCII and these run per catalog item, so each has an ASCII fast path.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace veld::text {

// Whether `bytes` is well-formed UTF-8 (no overlongs, no surrogates, ≤ U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` with every byte that does not belong to a well-formed UTF-8
// sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// Removes leading and trailing Unicode White_Space. `s` must be valid UTF-8.
std::string_view trim(std::string_view s);

// Length of the White_Space code point at `s[i]`; 0 when another character
// (or a malformed byte) stands there.
std::size_t white_space_length(std::string_view s, std::size_t i);

// The words of `s` split at runs of Unicode White_Space (no empty words).
std::vector<std::string_view> split_whitespace(std::string_view s);

// Takes the first line off `text`: what comes before its first "\n" (all of
// it without one), less a final "\r". For the small settings files.
std::string_view take_line(std::string_view& text);

// Fills each "{}" of `pattern` with the next value, in order. Missing values
// leave the remaining "{}" as they are.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);

// Full Unicode lower-casing of valid UTF-8: the simple mapping of every code
// point, plus "İ" → "i̇" and the Final_Sigma rule ("Σ" at the end of a word
// becomes "ς"). Bytes that are not UTF-8 are copied unchanged.
std::string to_lower(std::string_view s);

// The same, written into `out` (replacing its content) so that a caller
// lower-casing many strings can reuse one buffer.
void to_lower_into(std::string& out, std::string_view s);

// The first letter or digit of `s`, upper-cased, as UTF-8 (a name's initial:
// "[BR] globo" gives "G"); empty when it has none or is not UTF-8 there.
std::string initial(std::string_view s);

}  // namespace veld::text
