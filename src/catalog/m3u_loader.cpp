#include "catalog/m3u_loader.h"

#include "catalog/catalog_state.h"
#include "catalog/filter.h"
#include "platform/input_file.h"
#include "platform/os_error.h"
#include "platform/platform.h"
#include "platform/utf8_path.h"
#include "text/decode.h"
#include "text/text.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace veld {
namespace {

// Shapes: any of these anywhere in the text (not only at line starts).
constexpr std::string_view hls_tag_prefix = "#EXT-X-";
constexpr std::string_view media_markers[] = {"TARGETDURATION", "PLAYLIST-TYPE"};
constexpr std::string_view master_marker = "STREAM-INF";

constexpr std::string_view extinf_tag = "#EXTINF:";  // exactly, upper case
constexpr std::string_view stream_inf_tag = "#EXT-X-STREAM-INF:";
constexpr std::string_view header_tag = "#EXTM3U";

// Header attribute markers: the name, an equals sign and the opening quote.
constexpr std::string_view header_guide_markers[] = {"url-tvg=\"", "x-tvg-url=\""};
constexpr std::size_t header_lines = 20;

constexpr std::string_view resolution_marker = "RESOLUTION=";
// Also matches inside AVERAGE-BANDWIDTH when that comes first.
constexpr std::string_view bandwidth_marker = "BANDWIDTH=";

// A UTF-8 byte-order mark, which some editors put before "#EXTM3U".
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

constexpr std::string_view default_group = "Geral";
constexpr std::string_view unnamed_entry = "Canal sem nome";
constexpr std::string_view play_prefix = "Reproduzir ";
constexpr std::string_view media_group = "Vídeo HLS (VOD)";
constexpr std::string_view media_name_fallback = "Vídeo HLS";
constexpr std::string_view master_name = "Qualidade Automática (Master HLS)";
constexpr std::string_view master_group = "Stream Adaptativo";
constexpr std::string_view variant_group = "Resoluções HLS";
constexpr std::string_view single_group = "Vídeo Individual";
constexpr std::string_view single_name_fallback = "Vídeo";
constexpr std::string_view status_file_fallback = "lista";

constexpr std::string_view loaded_message = "Carregados {} itens em {} ms ({})";

constexpr std::string_view xtream_playlist_path = "/get.php?";
constexpr std::string_view xtream_guide_path = "/xmltv.php?";

// Room made before reading: most lists hold fewer entries. A short text
// gets only what it can hold: an entry takes at least "#EXTINF:", a line
// break and a one-byte address.
constexpr std::size_t initial_item_capacity = 32000;
constexpr std::size_t smallest_entry_size = 10;
constexpr std::size_t max_remembered_groups = 4096;
// Text room made before reading; the rest grows as the texts come.
constexpr std::size_t initial_text_room = std::size_t{1} << 20;
// One piece of a file read. A line that fits in a piece is never dropped.
constexpr std::size_t read_chunk_size = max_playlist_line;

// The line without one trailing "\r" (header lines are not trimmed).
std::string_view without_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::string_view without_bom(std::string_view text) {
  if (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
  return text;
}

struct Attribute {
  bool present = false;     // the marker occurs
  bool terminated = false;  // and a closing quote follows
  std::string_view value;
};

Attribute find_attribute(std::string_view line, std::string_view marker) {
  const std::size_t at = line.find(marker);
  if (at == std::string_view::npos) return {};
  const std::size_t begin = at + marker.size();
  const std::size_t end = line.find('"', begin);
  if (end == std::string_view::npos) return {true, false, {}};
  return {true, true, line.substr(begin, end - begin)};
}

// tvg-id / tvg-name: trimmed; absent when missing, unterminated or blank.
std::optional<std::string_view> optional_value(const Attribute& attribute) {
  if (!attribute.terminated) return std::nullopt;
  const std::string_view value = text::trim(attribute.value);
  if (value.empty()) return std::nullopt;
  return value;
}

// What an "#EXTINF:" line says, found in one walk over its double quotes.
// Every quote is checked for an attribute name and '=' before it, which
// finds the first `name="` of the line exactly as a substring search does;
// the stretches between quoted values are searched for the name's comma.
struct ExtinfLine {
  Attribute tvg_id, tvg_name, group;
  std::size_t name_comma = std::string_view::npos;
};

constexpr std::string_view tvg_id_name = "tvg-id";
constexpr std::string_view tvg_name_name = "tvg-name";
constexpr std::string_view group_title_name = "group-title";

bool named_before(std::string_view line, std::size_t equals, std::string_view name) {
  return equals >= name.size() && line.compare(equals - name.size(), name.size(), name) == 0;
}

ExtinfLine scan_extinf(std::string_view line) {
  ExtinfLine out;
  std::size_t outside_from = extinf_tag.size();  // "#EXTINF:" holds no quote
  bool in_quotes = false;
  std::size_t quote = line.find('"');
  for (;;) {
    if (!in_quotes && out.name_comma == std::string_view::npos) {
      const std::size_t stop = quote == std::string_view::npos ? line.size() : quote;
      const std::size_t comma = line.substr(0, stop).find(',', outside_from);
      if (comma != std::string_view::npos) out.name_comma = comma;
    }
    if (quote == std::string_view::npos) break;
    const std::size_t next = line.find('"', quote + 1);
    if (quote > 0 && line[quote - 1] == '=') {
      const std::size_t equals = quote - 1;
      const auto take = [&](Attribute& attribute, std::string_view name) {
        if (attribute.present || !named_before(line, equals, name)) return;
        attribute.present = true;
        attribute.terminated = next != std::string_view::npos;
        if (attribute.terminated) attribute.value = line.substr(quote + 1, next - quote - 1);
      };
      take(out.tvg_id, tvg_id_name);
      take(out.tvg_name, tvg_name_name);
      take(out.group, group_title_name);
    }
    in_quotes = !in_quotes;
    outside_from = quote + 1;
    quote = next;
  }
  return out;
}

// The display name: the text after the first comma that is not inside a
// double-quoted attribute value, so that "Título, parte 2" stays whole. With
// unbalanced quotes no comma is outside; then the last comma of the line.
std::string_view entry_name(std::string_view line, std::size_t comma) {
  if (comma == std::string_view::npos) comma = line.rfind(',');
  if (comma == std::string_view::npos) return unnamed_entry;
  const std::string_view name = text::trim(line.substr(comma + 1));
  return name.empty() ? unnamed_entry : name;
}

// The text after `marker` up to the next ',' or the end; empty when absent.
std::string_view stream_inf_value(std::string_view line, std::string_view marker) {
  const std::size_t at = line.find(marker);
  if (at == std::string_view::npos) return {};
  const std::string_view rest = line.substr(at + marker.size());
  return rest.substr(0, rest.find(','));
}

// An unsigned 64-bit decimal with an optional leading '+'; 0 for anything
// else, an empty text or an overflow.
std::uint64_t parse_u64(std::string_view digits) {
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return 0;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

std::string variant_label(std::string_view line) {
  const std::string_view resolution = stream_inf_value(line, resolution_marker);
  std::string bandwidth;
  if (line.find(bandwidth_marker) != std::string_view::npos)
    bandwidth = text::fill("{} kbps", {std::to_string(parse_u64(stream_inf_value(line, bandwidth_marker)) / 1000)});
  if (!resolution.empty() && !bandwidth.empty()) return text::fill("Qualidade {} ({})", {resolution, bandwidth});
  if (!resolution.empty()) return text::fill("Qualidade {}", {resolution});
  return text::fill("Qualidade {}", {bandwidth});
}

// The guide URL of one header line ("#EXTM3U" at its first byte), if any.
std::optional<std::string> header_line_guide_url(std::string_view line) {
  if (!line.starts_with(header_tag)) return std::nullopt;
  for (std::string_view marker : header_guide_markers) {
    const Attribute attribute = find_attribute(line, marker);
    if (!attribute.terminated) continue;
    const std::string_view value = text::trim(attribute.value);
    if (!value.empty()) return std::string(value);
  }
  return std::nullopt;
}

// The last component of `path` when it is text; absent otherwise.
std::optional<std::string> file_name_of(std::string_view path) {
  if (!text::is_valid_utf8(path)) {
    // Only the last component's bytes decide; a Windows path cannot carry
    // such bytes at all, so its conversion is no guide.
    path = platform::last_path_component(path);
    if (!text::is_valid_utf8(path)) return std::nullopt;
  }
  std::string name = platform::utf8_of(platform::path_from_utf8(path).filename());
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

CatalogItem synthesised_item(std::string name, std::string_view group, std::string_view url) {
  Classification c = classify_group(group);
  return CatalogItem{std::move(name), std::string(group), std::move(c.category), std::string(url), {}, {}, c.kind};
}

// The threads that build a large catalog's search texts.
unsigned search_threads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

template <typename Line>
void for_each_line(std::string_view text, Line&& line) {
  std::size_t pos = 0;
  for (;;) {
    const std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) {
      line(text.substr(pos));
      return;
    }
    line(text.substr(pos, eol - pos));
    pos = eol + 1;
  }
}

}  // namespace

PlaylistParser::PlaylistParser(std::string_view path, std::size_t text_size) : path_(path) {
  items_.reserve(std::min(text_size, initial_text_room), std::min(initial_item_capacity, text_size / smallest_entry_size + 1));
}

PlaylistParser::PlaylistParser(std::string_view path, std::size_t text_size, Continuing)
    : PlaylistParser(path, text_size) {
  line_index_ = header_lines;
}

void PlaylistParser::add_line(std::string_view raw) {
  // A byte-order mark before the first line would hide the "#EXTM3U" header
  // and a first "#EXTINF:" entry: it is dropped before anything else.
  if (line_index_ == 0) raw = without_bom(raw);
  if (line_index_ < header_lines && !header_guide_url_) header_guide_url_ = header_line_guide_url(without_cr(raw));
  ++line_index_;

  if (media_) return;  // the whole file is one item; nothing else matters

  const std::string_view line = text::trim(raw);
  if (line.empty()) return;
  add_master_line(line);
  add_extended_m3u_line(line);
}

void PlaylistParser::add_lines(std::string_view lines) {
  // The shape markers hold no line break, so one search over many lines
  // finds what a search of each line would.
  for (std::size_t at = lines.find(hls_tag_prefix); at != std::string_view::npos && !media_;
       at = lines.find(hls_tag_prefix, at + 1)) {
    const std::string_view tag = lines.substr(at + hls_tag_prefix.size());
    for (std::string_view marker : media_markers)
      if (tag.starts_with(marker)) media_ = true;
    if (tag.starts_with(master_marker)) master_ = true;
  }
  for_each_line(lines, [&](std::string_view line) { add_line(line); });
}

void PlaylistParser::set_group(std::string_view group) {
  if (group_ && items_.text(group_->at, group_->size) == group) return;
  if (const auto known = groups_.find(group); known != groups_.end()) {
    group_ = known->second;
    return;
  }
  // Lists hold a few hundred groups; one that names each entry anew is not
  // remembered without end.
  if (groups_.size() >= max_remembered_groups) groups_.clear();
  const Classification c = classify_group(group);
  Group kept;
  kept.category = items_.intern_category(c.category);
  kept.kind = c.kind;
  kept.at = items_.append_text(group);
  kept.size = static_cast<std::uint32_t>(group.size());
  groups_.emplace(std::string(group), kept);
  group_ = kept;
}

void PlaylistParser::add_extended_m3u_line(std::string_view line) {
  if (line.starts_with(extinf_tag)) {
    // An entry left without an address leaves nothing behind.
    if (pending_) items_.truncate_text(pending_->record.text_at);
    const ExtinfLine fields = scan_extinf(line);
    if (!fields.group.present) set_group(default_group);
    else if (fields.group.terminated) set_group(fields.group.value);
    // An unterminated group-title keeps the group of the entry before.
    else if (!group_) set_group(default_group);
    ItemRecord record;
    record.group_at = group_->at;
    record.group_size = group_->size;
    record.category = group_->category;
    record.kind = group_->kind;
    const std::string_view name = entry_name(line, fields.name_comma);
    record.text_at = items_.append_text(name);
    record.name_size = static_cast<std::uint32_t>(name.size());
    if (const auto id = optional_value(fields.tvg_id)) {
      items_.append_text(*id);
      record.tvg_id_size = static_cast<std::uint32_t>(id->size());
      record.has_tvg_id = true;
    }
    if (const auto tvg_name = optional_value(fields.tvg_name)) {
      items_.append_text(*tvg_name);
      record.tvg_name_size = static_cast<std::uint32_t>(tvg_name->size());
      record.has_tvg_name = true;
    }
    pending_ = PendingEntry{record};
    return;
  }
  if (line.front() == '#' || !pending_) return;
  items_.append_text(line);
  pending_->record.url_size = static_cast<std::uint32_t>(line.size());
  items_.add(pending_->record);
  pending_.reset();
}

void PlaylistParser::add_master_line(std::string_view line) {
  if (line.starts_with(stream_inf_tag)) {
    pending_label_ = variant_label(line);
    return;
  }
  if (line.front() == '#' || !pending_label_) return;
  variants_.push_back(synthesised_item(std::move(*pending_label_), variant_group, line));
  pending_label_.reset();
}

ParsedPlaylist PlaylistParser::finish() && {
  ParsedPlaylist result;
  result.header_guide_url = std::move(header_guide_url_);
  if (media_) {
    result.items.push_back(synthesised_item(std::string(play_prefix) + file_name_of(path_).value_or(std::string(media_name_fallback)),
                                            media_group, path_));
  } else if (master_) {
    result.items.push_back(synthesised_item(std::string(master_name), master_group, path_));
    for (const CatalogItem& variant : variants_) result.items.push_back(variant);
  } else if (!items_.empty()) {
    if (pending_) items_.truncate_text(pending_->record.text_at);
    groups_.clear();
    items_.shrink_to_fit();
    items_.build_search(search_threads());
    result.items = std::move(items_);
  } else {
    // Bare addresses without "#EXTINF" lines, or nothing at all: the player
    // is given the file itself.
    result.items.push_back(synthesised_item(std::string(play_prefix) + file_name_of(path_).value_or(std::string(single_name_fallback)),
                                            single_group, path_));
  }
  return result;
}

std::optional<ParsedPlaylist> PlaylistParser::join(std::deque<PlaylistParser>& parts) {
  PlaylistParser& first = parts.front();
  for (std::size_t k = 1; k < parts.size(); ++k) {
    first.media_ = first.media_ || parts[k].media_;
    first.master_ = first.master_ || parts[k].master_;
  }
  if (parts.size() == 1) return std::move(first).finish();
  if (first.master_ && !first.media_) return std::nullopt;
  std::vector<Catalog*> rest;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    parts[k].end_stretch();
    if (k > 0) rest.push_back(&parts[k].items_);
  }
  first.items_.append(rest, search_threads());
  return std::move(first).finish();
}

void PlaylistParser::end_stretch() {
  // The next stretch's first line would drop it.
  if (pending_) items_.truncate_text(pending_->record.text_at);
  pending_.reset();
  group_.reset();
  groups_.clear();
  // The texts are shrunk once joined (finish); the tables are copied by
  // join and freed.
  items_.build_search(1);
}

bool PlaylistParser::starts_stretch(std::string_view text, std::size_t at) {
  std::string_view line = text.substr(at);
  line = line.substr(0, line.find('\n'));
  if (!line.starts_with(extinf_tag)) return false;
  // Only quotes, '=' and attribute names decide, all of them ASCII, which
  // neither trimming nor reading a line as Windows-1252 changes.
  const ExtinfLine fields = scan_extinf(line);
  return !fields.group.present || fields.group.terminated;
}

ParsedPlaylist parse_playlist(std::string_view text, std::string_view path) {
  PlaylistParser parser(path, text.size());
  parser.add_lines(text);
  return std::move(parser).finish();
}

namespace {

// A stretch of a large file is at least one piece of the read; a stretch
// that finds no line to end at within this many bytes is parsed here as it
// is read, until one comes.
constexpr std::size_t max_stretch_search = 8 * read_chunk_size;

// Parses the stretches of a file on up to `threads` threads while the file
// is read. Few pieces of text are held at once: the reader waits for one.
class StretchWorkers {
public:
  explicit StretchWorkers(unsigned threads) : max_threads_(threads), max_buffers_(threads + 2) {}
  StretchWorkers(const StretchWorkers&) = delete;
  StretchWorkers& operator=(const StretchWorkers&) = delete;
  ~StretchWorkers() { finish(); }

