#include "catalog/m3u_loader.h"

#include "catalog/catalog_state.h"
#include "catalog/filter.h"
#include "platform/input_file.h"
#include "platform/os_error.h"
#include "platform/platform.h"
#include "platform/utf8_path.h"
#include "text/decode.h"
#include "text/scan.h"
#include "text/text.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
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
// Text room made before reading, up to the size of the text to come (a
// stretch's texts are rarely longer than it), so that the buffer of a
// stretch is mapped once, not grown while other threads fault pages in; the
// rest grows as the texts come.
constexpr std::size_t initial_text_room = std::size_t{16} << 20;
// One piece of a file read: a line longer than a piece is kept until it
// ends or is known to be too long. Each thread reading a list holds one.
constexpr std::size_t read_chunk_size = std::size_t{256} << 10;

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

// tvg-id / tvg-name / tvg-logo: trimmed; absent when missing, unterminated or
// blank.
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
  Attribute tvg_id, tvg_name, logo, group;
  std::size_t name_comma = std::string_view::npos;
};

constexpr std::string_view tvg_id_name = "tvg-id";
constexpr std::string_view tvg_name_name = "tvg-name";
constexpr std::string_view tvg_logo_name = "tvg-logo";
constexpr std::string_view group_title_name = "group-title";

bool named_before(std::string_view line, std::size_t equals, std::string_view name) {
  // The byte before '=' first: it tells most other attributes apart.
  return equals >= name.size() && line[equals - 1] == name.back() &&
         line.compare(equals - name.size(), name.size(), name) == 0;
}

ExtinfLine scan_extinf(std::string_view line) {
  ExtinfLine out;
  std::size_t outside_from = extinf_tag.size();  // "#EXTINF:" holds no quote
  bool in_quotes = false;
  std::size_t quote = text::find_byte(line, '"');
  for (;;) {
    if (!in_quotes && out.name_comma == std::string_view::npos) {
      const std::size_t stop = quote == std::string_view::npos ? line.size() : quote;
      const std::size_t comma = text::find_byte(line.substr(0, stop), ',', outside_from);
      if (comma != std::string_view::npos) out.name_comma = comma;
    }
    if (quote == std::string_view::npos) break;
    const std::size_t next = text::find_byte(line, '"', quote + 1);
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
      take(out.logo, tvg_logo_name);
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

// The threads that read a large list and build its catalog: past about a
// dozen, the kernel's handling of their fresh pages stops them gaining.
unsigned search_threads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 12u); }

