// parse_xmltv on any bytes: never crashes, and reading the same text in
// pieces (cut where the first byte says) gives the same guide.
#include "guide/xmltv.h"
#include "same_guide.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const veld::ProgrammeGuide whole = veld::parse_xmltv(text);
  veld::XmltvScanner scanner;
  for (std::size_t at = 0; at < text.size(); at += piece) scanner.feed(text.substr(at, piece));
  if (!veld::fuzz::same_guide(whole, scanner.finish())) std::abort();
  return 0;
}
