#include "guide/guide_file.h"

#include "guide/xmltv.h"
#include "platform/input_file.h"
#include "platform/os_error.h"
#include "text/text.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <variant>
#include <string>
#include <vector>

namespace veld {
namespace {

constexpr std::size_t chunk_size = std::size_t{1} << 20;
constexpr unsigned char gzip_magic[2] = {0x1f, 0x8b};

// Bytes to the parser, checked for UTF-8 on the way. A character cut by a
// chunk boundary waits for the rest of its bytes.
class Utf8GuideSink {
public:
  // False once the text is not UTF-8.
  bool add(std::string_view bytes) {
    if (!carry_.empty()) {
      const std::size_t want = sequence_length(static_cast<unsigned char>(carry_[0]));
      const std::size_t take = std::min(want - carry_.size(), bytes.size());
      carry_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      if (carry_.size() < want) return true;
      if (!text::is_valid_utf8(carry_)) return false;
      scanner_.feed(carry_);
      carry_.clear();
    }
    const std::size_t cut = complete_prefix(bytes);
    if (!valid(bytes.substr(0, cut))) return false;
    scanner_.feed(bytes.substr(0, cut));
    carry_.assign(bytes.substr(cut));
    return true;
  }
  // Absent when the text ends inside a character.
  std::optional<ProgrammeGuide> finish() {
    if (!carry_.empty()) return std::nullopt;
    return scanner_.finish();
  }

private:
  static std::size_t sequence_length(unsigned char lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2; }

  // Up to the last character that is complete in `bytes`.
  static std::size_t complete_prefix(std::string_view bytes) {
    const std::size_t n = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
      const auto b = static_cast<unsigned char>(bytes[n - back]);
      if (b < 0x80) break;
      if ((b & 0xC0) == 0xC0) return sequence_length(b) > back ? n - back : n;
    }
    return n;
  }

  // Guides are mostly ASCII: eight bytes are checked at a time, and only the
  // runs of other bytes go through the full decoder. ASCII bytes never occur
  // inside a multi-byte character, so cutting the runs there is safe.
  static bool valid(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
      while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        if (word & 0x8080808080808080ULL) break;
        i += 8;
      }
      while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
      if (i == n) break;
      // The accented letters of Latin scripts: two bytes, checked here.
      const auto lead = static_cast<unsigned char>(s[i]);
      if (lead >= 0xC2 && lead <= 0xDF && i + 1 < n && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
        i += 2;
        continue;
      }
      std::size_t j = i;
      while (j < n && static_cast<unsigned char>(s[j]) >= 0x80) ++j;
      if (!text::is_valid_utf8(s.substr(i, j - i))) return false;
      i = j;
    }
    return true;
  }

  std::string carry_;
  XmltvScanner scanner_;
};

GuideReadError read_failure(int code) {
  return GuideReadError{std::string(guide_read_error_prefix) + platform::os_error_text(code)};
}

GuideReadError read_failure(platform::ReadProblem problem) { return read_failure(platform::read_problem_code(problem)); }

// Reads up to `buffer.size()` bytes; a read error leaves its code in `error`.
std::size_t read_some(platform::InputFile& file, std::vector<char>& buffer, int& error) {
  const auto read = file.read(buffer.data(), buffer.size());
  if (const int* code = std::get_if<int>(&read)) {
    error = *code;
    return 0;
  }
  return std::get<std::size_t>(read);
}

// The gzip members of the file, one after another, decompressed into `sink`.
// `first` holds the bytes already read from the start of the file.
std::optional<int> inflate_into(platform::InputFile& file, std::vector<char>& input, std::size_t first, Utf8GuideSink& sink,
                                bool& not_utf8) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return platform::read_problem_code(platform::ReadProblem::out_of_memory);
  std::vector<char> output(chunk_size);
  std::size_t available = first;
  bool at_end = false;
  int status = Z_OK;
  std::optional<int> failure;
  z.next_in = reinterpret_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(available);
  // Reads the next compressed chunk once the last one is used up; false on a
  // read error.
  auto refill = [&] {
    if (z.avail_in != 0 || at_end) return true;
    int error = 0;
    available = read_some(file, input, error);
    if (error != 0) {
      failure = error;
      return false;
    }
    at_end = available == 0;
    z.next_in = reinterpret_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(available);
    return true;
  };
  for (;;) {
    if (!refill()) break;
    z.next_out = reinterpret_cast<Bytef*>(output.data());
    z.avail_out = static_cast<uInt>(output.size());
    status = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = output.size() - z.avail_out;
    if (produced > 0 && !sink.add(std::string_view(output.data(), produced))) {
      not_utf8 = true;
      break;
    }
    if (status == Z_STREAM_END) {
      // Another member may follow (concatenated .gz files); anything else
      // after the last member is ignored, as gzip itself does.
      if (!refill()) break;
      if (z.avail_in >= 2 && z.next_in[0] == gzip_magic[0] && z.next_in[1] == gzip_magic[1]) {
        inflateReset(&z);
        continue;
      }
      break;
    }
    if (status == Z_BUF_ERROR && z.avail_in == 0 && at_end) {
      failure = platform::read_problem_code(platform::ReadProblem::damaged);  // cut off inside a member
      break;
    }
    if (status != Z_OK && status != Z_BUF_ERROR) {
      failure = platform::read_problem_code(status == Z_MEM_ERROR ? platform::ReadProblem::out_of_memory
                                                                 : platform::ReadProblem::damaged);
      break;
    }
  }
  inflateEnd(&z);
  return failure;
}

}  // namespace

std::variant<ProgrammeGuide, GuideReadError> read_guide_file(const std::filesystem::path& path) {
  auto opened = platform::InputFile::open(path);
  if (const int* code = std::get_if<int>(&opened)) return read_failure(*code);
  platform::InputFile& file = std::get<platform::InputFile>(opened);

  std::vector<char> buffer(chunk_size);
  Utf8GuideSink sink;
  int error = 0;
  std::size_t got = read_some(file, buffer, error);
  if (error != 0) return read_failure(error);

  const bool gzip = got >= 2 && static_cast<unsigned char>(buffer[0]) == gzip_magic[0] &&
                    static_cast<unsigned char>(buffer[1]) == gzip_magic[1];
  if (gzip) {
    bool not_utf8 = false;
    if (const auto failure = inflate_into(file, buffer, got, sink, not_utf8)) return read_failure(*failure);
    if (not_utf8) return read_failure(platform::ReadProblem::not_text);
  } else {
    while (got > 0) {
      if (!sink.add(std::string_view(buffer.data(), got))) return read_failure(platform::ReadProblem::not_text);
      got = read_some(file, buffer, error);
      if (error != 0) return read_failure(error);
    }
  }
  auto guide = sink.finish();
  if (!guide) return read_failure(platform::ReadProblem::not_text);
  return std::move(*guide);
}

}  // namespace veld