template <typename Line>
void for_each_line(std::string_view text, Line&& line) {
  std::size_t pos = 0;
  for (;;) {
    const std::size_t eol = text::find_byte(text, '\n', pos);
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
  for (std::size_t at = text::find_text(lines, hls_tag_prefix); at != std::string_view::npos && !media_;
       at = text::find_text(lines, hls_tag_prefix, at + 1)) {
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

// A logo's folder is kept apart only when it is worth the table's room:
// long enough to save something, short enough to be shared (an inline
// image's text has '/' in it too).
constexpr std::size_t min_logo_prefix = 12;
constexpr std::size_t max_logo_prefix = 256;

std::uint32_t PlaylistParser::logo_prefix_of(std::string_view logo, std::string_view& rest) {
  rest = logo;
  const std::size_t slash = logo.rfind('/');
  if (slash == std::string_view::npos || slash + 1 < min_logo_prefix || slash + 1 > max_logo_prefix) return 0;
  const std::string_view folder = logo.substr(0, slash + 1);
  std::uint32_t number = 0;
  if (last_logo_prefix_ != 0 && items_.logo_prefix_text(last_logo_prefix_) == folder) {
    number = last_logo_prefix_;
  } else if (const auto found = logo_prefixes_.find(folder); found != logo_prefixes_.end()) {
    number = found->second;
  } else {
    number = items_.add_logo_prefix(folder);
    if (number == 0) return 0;
    logo_prefixes_.emplace(std::string(folder), number);
  }
  last_logo_prefix_ = number;
  rest = logo.substr(slash + 1);
  return number;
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
    // A new logo prefix is a text of the segment's, not of this entry's:
    // it goes before the entry's texts, which are dropped if no address
    // follows.
    const std::optional<std::string_view> logo = optional_value(fields.logo);
    std::string_view logo_rest;
    const std::uint32_t logo_prefix = logo ? logo_prefix_of(*logo, logo_rest) : 0;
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
    if (logo) {
      items_.append_text(logo_rest);
      record.set_logo(static_cast<std::uint32_t>(logo_rest.size()), logo_prefix);
    }
    pending_ = PendingEntry{record};
    return;
  }
  if (line.front() == '#' || !pending_) return;
  items_.append_text(line);
  pending_->record.url_size = static_cast<std::uint32_t>(line.size());
  items_.add_searched(pending_->record);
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

std::optional<ParsedPlaylist> PlaylistParser::join(std::deque<PlaylistParser>& parts,
                                                   std::vector<std::vector<text::CodepointCount>>* counted) {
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
  const bool listed = !first.media_ && !first.master_ && !first.items_.empty();
  ParsedPlaylist joined = std::move(first).finish();
  if (counted && listed) {
    counted->push_back(count_first_groups(joined.items));
    joined.codepoints = add_counts(*counted);
  }
  return joined;
}

void PlaylistParser::end_stretch() {
  // The next stretch's first line would drop it.
  if (pending_) items_.truncate_text(pending_->record.text_at);
  pending_.reset();
  group_.reset();
  groups_.clear();
  logo_prefixes_.clear();
  last_logo_prefix_ = 0;
  // Not shrunk here: returning the room left over makes the kernel stop
  // every thread of the read, which are still loading. Join does it.
  items_.build_search(1);
}

namespace {

// Counts the names of items [from, to) and their groups, each where it is
// not that of the item before (`last_group` for the first).
void count_items(const Catalog& items, std::size_t from, std::size_t to, std::string_view last_group,
                 text::CodepointTally& tally) {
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
}

}  // namespace

void PlaylistParser::count_stretch(text::CodepointTally& tally) const {
  if (items_.empty()) return;
  tally.add(items_[0].name());
  count_items(items_, 1, items_.size(), items_[0].group(), tally);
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

// A large list is read in stretches of at least this size; one under twice
// it, in one walk.
constexpr std::uint64_t min_stretch_size = std::uint64_t{1} << 20;
// The header's lines must lie within this many first bytes for the file to
// be read in stretches (the first stretch holds them all).
constexpr std::size_t header_search_size = std::size_t{1} << 20;
// A large file is read in up to this many stretches per thread.
constexpr std::uint64_t stretches_per_thread = 4;
// What the search for a stretch's first line reads at a time.
constexpr std::size_t start_search_piece = std::size_t{64} << 10;

// How a read of part of the file ended.
enum class ReadEnd {
  done,
  changed,  // fewer bytes than the size the file had at open: not read on
};
using ReadOutcome = std::variant<ReadEnd, int>;  // or the OS error code

// Whole lines in `text`, each with its "\n" unless `last`, read as UTF-8
// line by line and parsed.
void parse_text(PlaylistParser& parser, std::string_view text, bool last, std::string& decoded) {
  const std::string_view lines = text::utf8_lines(text, decoded);
  if (last) parser.add_lines(lines);
  else if (!lines.empty()) parser.add_lines(lines.substr(0, lines.size() - 1));
}

// Reads the file from `from`, a line start, to `to` (its end as far as the
// read goes when `to` is absent) in pieces and parses the lines into
// `parser`. A line longer than max_playlist_line is dropped once that is
// known, its bytes thrown away as they come (`dropping`); only the first
// line of what is kept can be that long, since it alone began in an earlier
// piece. `last`: the text ends at `to` (its last line may lack "\n");
// otherwise `to` is a line start. `buffer` and `decoded` are the room the
// thread reads and decodes in, kept from one stretch to the next.
ReadOutcome read_lines(platform::InputFile& file, PlaylistParser& parser, std::uint64_t from,
                       std::optional<std::uint64_t> to, bool last, PodVector<char>& buffer, std::string& decoded) {
  std::size_t kept = 0;  // the unfinished line at the start of `buffer`
  bool dropping = false;
  for (std::uint64_t at = from;;) {
    const std::size_t want =
        to ? static_cast<std::size_t>(std::min<std::uint64_t>(read_chunk_size, *to - at)) : read_chunk_size;
    buffer.resize_for_overwrite(kept + want);
    const auto read = file.read_at(buffer.data() + kept, want, at);
    if (const int* code = std::get_if<int>(&read)) return *code;
    const std::size_t got = std::get<std::size_t>(read);
    if (to && got < want) return ReadEnd::changed;
    at += got;
    const bool at_end = to ? at == *to : got < want;
    const std::string_view data(buffer.data(), kept + got);
    // The kept part holds no line break: only the new bytes are searched, so
    // a long line costs no repeated scans.
    const std::size_t first_newline = data.find('\n', kept);
    std::size_t begin = 0;  // where the lines to parse begin
    if (dropping || (first_newline == std::string_view::npos ? data.size() : first_newline) > max_playlist_line) {
      begin = first_newline == std::string_view::npos ? data.size() : first_newline + 1;
      dropping = first_newline == std::string_view::npos && !at_end;
    }
    std::size_t complete = begin;
    if (at_end) {
      complete = data.size();
      // A stretch ends where the next begins, after a line break.
      if (!last && complete > begin && data.back() != '\n') return ReadEnd::changed;
    } else if (const std::size_t last_newline = data.rfind('\n');
               last_newline != std::string_view::npos && last_newline >= begin) {
      complete = last_newline + 1;
    }
    parse_text(parser, data.substr(begin, complete - begin), at_end && last, decoded);
    if (at_end) return ReadEnd::done;
    kept = data.size() - complete;
    if (kept > 0) std::memmove(buffer.data(), buffer.data() + complete, kept);
  }
}

// The first line start in [from, to) (from > 0), as the file holds it
// below `size`, where a stretch may begin: starts_stretch holds there, and
// its line is not one too long to be read. `to` when there is none.
std::variant<std::uint64_t, ReadEnd, int> find_stretch_start(platform::InputFile& file, std::uint64_t from,
                                                             std::uint64_t to, std::uint64_t size) {
  constexpr std::string_view mark = "\n#EXTINF:";
  PodVector<char> bytes;              // the file's bytes from `base` on
  std::uint64_t base = from - 1;
  std::size_t scan = 0;               // where the search goes on, in `bytes`
  // More bytes, those before `scan` let go. False at the end of the file.
  const auto more = [&]() -> std::variant<bool, ReadEnd, int> {
    const std::uint64_t end = base + bytes.size();
    if (end >= size) return false;
    const std::size_t keep = bytes.size() - scan;
    if (scan > 0) std::memmove(bytes.data(), bytes.data() + scan, keep);
    base += scan;
    scan = 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(start_search_piece, size - end));
    bytes.resize_for_overwrite(keep + want);
    const auto read = file.read_at(bytes.data() + keep, want, end);
    if (const int* code = std::get_if<int>(&read)) return *code;
    if (std::get<std::size_t>(read) < want) return ReadEnd::changed;
    return true;
  };
  for (;;) {
    std::string_view view(bytes.data(), bytes.size());
    const std::size_t at = view.find(mark, scan);
    if (at == std::string_view::npos) {
      // A mark may begin in the last bytes and end in the next piece.
      scan = std::max(scan, view.size() >= mark.size() ? view.size() - mark.size() + 1 : 0);
      if (base + scan + 1 >= to) return to;
      auto grown = more();
      if (const int* code = std::get_if<int>(&grown)) return *code;
      if (std::holds_alternative<ReadEnd>(grown)) return std::get<ReadEnd>(grown);
      if (!std::get<bool>(grown)) return to;
      continue;
    }
    if (base + at + 1 >= to) return to;
    // The whole line, or enough of it to know it is too long.
    scan = at;
    std::size_t eol;
    for (;;) {
      view = std::string_view(bytes.data(), bytes.size());
      eol = view.find('\n', scan + 1);
      if (eol != std::string_view::npos || view.size() - scan - 1 > max_playlist_line) break;
      auto grown = more();
      if (const int* code = std::get_if<int>(&grown)) return *code;
      if (std::holds_alternative<ReadEnd>(grown)) return std::get<ReadEnd>(grown);
      if (!std::get<bool>(grown)) break;
    }
    const std::size_t line_size = (eol == std::string_view::npos ? view.size() : eol) - scan - 1;
    if (line_size <= max_playlist_line && PlaylistParser::starts_stretch(view, scan + 1)) return base + scan + 1;
    ++scan;
  }
}

// Where the lines after the header's begin, when they lie whole within the
// first header_search_size bytes and the file is read in stretches. Read in
// small pieces: a large block freed this early would make the allocator
// keep the large blocks of the parse in its heaps, not map them apart.
std::variant<std::optional<std::uint64_t>, int> header_end(platform::InputFile& file, std::uint64_t size) {
  std::array<char, 16384> piece;
  std::size_t lines = 0;
  for (std::uint64_t at = 0; at < std::min<std::uint64_t>(header_search_size, size);) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), size - at));
    const auto read = file.read_at(piece.data(), want, at);
    if (const int* code = std::get_if<int>(&read)) return *code;
    const std::string_view text(piece.data(), std::get<std::size_t>(read));
    for (std::size_t eol = text.find('\n'); eol != std::string_view::npos; eol = text.find('\n', eol + 1))
      if (++lines == header_lines) return std::optional<std::uint64_t>{at + eol + 1};
    if (text.size() < want) break;
    at += want;
  }
  return std::optional<std::uint64_t>{};
}