  // A buffer for the next piece of text: one a parse is done with, or a new
  // one while not too many are out.
  PodVector<char> buffer() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return !spare_.empty() || buffers_ < max_buffers_; });
    if (spare_.empty()) {
      ++buffers_;
      return {};
    }
    PodVector<char> spare = std::move(spare_.back());
    spare_.pop_back();
    return spare;
  }

  // Parses `text` (whole lines, each with its "\n" unless `last`) into
  // `parser` on a worker. One parser is given one text.
  void parse(PlaylistParser& parser, PodVector<char> text, bool last) {
    {
      const std::lock_guard lock(mutex_);
      jobs_.push_back(Job{&parser, std::move(text), last});
      if (threads_.size() < threads_wanted() && threads_.size() < max_threads_) threads_.emplace_back([this] { run(); });
    }
    wake_.notify_one();
  }

  void finish() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

private:
  struct Job {
    PlaylistParser* parser;
    PodVector<char> text;
    bool last;
  };

  std::size_t threads_wanted() const { return jobs_.size() + busy_; }

  void run() {
    std::string decoded;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      ++busy_;
      lock.unlock();
      parse_text(*job.parser, {job.text.data(), job.text.size()}, job.last, decoded);
      job.parser->end_stretch();
      job.text.truncate(0);
      lock.lock();
      --busy_;
      spare_.push_back(std::move(job.text));
      room_.notify_one();
    }
  }

