// Fuzz target: the playlist parse and the header guide address over any bytes.
// Invalid UTF-8 never reaches the parse in the program (the reader refuses
// it), so such inputs exercise only the header search.
#include "catalog/classify.h"
#include "catalog/m3u_loader.h"
#include "text/text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto header = veld::extract_header_guide_url(text);
  if (!veld::text::is_valid_utf8(text)) return 0;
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