// The parsers of a file's stretches, in order, and the characters of each
// thread's stretches (PlaylistParser::count_stretch).
struct Stretches {
  std::deque<PlaylistParser> parts;
  std::vector<std::vector<text::CodepointCount>> counted;
};

// The file read in stretches on up to search_threads() threads: its size
// after the header is split evenly in up to stretches_per_thread parts a
// thread, each part's stretch begins at the first line in it where
// starts_stretch holds, and the threads take the stretches in turn, each
// read and parsed into a parser of its own (several a thread, so that a
// thread done early takes on more). No parts when the file is too small or
// its header too long for that, or when it changed while it was read.
std::variant<Stretches, int> read_in_stretches(platform::InputFile& file, const std::string& path, std::uint64_t size) {
  Stretches read;
  std::deque<PlaylistParser>& parts = read.parts;
  const std::uint64_t count = std::min<std::uint64_t>(stretches_per_thread * search_threads(), size / min_stretch_size);
  if (count < 2) return read;
  auto header = header_end(file, size);
  if (const int* code = std::get_if<int>(&header)) return *code;
  const std::optional<std::uint64_t> after_header = std::get<std::optional<std::uint64_t>>(header);
  if (!after_header) return read;
  std::vector<std::uint64_t> starts{0};
  const auto nominal = [&](std::uint64_t k) { return *after_header + (size - *after_header) * k / count; };
  for (std::uint64_t k = 1; k < count; ++k) {
    const std::uint64_t from = std::max<std::uint64_t>(nominal(k), 1), to = nominal(k + 1);
    if (from >= to) continue;
    auto found = find_stretch_start(file, from, to, size);
    if (const int* code = std::get_if<int>(&found)) return *code;
    if (std::holds_alternative<ReadEnd>(found)) return Stretches{};
    if (const std::uint64_t start = std::get<std::uint64_t>(found); start < to) starts.push_back(start);
  }
  if (starts.size() < 2) return read;
  starts.push_back(size);
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
    const auto stretch = static_cast<std::size_t>(starts[k + 1] - starts[k]);
    if (k == 0) parts.emplace_back(path, stretch);
    else parts.emplace_back(path, stretch, PlaylistParser::Continuing{});
  }
  std::vector<ReadOutcome> outcomes(parts.size(), ReadEnd::done);
  const std::size_t threads = std::min<std::size_t>(search_threads(), parts.size());
  read.counted.resize(threads);
  std::atomic<std::size_t> next{0};
  const auto work = [&](std::size_t t) {
    PodVector<char> buffer;
    std::string decoded;
    text::CodepointTally tally;
    for (std::size_t k; (k = next.fetch_add(1)) < parts.size();) {
      outcomes[k] = read_lines(file, parts[k], starts[k], starts[k + 1], k + 1 == parts.size(), buffer, decoded);
      // Each part's search texts are built, and its characters counted,
      // where it was read.
      parts[k].end_stretch();
      parts[k].count_stretch(tally);
    }
    read.counted[t] = tally.result();
  };
  {
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work, t);
    work(0);
    for (std::thread& worker : workers) worker.join();
  }
  for (const ReadOutcome& outcome : outcomes) {
    if (const int* code = std::get_if<int>(&outcome)) return *code;
    if (std::get<ReadEnd>(outcome) == ReadEnd::changed) return Stretches{};
  }
  return read;
}

}  // namespace

