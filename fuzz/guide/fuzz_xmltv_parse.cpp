// parse_xmltv on any bytes: never crashes, and reading the same text in
// pieces (cut where the first byte says) gives the same guide.
#include "guide/xmltv.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool same(const veld::ProgrammeGuide& a, const veld::ProgrammeGuide& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, list] : a) {
    const auto other = b.find(key);
    if (other == b.end() || other->second.size() != list.size()) return false;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const veld::Programme &x = list[i], &y = other->second[i];
      if (x.title != y.title || x.desc != y.desc || x.start_label != y.start_label || x.stop_label != y.stop_label ||
          x.start != y.start || x.stop != y.stop)
        return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const veld::ProgrammeGuide whole = veld::parse_xmltv(text);
  veld::XmltvScanner scanner;
  for (std::size_t at = 0; at < text.size(); at += piece) scanner.feed(text.substr(at, piece));
  if (!same(whole, scanner.finish())) std::abort();
  return 0;
}
