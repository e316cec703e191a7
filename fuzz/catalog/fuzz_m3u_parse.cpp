// Fuzz target: the playlist parse and the header guide address over any bytes.
// The reader decodes lines that are not UTF-8 as Windows-1252 before the
// parse, and so does this target.
#include "catalog/classify.h"
#include "catalog/m3u_loader.h"
#include "text/decode.h"
#include "text/text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string scratch;
  const std::string_view text =
      veld::text::utf8_lines(std::string_view(reinterpret_cast<const char*>(data), size), scratch);
  if (!veld::text::is_valid_utf8(text)) std::abort();
  const auto header = veld::extract_header_guide_url(text);
  const veld::ParsedPlaylist parsed = veld::parse_playlist(text, "/fuzz/lista.m3u");
  if (parsed.items.empty() || parsed.header_guide_url != header) std::abort();
  for (const veld::CatalogItem& item : parsed.items) {
    if (item.name.empty() || item.url.empty()) std::abort();
    if (!veld::text::is_valid_utf8(item.name) || !veld::text::is_valid_utf8(item.category)) std::abort();
    const veld::Classification c = veld::classify_group(item.group);
    if (c.kind != item.kind || c.category != item.category) std::abort();
  }
  return 0;
}