std::variant<PlaylistRead, PlaylistReadError> read_playlist_file(const std::string& path,
                                                                 const platform::Clock& clock) {
  const auto started = clock.monotonic_now();
  auto opened = platform::InputFile::open(platform::path_from_utf8(path));
  if (const int* code = std::get_if<int>(&opened)) return PlaylistReadError{platform::os_error_text(*code)};
  platform::InputFile& file = std::get<platform::InputFile>(opened);
  const auto size = file.size();
  if (const int* code = std::get_if<int>(&size)) return PlaylistReadError{platform::os_error_text(*code)};
  {
    auto read = read_in_stretches(file, path, std::get<std::uint64_t>(size));
    if (const int* code = std::get_if<int>(&read)) return PlaylistReadError{platform::os_error_text(*code)};
    auto& stretches = std::get<Stretches>(read);
    if (!stretches.parts.empty()) {
      if (auto playlist = PlaylistParser::join(stretches.parts, &stretches.counted))
        return PlaylistRead{std::move(*playlist), clock.monotonic_now() - started};
    }
  }
  // One walk to the end of the file, whatever its size now: a small list, a
  // header too long, an HLS master playlist, or a file that changed.
  std::deque<PlaylistParser> whole;
  whole.emplace_back(path, static_cast<std::size_t>(std::min<std::uint64_t>(std::get<std::uint64_t>(size),
                                                                             std::numeric_limits<std::size_t>::max())));
  PodVector<char> buffer;
  std::string decoded;
  const ReadOutcome outcome = read_lines(file, whole.front(), 0, std::nullopt, true, buffer, decoded);
  if (const int* code = std::get_if<int>(&outcome)) return PlaylistReadError{platform::os_error_text(*code)};
  auto playlist = PlaylistParser::join(whole);
  return PlaylistRead{std::move(*playlist), clock.monotonic_now() - started};
}