public:
  // Whole lines in `text`, each with its "\n" unless `last`, read as UTF-8
  // line by line and parsed.
  static void parse_text(PlaylistParser& parser, std::string_view text, bool last, std::string& decoded) {
    const std::string_view lines = text::utf8_lines(text, decoded);
    if (last) parser.add_lines(lines);
    else if (!lines.empty()) parser.add_lines(lines.substr(0, lines.size() - 1));
  }

private:
  const unsigned max_threads_;
  const std::size_t max_buffers_;
  std::mutex mutex_;
  std::condition_variable wake_, room_;
  std::deque<Job> jobs_;
  std::vector<PodVector<char>> spare_;
  std::vector<std::thread> threads_;
  std::size_t buffers_ = 0, busy_ = 0;
  bool closing_ = false;
};

// Where the line after the first `lines` line breaks of `text` begins; npos
// when `text` holds fewer.
std::size_t after_lines(std::string_view text, std::size_t lines) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < lines; ++n) {
    const std::size_t eol = text.find('\n', at);
    if (eol == std::string_view::npos) return eol;
    at = eol + 1;
  }
  return at;
}

// The last line start in `text` after `from` (> 0) where a stretch may begin.
std::size_t last_stretch_start(std::string_view text, std::size_t from) {
  constexpr std::string_view mark = "\n#EXTINF:";
  for (std::size_t at = text.rfind(mark); at != std::string_view::npos && at + 1 >= from && at + 1 > 0;
       at = at == 0 ? std::string_view::npos : text.rfind(mark, at - 1)) {
    if (PlaylistParser::starts_stretch(text, at + 1)) return at + 1;
  }
  return std::string_view::npos;
}

