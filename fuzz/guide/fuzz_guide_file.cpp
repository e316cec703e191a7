// The guide file reader on any bytes: never crashes; pieces cut anywhere (the
// gzip magic, member ends, lines, characters) give what the whole file gives;
// a text in two gzip members reads as the text itself; and a limit one byte
// short of the text refuses it, plain or compressed.
//
// Input: three selector bytes (piece size, where the text is cut between the
// two members, compression level), then the file's bytes.
#include "guide/guide_file.h"
#include "same_guide.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

namespace {

using veld::GuideFileReader;
using veld::GuideReadError;
using veld::ProgrammeGuide;
using Result = std::variant<ProgrammeGuide, GuideReadError>;

Result read(std::string_view bytes, std::size_t piece, std::uint64_t limit = veld::max_guide_text) {
  GuideFileReader reader(limit);
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    if (!reader.feed(bytes.substr(at, piece))) break;
  return reader.finish();
}

bool same(const Result& a, const Result& b) {
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<GuideReadError>(&a)) return x->message == std::get<GuideReadError>(b).message;
  return veld::fuzz::same_guide(std::get<ProgrammeGuide>(a), std::get<ProgrammeGuide>(b));
}

bool refused(const Result& result, std::uint64_t limit) {
  const auto* failure = std::get_if<GuideReadError>(&result);
  return failure != nullptr && failure->message == veld::guide_too_large_message(limit);
}

// One gzip member holding `text`; a small window and little memory keep each
// run cheap.
std::string gzip(std::string_view text, int level) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, 16 + 9, 1, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::size_t cut = data[1] % (bytes.size() + 1);
  const int level = data[2] % 10;

  const Result whole = read(bytes, bytes.size() + 1);
  if (!same(whole, read(bytes, piece))) std::abort();
  // A file that starts with the magic is gzip already: its text is not `bytes`.
  const bool gzip_already = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
                            static_cast<unsigned char>(bytes[1]) == 0x8b;
  if (gzip_already) return 0;
  const std::string compressed = gzip(bytes.substr(0, cut), level) + gzip(bytes.substr(cut), level);
  if (!same(whole, read(compressed, piece))) std::abort();
  if (!bytes.empty()) {
    const std::uint64_t short_by_one = bytes.size() - 1;
    if (!refused(read(bytes, piece, short_by_one), short_by_one)) std::abort();
    if (!refused(read(compressed, piece, short_by_one), short_by_one)) std::abort();
  }
  return 0;
}
