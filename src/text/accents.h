// Text compared without its accents: what the catalog search matches on.
#pragma once

#include <string>
#include <string_view>

namespace veld::text {

// Appends `s` to `out` in canonical decomposition with every nonspacing mark
// (general category Mn) left out: "notícias" → "noticias", "ß" stays "ß",
// spacing marks stay. Bytes that are not UTF-8 are copied unchanged.
void append_without_accents(std::string& out, std::string_view s);

std::string without_accents(std::string_view s);

}  // namespace veld::text