// The first line start in `text` (at 0 or after a line break, from `from`
// on) where a stretch may begin.
std::size_t first_stretch_start(std::string_view text, std::size_t from) {
  if (from == 0 && !text.empty() && PlaylistParser::starts_stretch(text, 0)) return 0;
  constexpr std::string_view mark = "\n#EXTINF:";
  for (std::size_t at = text.find(mark, from == 0 ? 0 : from - 1); at != std::string_view::npos;
       at = text.find(mark, at + 1)) {
    if (PlaylistParser::starts_stretch(text, at + 1)) return at + 1;
  }
  return std::string_view::npos;
}

// Reads the file in pieces. With `in_stretches`, the text is cut before
// lines where starts_stretch holds, and each stretch is parsed on a worker
// while the next pieces are read; otherwise it is all parsed here, as read.
std::variant<std::deque<PlaylistParser>, PlaylistReadError> read_stretches(const std::string& path,
                                                                          bool in_stretches) {
  auto opened = platform::InputFile::open(platform::path_from_utf8(path));
  if (const int* code = std::get_if<int>(&opened)) return PlaylistReadError{platform::os_error_text(*code)};
  platform::InputFile& file = std::get<platform::InputFile>(opened);

  std::deque<PlaylistParser> parts;
  // The reader is one of the threads.
  StretchWorkers workers(std::max(1u, search_threads() - 1));
  // `buffer` holds the lines of the stretch under way, [0, whole), then the
  // unfinished line that follows them, [whole, whole + kept). A line longer
  // than max_playlist_line is dropped once that is known, and its bytes up
  // to its end are thrown away as they come (`dropping`): only the first
  // line after `whole` can be that long, since it alone began in an earlier
  // piece. `here`: the stretch under way is parsed on this thread, as read,
  // by parts.back(). Until `header_left` more lines are in, no stretch may
  // end: the header's lines are read by the first parser.
  PodVector<char> buffer;
  std::string decoded;
  std::size_t whole = 0, kept = 0, header_left = header_lines;
  bool dropping = false, here = !in_stretches, first_read = true;
  const auto start_part = [&](std::size_t size) -> PlaylistParser& {
    if (parts.empty()) return parts.emplace_back(path, size);
    return parts.emplace_back(path, size, PlaylistParser::Continuing{});
  };
  const auto consumed = [&](std::string_view text) {
    if (header_left == 0) return;
    const std::size_t end = after_lines(text, header_left);
    header_left = end == std::string_view::npos ? header_left - static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) : 0;
  };
  for (;;) {
    buffer.resize_for_overwrite(whole + kept + read_chunk_size);
    char* const line_start = buffer.data() + whole;
    const auto read = file.read(line_start + kept, read_chunk_size);
    if (const int* code = std::get_if<int>(&read)) return PlaylistReadError{platform::os_error_text(*code)};
    const std::size_t got = std::get<std::size_t>(read);
    const bool at_end = got < read_chunk_size;
    if (first_read && here) start_part(at_end ? got : std::numeric_limits<std::size_t>::max());
    first_read = false;
    const std::string_view data(line_start, kept + got);
    // The kept part holds no line break: only the new bytes are searched, so
    // a long line costs no repeated scans.
    const std::size_t first_newline = data.find('\n', kept);
    std::size_t from = 0;  // where the lines to parse begin
    if (dropping || (first_newline == std::string_view::npos ? data.size() : first_newline) > max_playlist_line) {
      from = first_newline == std::string_view::npos ? data.size() : first_newline + 1;
      dropping = first_newline == std::string_view::npos && !at_end;
    }
    const std::size_t last_newline = first_newline == std::string_view::npos ? first_newline : data.rfind('\n');
    std::size_t complete = from;
    if (at_end) complete = data.size();
    else if (last_newline != std::string_view::npos && last_newline >= from) complete = last_newline + 1;
    std::size_t size = data.size();
    if (from > 0) {
      std::memmove(line_start, line_start + from, size - from);
      size -= from;
      complete -= from;
    }
    whole += complete;
    kept = size - complete;
    std::string_view text(buffer.data(), whole);

    if (here) {
      // Up to the first line a stretch may begin at, the text goes to the
      // parser of the stretch under way.
      std::size_t end = whole;
      if (in_stretches && !at_end) {
        const std::size_t header_end = after_lines(text, header_left);
        if (header_end != std::string_view::npos) end = std::min(end, first_stretch_start(text, header_end));
      }
      const bool last = at_end && end == whole;
      StretchWorkers::parse_text(parts.back(), text.substr(0, end), last, decoded);
      consumed(text.substr(0, end));
      if (last) break;
      here = end == whole;
      std::memmove(buffer.data(), buffer.data() + end, whole + kept - end);
      whole -= end;
      text = std::string_view(buffer.data(), whole);
      if (here) continue;
    }
    if (at_end) {
      PlaylistParser& part = start_part(whole);
      if (parts.size() == 1) {
        StretchWorkers::parse_text(part, text, true, decoded);
      } else {
        buffer.truncate(whole);
        workers.parse(part, std::move(buffer), true);
      }
      break;
    }
    const std::size_t header_end = after_lines(text, header_left);
    const std::size_t cut = header_end == std::string_view::npos ? header_end : last_stretch_start(text, std::max<std::size_t>(header_end, 1));
    if (cut != std::string_view::npos) {
      consumed(text.substr(0, cut));
      PodVector<char> next = workers.buffer();
      next.reserve(std::max(2 * read_chunk_size, whole + kept - cut + read_chunk_size));
      next.resize_for_overwrite(whole + kept - cut);
      std::memcpy(next.data(), buffer.data() + cut, whole + kept - cut);
      buffer.truncate(cut);
      workers.parse(start_part(cut), std::move(buffer), false);
      buffer = std::move(next);
      whole -= cut;
    } else if (whole >= max_stretch_search) {
      // No line to end a stretch at: this one is parsed here from now on.
      StretchWorkers::parse_text(start_part(whole), text, false, decoded);
      consumed(text);
      std::memmove(buffer.data(), buffer.data() + whole, kept);
      whole = 0;
      here = true;
    }
  }
  workers.finish();
  return parts;
}

}  // namespace