void start_playlist_load(CatalogState& catalog, platform::Platform& platform, PlaylistLoading loading) {
  Catalog old;
  std::swap(old, catalog.items);
  empty_catalog(catalog);
  std::string path = loading.path;
  std::vector<RememberedItem> remembered = std::move(loading.remembered);
  catalog.playlist_loading = std::move(loading);
  start_returning_job(catalog.playlist_load_job, platform.jobs,
                      [path = std::move(path), old = std::move(old), remembered = std::move(remembered),
                       &clock = platform.clock](platform::Processes&) mutable -> PlaylistLoadResult {
                        // Freeing a large catalog takes a while, and a reload
                        // must never hold two.
                        old.clear();
                        auto read = read_playlist_file(path, clock);
                        if (auto* error = std::get_if<PlaylistReadError>(&read))
                          return JobFailure{std::string(playlist_read_error_prefix) + error->description};
                        auto& done = std::get<PlaylistRead>(read);
                        if (!done.playlist.codepoints) done.playlist.codepoints = count_codepoints(done.playlist.items);
                        if (!remembered.empty())
                          done.playlist.remembered =
                              find_remembered(done.playlist.items, std::move(remembered), search_threads());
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
    count_items(items, from, to, from > 0 ? items[from - 1].group() : std::string_view{}, tally);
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
  return add_counts(counted);
}

std::vector<text::CodepointCount> count_first_groups(const Catalog& items) {
  text::CodepointTally tally;
  for (std::size_t s = 0; s < items.segment_count(); ++s) {
    if (items.segment_size(s) == 0) continue;
    const std::size_t first = items.segment_first(s);
    const std::string_view group = items[first].group();
    if (first == 0 || group != items[first - 1].group()) tally.add(group);
  }
  for (std::size_t k = 0; k < items.category_count(); ++k) tally.add(items.category_label(k));
  return tally.result();
}

std::vector<text::CodepointCount> add_counts(const std::vector<std::vector<text::CodepointCount>>& counted) {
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
