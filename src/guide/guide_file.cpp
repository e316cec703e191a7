#include "guide/guide_file.h"

#include "guide/xmltv.h"
#include "platform/input_file.h"
#include "platform/os_error.h"
#include "text/decode.h"

#include <zlib.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace veld {
namespace {

constexpr std::size_t chunk_size = std::size_t{1} << 20;
constexpr unsigned char gzip_magic[2] = {0x1f, 0x8b};

// A guide's text, read in pieces, to the parser in UTF-8. A guide whose XML
// declaration names Latin-1, Windows-1252 or ASCII is read as Windows-1252 as
// a whole; any other is read line by line as text::utf8_lines reads lines.
class GuideTextSink {
public:
  void add(std::string_view bytes) {
    if (mode_ != Mode::deciding || (head_.empty() && decide(bytes, false))) {
      take(bytes);
      return;
    }
    head_.append(bytes);
    if (decide(head_, false)) take_head();
  }

  ProgrammeGuide finish() {
    if (mode_ == Mode::deciding) {
      decide(head_, true);
      take_head();
    }
    feed_lines(carry_);  // the last line, without a line break
    carry_.clear();
    return scanner_.finish();
  }

private:
  enum class Mode { deciding, lines, windows_1252 };

  // Picks the mode from the start of the text; false while the start may
  // still be an unfinished declaration (at most `declaration_room` bytes).
  bool decide(std::string_view head, bool at_end) {
    const auto label = xml_declared_encoding(head.substr(0, declaration_room));
    if (!label && !at_end && head.size() < declaration_room) return false;
    mode_ = label && text::is_windows_1252_label(*label) ? Mode::windows_1252 : Mode::lines;
    return true;
  }

  void take_head() {
    const std::string head = std::move(head_);
    head_.clear();
    take(head);
  }

  void take(std::string_view bytes) {
    if (mode_ == Mode::windows_1252) {
      scratch_.clear();
      text::append_windows_1252(scratch_, bytes);
      scanner_.feed(scratch_);
      return;
    }
    // Each line is decided on its own, so a line cut by the piece boundary
    // waits in `carry_` for its end.
    if (!carry_.empty()) {
      const std::size_t eol = bytes.find('\n');
      carry_.append(bytes.substr(0, eol == std::string_view::npos ? bytes.size() : eol + 1));
      if (eol == std::string_view::npos) {
        bound_carry();
        return;
      }
      feed_lines(carry_);
      carry_.clear();
      bytes.remove_prefix(eol + 1);
    }
    const std::size_t last = bytes.rfind('\n');
    const std::size_t complete = last == std::string_view::npos ? 0 : last + 1;
    feed_lines(bytes.substr(0, complete));
    carry_.assign(bytes.substr(complete));
    bound_carry();
  }

  // Guides written as one long line are not held whole: past one piece, the
  // line is decided in parts, each cut before the start of a character.
  void bound_carry() {
    if (carry_.size() < long_line) return;
    std::size_t cut = carry_.size() - 1;
    while (cut > carry_.size() - 4 && (static_cast<unsigned char>(carry_[cut]) & 0xC0) == 0x80) --cut;
    feed_lines(std::string_view(carry_).substr(0, cut));
    carry_.erase(0, cut);
  }

  void feed_lines(std::string_view lines) {
    if (!lines.empty()) scanner_.feed(text::utf8_lines(lines, scratch_));
  }

  static constexpr std::size_t declaration_room = 1024;
  static constexpr std::size_t long_line = chunk_size;

  Mode mode_ = Mode::deciding;
  std::string head_;     // the start of the text while the mode is not known
  std::string carry_;    // an unfinished line
  std::string scratch_;  // decoded text
  XmltvScanner scanner_;
};

GuideReadError read_failure(int code) {
  return GuideReadError{std::string(guide_read_error_prefix) + platform::os_error_text(code)};
}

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
std::optional<int> inflate_into(platform::InputFile& file, std::vector<char>& input, std::size_t first, GuideTextSink& sink) {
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
    if (produced > 0) sink.add(std::string_view(output.data(), produced));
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
  GuideTextSink sink;
  int error = 0;
  std::size_t got = read_some(file, buffer, error);
  if (error != 0) return read_failure(error);

  const bool gzip = got >= 2 && static_cast<unsigned char>(buffer[0]) == gzip_magic[0] &&
                    static_cast<unsigned char>(buffer[1]) == gzip_magic[1];
  // The encoding is told by the text, so a compressed guide is looked at
  // after decompression.
  if (gzip) {
    if (const auto failure = inflate_into(file, buffer, got, sink)) return read_failure(*failure);
  } else {
    while (got > 0) {
      sink.add(std::string_view(buffer.data(), got));
      got = read_some(file, buffer, error);
      if (error != 0) return read_failure(error);
    }
  }
  return sink.finish();
}

}  // namespace veld