std::variant<PlaylistRead, PlaylistReadError> read_playlist_file(const std::string& path,
                                                                 const platform::Clock& clock) {
  const auto started = clock.monotonic_now();
  for (const bool in_stretches : {true, false}) {
    auto read = read_stretches(path, in_stretches);
    if (auto* error = std::get_if<PlaylistReadError>(&read)) return std::move(*error);
    if (auto playlist = PlaylistParser::join(std::get<std::deque<PlaylistParser>>(read)))
      return PlaylistRead{std::move(*playlist), clock.monotonic_now() - started};
  }
  // Read in one walk, a text is always joined.
  return PlaylistReadError{{}};
}

void start_playlist_load(CatalogState& catalog, platform::Platform& platform, PlaylistLoading loading) {
  Catalog old;
  std::swap(old, catalog.items);
  empty_catalog(catalog);
  std::string path = loading.path;
  catalog.playlist_loading = std::move(loading);
  start_returning_job(catalog.playlist_load_job, platform.jobs,
                      [path = std::move(path), old = std::move(old),
                       &clock = platform.clock](platform::Processes&) mutable -> PlaylistLoadResult {
                        // Freeing a large catalog takes a while, and a reload
                        // must never hold two.
                        old.clear();
                        auto read = read_playlist_file(path, clock);
                        if (auto* error = std::get_if<PlaylistReadError>(&read))
                          return JobFailure{std::string(playlist_read_error_prefix) + error->description};
                        auto& done = std::get<PlaylistRead>(read);
                        done.playlist.codepoints = count_codepoints(done.playlist.items);
                        return std::move(done);
                      });
}

