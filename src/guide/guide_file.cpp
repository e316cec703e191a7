#include "guide/guide_file.h"

#include "guide/xmltv.h"
#include "platform/input_file.h"
#include "platform/memory.h"
#include "platform/os_error.h"
#include "text/decode.h"
#include "text/text.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace veld {
namespace {

constexpr std::size_t chunk_size = std::size_t{1} << 20;
// Decompressed text goes to the parser in smaller pieces: the buffer is made
// for every compressed guide, and the parser does not care where pieces end.
constexpr std::size_t inflate_chunk = std::size_t{64} << 10;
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

bool starts_gzip(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == gzip_magic[0] &&
         static_cast<unsigned char>(bytes[1]) == gzip_magic[1];
}

std::string size_text(std::uint64_t bytes) {
  static constexpr std::pair<std::uint64_t, std::string_view> units[] = {
      {std::uint64_t{1} << 30, "GiB"}, {std::uint64_t{1} << 20, "MiB"}, {std::uint64_t{1} << 10, "KiB"}};
  for (const auto& [size, unit] : units)
    if (bytes >= size && bytes % size == 0) return std::to_string(bytes / size) + " " + std::string(unit);
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string guide_too_large_message(std::uint64_t limit) {
  return text::fill(guide_too_large_template, {size_text(limit)});
}

class GuideFileReader::Impl {
public:
  explicit Impl(std::uint64_t max_text) : max_text_(max_text) {}
  ~Impl() {
    if (inflating_) inflateEnd(&z_);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  bool feed(std::string_view bytes) {
    if (format_ == Format::deciding) {
      // The first two bytes tell a gzip file, and may come in two pieces.
      if (start_.empty() && bytes.size() >= 2) {
        if (!decide(bytes)) return false;
      } else {
        const std::size_t take = std::min(bytes.size(), 2 - start_.size());
        start_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (start_.size() < 2 || !decide(start_) || !consume(start_)) return !failure_;
      }
    }
    return consume(bytes);
  }

  std::variant<ProgrammeGuide, GuideReadError> finish() {
    if (format_ == Format::deciding && !failure_ && decide(start_)) consume(start_);
    // Cut off inside a member.
    if (format_ == Format::gzip && !failure_) failure_ = read_failure(platform::read_problem_code(platform::ReadProblem::damaged));
    if (failure_) return std::move(*failure_);
    return sink_.finish();
  }

private:
  enum class Format {
    deciding,    // fewer than two bytes seen
    plain,
    gzip,        // inside a member
    after_gzip,  // after a member's end: another member may follow
    ignored,     // after the last member
  };

  // Sets the format from the start of the file; false when the decompressor
  // cannot be set up.
  bool decide(std::string_view start) {
    if (!starts_gzip(start)) {
      format_ = Format::plain;
      return true;
    }
    if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) {
      failure_ = read_failure(platform::read_problem_code(platform::ReadProblem::out_of_memory));
      return false;
    }
    inflating_ = true;
    format_ = Format::gzip;
    output_ = std::make_unique_for_overwrite<char[]>(inflate_chunk);
    return true;
  }

  bool consume(std::string_view bytes) {
    if (failure_) return false;
    switch (format_) {
      case Format::plain:
        return add_text(bytes);
      case Format::gzip:
      case Format::after_gzip:
        return inflate_all(bytes);
      case Format::deciding:
      case Format::ignored:
        break;
    }
    return true;
  }

  // Text goes to the sink while the whole stays within the limit.
  bool add_text(std::string_view bytes) {
    if (bytes.size() > max_text_ - text_size_) {
      failure_ = GuideReadError{guide_too_large_message(max_text_)};
      return false;
    }
    text_size_ += bytes.size();
    if (!bytes.empty()) sink_.add(bytes);
    return true;
  }

  bool inflate_all(std::string_view bytes) {
    while (!bytes.empty()) {
      if (format_ == Format::ignored) return true;
      if (format_ == Format::after_gzip) {
        // Another member, or the end of the guide: its first two bytes tell,
        // and may come in two pieces.
        const std::size_t take = std::min(bytes.size(), 2 - next_member_.size());
        next_member_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (next_member_.size() < 2) return true;
        if (!starts_gzip(next_member_)) {
          format_ = Format::ignored;
          return true;
        }
        inflateReset(&z_);
        format_ = Format::gzip;
        const std::string start = std::move(next_member_);
        next_member_.clear();
        if (!inflate_some(start)) return false;
        continue;
      }
      const std::size_t before = bytes.size();
      if (!inflate_some(bytes)) return false;
      bytes.remove_prefix(before - z_.avail_in);
    }
    return true;
  }

  // Decompresses from `in` until it is used up or the member ends (then
  // z_.avail_in says how much is left); false on a failure.
  bool inflate_some(std::string_view in) {
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z_.avail_in = static_cast<uInt>(in.size());
    for (;;) {
      z_.next_out = reinterpret_cast<Bytef*>(output_.get());
      z_.avail_out = static_cast<uInt>(inflate_chunk);
      const int status = inflate(&z_, Z_NO_FLUSH);
      const std::size_t produced = inflate_chunk - z_.avail_out;
      if (produced > 0 && !add_text(std::string_view(output_.get(), produced))) return false;
      if (status == Z_STREAM_END) {
        format_ = Format::after_gzip;
        return true;
      }
      // With room left in the output, inflate stops only for want of input.
      if ((status == Z_OK || status == Z_BUF_ERROR) && z_.avail_out != 0) {
        if (z_.avail_in == 0) return true;
      } else if (status == Z_OK) {
        continue;
      }
      failure_ = read_failure(platform::read_problem_code(status == Z_MEM_ERROR ? platform::ReadProblem::out_of_memory
                                                                               : platform::ReadProblem::damaged));
      return false;
    }
  }

  const std::uint64_t max_text_;
  std::uint64_t text_size_ = 0;
  Format format_ = Format::deciding;
  std::string start_;        // the first byte, while it is alone
  std::string next_member_;  // the first byte after a member, while it is alone
  z_stream z_{};
  bool inflating_ = false;          // z_ is set up
  std::unique_ptr<char[]> output_;  // decompressed bytes, inflate_chunk of them
  std::optional<GuideReadError> failure_;
  GuideTextSink sink_;
};

GuideFileReader::GuideFileReader(std::uint64_t max_text) : impl_(std::make_unique<Impl>(max_text)) {}

GuideFileReader::~GuideFileReader() = default;

bool GuideFileReader::feed(std::string_view bytes) { return impl_->feed(bytes); }

std::variant<ProgrammeGuide, GuideReadError> GuideFileReader::finish() { return impl_->finish(); }

namespace {

std::variant<ProgrammeGuide, GuideReadError> read_file(const std::filesystem::path& path, std::uint64_t max_text) {
  auto opened = platform::InputFile::open(path);
  if (const int* code = std::get_if<int>(&opened)) return read_failure(*code);
  platform::InputFile& file = std::get<platform::InputFile>(opened);
  const auto buffer = std::make_unique_for_overwrite<char[]>(chunk_size);
  GuideFileReader reader(max_text);
  for (;;) {
    const auto read = file.read(buffer.get(), chunk_size);
    if (const int* code = std::get_if<int>(&read)) return read_failure(*code);
    const std::size_t got = std::get<std::size_t>(read);
    if (got == 0 || !reader.feed(std::string_view(buffer.get(), got))) break;
  }
  return reader.finish();
}

}  // namespace

std::variant<ProgrammeGuide, GuideReadError> read_guide_file(const std::filesystem::path& path, std::uint64_t max_text) {
  auto result = read_file(path, max_text);
  // A guide refused half way has freed the programmes read until then; the
  // allocator would keep their pages for this thread's pool, where the next
  // guide job, on another thread, may not find them.
  if (std::holds_alternative<GuideReadError>(result)) platform::return_freed_memory();
  return result;
}

}  // namespace veld