void cancel_playlist_load(CatalogState& catalog) {
  catalog.playlist_load_job.reset();
  catalog.playlist_loading.reset();
}

std::array<std::uint64_t, 3> count_kinds(const Catalog& items) { return items.kind_counts(); }

namespace {

// Fewer items than this are counted on one thread.
constexpr std::size_t min_items_per_count_thread = 50000;

}  // namespace

std::vector<text::CodepointCount> count_codepoints(const Catalog& items) {
  // The items are counted in stretches, one tally each, on up to
  // search_threads() threads; each stretch compares its first group with
  // that of the item before it.
  const std::size_t size = items.size();
  const std::size_t threads = size >= 2 * min_items_per_count_thread ? search_threads() : 1;
  std::vector<std::vector<text::CodepointCount>> counted(threads + 1);
  const auto count = [&](std::size_t t) {
    text::CodepointTally tally;
    const std::size_t from = size * t / threads, to = size * (t + 1) / threads;
    std::string_view last_group = from > 0 ? items[from - 1].group() : std::string_view{};
    for (std::size_t i = from; i < to; ++i) {
      const ItemView item = items[i];
      tally.add(item.name());
      // A group is shared by a run of items: its text is the same view, or
      // (once groups are no longer remembered, or across the stretches of a
      // read) the same text.
      const std::string_view group = item.group();
      if ((group.data() != last_group.data() || group.size() != last_group.size()) && group != last_group)
        tally.add(group);
      last_group = group;
    }
    counted[t] = tally.result();
  };
  {
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(count, t);
    count(0);
    for (std::thread& worker : workers) worker.join();
  }
  text::CodepointTally categories;
  for (std::size_t k = 0; k < items.category_count(); ++k) categories.add(items.category_label(k));
  counted[threads] = categories.result();
  if (threads == 1 && counted[1].empty()) return std::move(counted[0]);

  // The tallies' counts added, saturating as one tally does.
  std::vector<text::CodepointCount> all;
  for (const auto& part : counted) all.insert(all.end(), part.begin(), part.end());
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.codepoint < b.codepoint; });
  std::vector<text::CodepointCount> out;
  for (const text::CodepointCount& c : all) {
    if (out.empty() || out.back().codepoint != c.codepoint) {
      out.push_back(c);
      continue;
    }
    const std::uint64_t sum = std::uint64_t{out.back().count} + c.count;
    out.back().count = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
  }
  return out;
}

ContentKind tab_after_load(const std::array<std::uint64_t, 3>& counts, ContentKind current) {
  if (counts[0] == 0 && counts[1] > 0) return ContentKind::Movie;
  if (counts[0] == 0 && counts[2] > 0) return ContentKind::Series;
  return current;
}

void release_catalog(CatalogState& catalog) {
  catalog.items.clear();
  std::vector<std::size_t>().swap(catalog.visible_items);
  ++catalog.catalog_generation;
}

namespace {

// Frees a catalog where it runs.
class FreeCatalogJob final : public platform::JobRunner::Job {
public:
  explicit FreeCatalogJob(Catalog items) : items_(std::move(items)) {}
  void run(platform::Processes&) override { items_.clear(); }

private:
  Catalog items_;
};

}  // namespace

void release_catalog(CatalogState& catalog, platform::JobRunner& jobs) {
  Catalog old;
  std::swap(old, catalog.items);
  release_catalog(catalog);
  if (!old.empty()) jobs.start(std::make_unique<FreeCatalogJob>(std::move(old)));
}

void empty_catalog(CatalogState& catalog) {
  release_catalog(catalog);
  catalog.kind_counts = {0, 0, 0};
  catalog.categories.clear();
}

void install_catalog(CatalogState& catalog, Catalog items) {
  catalog.items = std::move(items);
  ++catalog.catalog_generation;
  catalog.kind_counts = count_kinds(catalog.items);
  catalog.content_tab = tab_after_load(catalog.kind_counts, catalog.content_tab);
  catalog.selected_category.clear();
  rebuild_categories(catalog);
  apply_filter(catalog);
}

std::string playlist_file_label(std::string_view path) {
  return file_name_of(path).value_or(std::string(status_file_fallback));
}

std::string loaded_status(std::size_t item_count, std::chrono::steady_clock::duration elapsed, std::string_view path) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return text::fill(loaded_message, {std::to_string(item_count), std::to_string(ms), playlist_file_label(path)});
}

std::optional<std::string> extract_header_guide_url(std::string_view text) {
  text = without_bom(text);
  std::size_t pos = 0;
  for (std::size_t n = 0; n < header_lines && pos <= text.size(); ++n) {
    const std::size_t eol = text.find('\n', pos);
    const std::string_view line = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    if (auto url = header_line_guide_url(without_cr(line))) return url;
    if (eol == std::string_view::npos) break;
    pos = eol + 1;
  }
  return std::nullopt;
}

std::optional<std::string> derive_xtream_guide_url(std::string_view url) {
  if (url.find(xtream_playlist_path) == std::string_view::npos) return std::nullopt;
  std::string out;
  out.reserve(url.size() + 4);
  std::size_t pos = 0;
  for (std::size_t at; (at = url.find(xtream_playlist_path, pos)) != std::string_view::npos;
       pos = at + xtream_playlist_path.size()) {
    out.append(url.substr(pos, at - pos));
    out.append(xtream_guide_path);
  }
  out.append(url.substr(pos));
  return out;
}

}  // namespace veld
