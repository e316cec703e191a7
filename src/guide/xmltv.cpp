#include "guide/xmltv.h"

#include "platform/clock.h"
#include "text/calendar.h"
#include "text/text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

namespace veld {
namespace {

constexpr std::string_view programme_open = "<programme";
constexpr std::string_view programme_close = "</programme>";
constexpr std::string_view title_start = "<title";
constexpr std::string_view desc_start = "<desc";
constexpr std::string_view missing_title = "Sem título";
constexpr std::string_view no_time_label = "--:--";
constexpr std::size_t max_time_digits = 14;

constexpr std::string_view declaration_open = "<?xml";
constexpr std::string_view declaration_close = "?>";
constexpr std::string_view encoding_name = "encoding";

// Substring search for the patterns of the scan, which all begin with "<":
// memchr jumps from one "<" to the next and the rest is compared there.
class Finder {
public:
  explicit Finder(std::string_view needle) : needle_(needle) {}
  std::size_t find(std::string_view text, std::size_t from) const {
    const std::size_t n = needle_.size();
    if (n == 0) return from <= text.size() ? from : std::string_view::npos;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* at = begin + std::min(from, text.size());
    while (static_cast<std::size_t>(end - at) >= n) {
      at = static_cast<const char*>(std::memchr(at, needle_[0], static_cast<std::size_t>(end - at) - n + 1));
      if (at == nullptr) return std::string_view::npos;
      if (n == 1 || (at[1] == needle_[1] && std::memcmp(at + 2, needle_.data() + 2, n - 2) == 0))
        return static_cast<std::size_t>(at - begin);
      ++at;
    }
    return std::string_view::npos;
  }
  std::size_t size() const { return needle_.size(); }

private:
  std::string_view needle_;
};

// The patterns the scan uses for every block, built once.
struct Patterns {
  Finder open{programme_open};
  Finder close{programme_close};
  Finder title_open{title_start};
  Finder title_close{"</title>"};
  Finder desc_open{desc_start};
  Finder desc_close{"</desc>"};
};

const Patterns& patterns() {
  static const Patterns p;
  return p;
}

// Where a block's first "<title" and first "<desc" start, from the block's
// start (npos: none), as found on the way to the block's end. Not known for
// a block whose scan began in an earlier piece.
struct Children {
  bool known = false;
  std::size_t title = std::string_view::npos;
  std::size_t desc = std::string_view::npos;
};

bool pattern_at(std::string_view text, std::size_t at, std::string_view pattern) {
  return text.size() - at >= pattern.size() && text.compare(at, pattern.size(), pattern) == 0;
}

// The first "</programme>" of `text` from `from` on, going from one "<" to
// the next, and meanwhile, when `children` is known, the first "<title" and
// "<desc" from `open` on: one pass over the block instead of one per element.
std::size_t block_end(std::string_view text, std::size_t from, std::size_t open, Children& children) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* at = begin + std::min(from, text.size());
  while (at < end) {
    at = static_cast<const char*>(std::memchr(at, '<', static_cast<std::size_t>(end - at)));
    if (at == nullptr || end - at < 2) return std::string_view::npos;
    const std::size_t place = static_cast<std::size_t>(at - begin);
    switch (at[1]) {
      // The third byte first: most tags differ there.
      case '/':
        if (end - at > 2 && at[2] == 'p' && pattern_at(text, place, programme_close)) return place;
        break;
      case 't':
        if (children.known && children.title == std::string_view::npos && end - at > 2 && at[2] == 'i' &&
            pattern_at(text, place, title_start))
          children.title = place - open;
        break;
      case 'd':
        if (children.known && children.desc == std::string_view::npos && end - at > 2 && at[2] == 'e' &&
            pattern_at(text, place, desc_start))
          children.desc = place - open;
        break;
      default:
        break;
    }
    ++at;
  }
  return std::string_view::npos;
}

std::optional<std::string_view> attribute_view(std::string_view tag, std::string_view name) {
  std::size_t at = 0;
  for (;;) {
    at = tag.find(name, at);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t after = at + name.size();
    if (tag.size() - after >= 2 && tag[after] == '=' && tag[after + 1] == '"') {
      const std::size_t value = after + 2;
      const std::size_t quote = tag.find('"', value);
      if (quote == std::string_view::npos) return std::nullopt;
      return tag.substr(value, quote - value);
    }
    ++at;
  }
}

// The three attributes a block is read for, each as attribute_view finds it.
struct BlockAttributes {
  std::optional<std::string_view> channel, start, stop;
};

// attribute_view for the three names in one pass: the first `name="` of a
// name is where the first `="` preceded by that name is, so the `="` of the
// tag are visited once, in order, and each name takes the first that fits.
BlockAttributes block_attributes(std::string_view tag) {
  constexpr std::string_view names[] = {"channel", "start", "stop"};
  BlockAttributes out;
  std::optional<std::string_view>* const slots[] = {&out.channel, &out.start, &out.stop};
  bool settled[] = {false, false, false};
  int left = 3;
  for (std::size_t equals = tag.find("=\""); equals != std::string_view::npos && left > 0;
       equals = tag.find("=\"", equals + 1)) {
    for (int i = 0; i < 3; ++i) {
      if (settled[i] || equals < names[i].size() || tag.substr(equals - names[i].size(), names[i].size()) != names[i])
        continue;
      settled[i] = true;
      --left;
      const std::size_t value = equals + 2;
      const std::size_t quote = tag.find('"', value);
      if (quote != std::string_view::npos) *slots[i] = tag.substr(value, quote - value);
    }
  }
  return out;
}

// `s` with every `from` replaced by `to`, left to right, in one pass, written
// into `out` (replacing its content).
void replace_all(std::string& out, std::string_view s, std::string_view from, std::string_view to) {
  out.clear();
  std::size_t done = 0;
  for (std::size_t at = s.find(from); at != std::string_view::npos; at = s.find(from, done)) {
    out.append(s, done, at - done);
    out += to;
    done = at + from.size();
  }
  out.append(s, done);
}

constexpr std::pair<std::string_view, std::string_view> references[] = {
    {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}};

// Two buffers the decoding alternates between, kept for the whole scan.
struct DecodeScratch {
  std::string a, b;
};

// The five references, each replacement applied to the result of the one
// before: "&amp;lt;" becomes "<". The view is `raw` itself when nothing is
// replaced, else into `scratch`, valid until the next call.
std::string_view decode_entities(std::string_view raw, DecodeScratch& scratch) {
  if (raw.find('&') == std::string_view::npos) return raw;
  std::string_view current = raw;
  bool into_a = true;
  for (const auto& [from, to] : references) {
    if (current.find(from) == std::string_view::npos) continue;
    std::string& out = into_a ? scratch.a : scratch.b;
    replace_all(out, current, from, to);
    current = out;
    into_a = !into_a;
  }
  return current;
}

// The decoded, trimmed text of the element whose start tag begins at `start`
// in `block` (npos: none), up to the first `close` after that tag; the view
// is as decode_entities gives it.
std::optional<std::string_view> element_text(std::string_view block, std::size_t start, const Finder& close,
                                             DecodeScratch& scratch) {
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t tag_end = block.find('>', start);
  if (tag_end == std::string_view::npos) return std::nullopt;
  const std::size_t end = close.find(block, tag_end + 1);
  if (end == std::string_view::npos) return std::nullopt;
  // Decoding neither makes nor removes white space, so trimming first gives
  // the same text and copies less.
  return decode_entities(text::trim(block.substr(tag_end + 1, end - tag_end - 1)), scratch);
}

bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view first_token(std::string_view value) {
  const bool ascii = std::all_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) {
    const auto words = text::split_whitespace(value);
    return words.empty() ? value : words.front();
  }
  std::size_t begin = 0;
  while (begin < value.size() && is_ascii_space(static_cast<unsigned char>(value[begin]))) ++begin;
  if (begin == value.size()) return value;
  std::size_t end = begin;
  while (end < value.size() && !is_ascii_space(static_cast<unsigned char>(value[end]))) ++end;
  return value.substr(begin, end - begin);
}

}  // namespace

std::optional<std::string> xml_attribute(std::string_view tag, std::string_view name) {
  const auto value = attribute_view(tag, name);
  if (!value) return std::nullopt;
  return std::string(*value);
}

std::optional<std::string> xml_element_text(std::string_view block, std::string_view name) {
  std::string open = "<";
  open.append(name);
  std::string close = "</";
  close.append(name).append(">");
  DecodeScratch scratch;
  const auto text = element_text(block, Finder(open).find(block, 0), Finder(close), scratch);
  if (!text) return std::nullopt;
  return std::string(*text);
}

std::optional<std::string_view> xml_declared_encoding(std::string_view head) {
  // "<?xml" and white space: "<?xml-stylesheet" is another instruction.
  const std::size_t opening = declaration_open.size() + 1;
  if (head.size() < opening) {
    if (declaration_open.starts_with(head)) return std::nullopt;
    return std::string_view{};
  }
  if (!head.starts_with(declaration_open) || !is_xml_space(head[opening - 1])) return std::string_view{};
  const std::size_t close = head.find(declaration_close, opening);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view declaration = head.substr(opening, close - opening);
  // encoding = "…" or '…', with optional white space around the equals sign.
  for (std::size_t at = declaration.find(encoding_name); at != std::string_view::npos;
       at = declaration.find(encoding_name, at + 1)) {
    std::size_t pos = at + encoding_name.size();
    if (at > 0 && !is_xml_space(declaration[at - 1])) continue;
    while (pos < declaration.size() && is_xml_space(declaration[pos])) ++pos;
    if (pos == declaration.size() || declaration[pos] != '=') continue;
    ++pos;
    while (pos < declaration.size() && is_xml_space(declaration[pos])) ++pos;
    if (pos == declaration.size() || (declaration[pos] != '"' && declaration[pos] != '\'')) continue;
    const std::size_t end = declaration.find(declaration[pos], pos + 1);
    if (end == std::string_view::npos) return std::string_view{};
    return declaration.substr(pos + 1, end - pos - 1);
  }
  return std::string_view{};
}

namespace {

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int digits_at(std::string_view s, std::size_t at, std::size_t count) {
  int n = 0;
  for (std::size_t i = at; i < at + count; ++i) n = n * 10 + (s[i] - '0');
  return n;
}

// The word after `token` in `value`, split the way first_token splits.
std::string_view next_word(std::string_view value, std::string_view token) {
  const bool ascii = std::all_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) {
    const auto words = text::split_whitespace(value);
    return words.size() >= 2 ? words[1] : std::string_view{};
  }
  std::size_t begin = static_cast<std::size_t>(token.data() - value.data()) + token.size();
  while (begin < value.size() && is_ascii_space(static_cast<unsigned char>(value[begin]))) ++begin;
  std::size_t end = begin;
  while (end < value.size() && !is_ascii_space(static_cast<unsigned char>(value[end]))) ++end;
  return value.substr(begin, end - begin);
}

// The first word "YYYYMMDDhhmmss" of `value` followed by the word "+HHMM" or
// "-HHMM", both valid, as seconds since 1970-01-01 UTC; absent for anything
// else.
std::optional<std::int64_t> instant_of(std::string_view stamp, std::string_view offset) {
  if (offset.size() != 5 || (offset[0] != '+' && offset[0] != '-') || !all_digits(offset.substr(1))) return std::nullopt;
  const int year = digits_at(stamp, 0, 4), month = digits_at(stamp, 4, 2), day = digits_at(stamp, 6, 2);
  const int hour = digits_at(stamp, 8, 2), minute = digits_at(stamp, 10, 2), second = digits_at(stamp, 12, 2);
  if (month < 1 || month > 12 || day < 1 || day > text::days_in_month(year, month)) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const int offset_hours = digits_at(offset, 1, 2), offset_minutes = digits_at(offset, 3, 2);
  if (offset_hours > 23 || offset_minutes > 59) return std::nullopt;
  const std::int64_t east = (offset_hours * 3600 + offset_minutes * 60) * (offset[0] == '-' ? -1 : 1);
  return text::days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - east;
}

std::optional<std::int64_t> guide_instant(std::string_view value, std::string_view stamp) {
  if (stamp.size() != 14 || !all_digits(stamp)) return std::nullopt;
  return instant_of(stamp, next_word(value, stamp));
}

// Whether `value` is written as nearly every guide writes it,
// "YYYYMMDDhhmmss +HHMM": its first word is then its first 14 bytes and the
// next word its last 5.
bool canonical_time(std::string_view value) {
  return value.size() == 20 && value[14] == ' ' && all_digits(value.substr(0, 14)) &&
         (value[15] == '+' || value[15] == '-') && all_digits(value.substr(16));
}

// platform::to_local_time for the instants of one reading, which fall in a
// few hundred hours: the offset from UTC of each hour seen is kept when it is
// the same at both ends of the hour. That is the rule of the platform's own
// cache, so the results are the same, without a call for each instant.
class LocalTimes {
public:
  std::optional<platform::LocalTime> convert(std::int64_t instant) {
    const std::int64_t hour = floor_div(instant, seconds_per_hour);
    Entry& entry = entries_[static_cast<std::size_t>(hour) & (entries_.size() - 1)];
    if (!entry.set || entry.hour != hour) {
      const std::int64_t first = hour * seconds_per_hour;
      const std::int64_t last = first + seconds_per_hour - 1;
      const auto first_local = platform::to_local_time(first);
      const auto last_local = platform::to_local_time(last);
      if (!first_local || !last_local || offset(*first_local, first) != offset(*last_local, last))
        return platform::to_local_time(instant);
      entry = {true, hour, offset(*first_local, first)};
    }
    const std::int64_t local = instant + entry.offset;
    const std::int64_t days = floor_div(local, seconds_per_day);
    const std::int64_t in_day = local - days * seconds_per_day;
    const text::CivilDate date = text::civil_from_days(days);
    return platform::LocalTime{static_cast<int>(date.year), date.month, date.day, static_cast<int>(in_day / 3600),
                               static_cast<int>(in_day / 60 % 60), static_cast<int>(in_day % 60)};
  }

private:
  static constexpr std::int64_t seconds_per_hour = 3600;
  static constexpr std::int64_t seconds_per_day = 86400;

  struct Entry {
    bool set = false;
    std::int64_t hour = 0;
    std::int64_t offset = 0;
  };

  static std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0 && a < 0) ? 1 : 0); }

  static std::int64_t offset(const platform::LocalTime& local, std::int64_t instant) {
    return text::days_from_civil(local.year, local.month, local.day) * seconds_per_day + local.hour * 3600 +
           local.minute * 60 + local.second - instant;
  }

  std::array<Entry, 256> entries_{};
};

// A start or stop value read: its number and the five bytes of its label.
struct ReadTime {
  std::uint64_t number = 0;
  std::array<char, 5> label{};
};

void put_two_digits(char* at, int n) {
  at[0] = static_cast<char>('0' + n / 10);
  at[1] = static_cast<char>('0' + n % 10);
}

// `local_times`: where instants are converted; null for the system itself.
ReadTime read_time(std::string_view value, LocalTimes* local_times) {
  const bool canonical = canonical_time(value);
  const std::string_view token = canonical ? value.substr(0, 14) : first_token(value);
  ReadTime time;
  // A time with an offset is an instant, shown in the computer's own zone.
  if (const auto instant = canonical ? instant_of(token, value.substr(15)) : guide_instant(value, token)) {
    const auto local = local_times != nullptr ? local_times->convert(*instant) : platform::to_local_time(*instant);
    if (local && local->year >= 0 && local->year <= 9999) {
      time.number = ((((static_cast<std::uint64_t>(local->year) * 100 + static_cast<std::uint64_t>(local->month)) * 100 +
                       static_cast<std::uint64_t>(local->day)) * 100 + static_cast<std::uint64_t>(local->hour)) * 100 +
                     static_cast<std::uint64_t>(local->minute)) * 100 + static_cast<std::uint64_t>(local->second);
      put_two_digits(time.label.data(), local->hour);
      time.label[2] = ':';
      put_two_digits(time.label.data() + 3, local->minute);
      return time;
    }
  }
  std::size_t digits = 0;
  for (const char c : token) {
    if (c < '0' || c > '9') continue;
    time.number = time.number * 10 + static_cast<std::uint64_t>(c - '0');
    if (++digits == max_time_digits) break;
  }
  // Bytes 9 to 12 hold the hour and minute. When one of them belongs to a
  // multi-byte character the label cannot be cut there.
  const bool cuttable = token.size() >= 12 && std::all_of(token.begin() + 8, token.begin() + 12, [](char c) {
                          return static_cast<unsigned char>(c) < 0x80;
                        });
  if (cuttable)
    time.label = {token[8], token[9], ':', token[10], token[11]};
  else
    std::copy(no_time_label.begin(), no_time_label.end(), time.label.begin());
  return time;
}

}  // namespace

GuideTime parse_guide_time(std::string_view value) {
  const ReadTime time = read_time(value, nullptr);
  return GuideTime{std::string(time.label.data(), time.label.size()), time.number};
}

// What the scan keeps from one programme to the next: the channel of the
// last block and its programmes, the times read, the offsets of the hours
// seen and the decoding buffers. The texts go to the guide's own storage.
class XmltvScanner::Builder {
public:
  void add(std::string_view block, Children children, ProgrammeGuide& guide) {
    const Patterns& p = patterns();
    if (!children.known) {
      children.title = p.title_open.find(block, 0);
      children.desc = p.desc_open.find(block, 0);
    }
    const std::string_view start_tag = block.substr(0, block.find('>'));
    const BlockAttributes attributes = block_attributes(start_tag);
    const auto& channel = attributes.channel;
    if (!channel) return;
    GuideText& text = guide.text();
    Programme programme;
    std::tie(programme.start, programme.start_label) = time(attributes.start, text);
    std::tie(programme.stop, programme.stop_label) = time(attributes.stop, text);
    // Each decoded text is copied before the next one is decoded over it.
    const auto title = element_text(block, children.title, p.title_close, scratch_);
    programme.title = title ? text.add(*title) : missing_title;
    if (const auto desc = element_text(block, children.desc, p.desc_close, scratch_)) programme.desc = text.add(*desc);
    switch_channel(*channel, guide);
    run_.push_back(programme);
  }

  // Puts the programmes of the latest run of blocks in their channel's list.
  void flush() {
    if (last_ != nullptr) last_->insert(last_->end(), run_.begin(), run_.end());
    run_.clear();
  }

private:
  // Makes `channel` (a raw channel value) the one of the current run.
  // Consecutive blocks usually name the same channel, so the last one is
  // remembered, and its programmes gather in one buffer until another
  // channel comes: a channel whose blocks are together takes one allocation
  // of its exact size.
  void switch_channel(std::string_view channel, ProgrammeGuide& guide) {
    if (last_ == nullptr || channel != last_channel_) {
      flush();
      last_channel_.assign(channel);
      last_ = &guide[text::to_lower(channel)];  // map nodes never move
    }
  }

  // A guide's times repeat: a stop is usually the next programme's start,
  // and channels share the hours and the minutes programmes start at. Past
  // the first few, each value read is remembered with its result in a table
  // of recent values.
  std::pair<std::uint64_t, std::string_view> time(std::optional<std::string_view> attribute, GuideText& text) {
    const std::string_view value = attribute.value_or(std::string_view{});
    if (!times_ && ++times_read_ > times_before_table) times_ = std::make_unique<std::array<TimeSlot, time_slots>>();
    if (!times_ || value.size() > TimeSlot::longest) {
      const ReadTime read = read_time(value, &local_times_);
      return {read.number, label(read.label, text)};
    }
    TimeSlot& slot = (*times_)[slot_of(value)];
    if (!slot.used || std::string_view(slot.value.data(), slot.size) != value) {
      const ReadTime read = read_time(value, &local_times_);
      std::copy(value.begin(), value.end(), slot.value.begin());
      slot.size = static_cast<unsigned char>(value.size());
      slot.used = true;
      slot.number = read.number;
      slot.label = label(read.label, text);
    }
    return {slot.number, slot.label};
  }

  struct TimeSlot {
    static constexpr std::size_t longest = 24;
    std::array<char, longest> value{};
    unsigned char size = 0;
    bool used = false;
    std::uint64_t number = 0;
    std::string_view label;
  };

  // A hash of a value of at most TimeSlot::longest bytes from three words
  // that cover it (overlapping when it is shorter), folded to the table.
  static std::size_t slot_of(std::string_view value) {
    std::uint64_t words[3] = {0, 0, 0};
    if (value.size() >= 8) {
      std::memcpy(&words[0], value.data(), 8);
      std::memcpy(&words[1], value.data() + (value.size() - 8) / 2, 8);
      std::memcpy(&words[2], value.data() + value.size() - 8, 8);
    } else if (!value.empty()) {
      std::memcpy(&words[0], value.data(), value.size());
    }
    const std::uint64_t hash = (words[0] * 0x9E3779B97F4A7C15ULL) ^ (words[1] * 0xC2B2AE3D27D4EB4FULL) ^
                               (words[2] * 0x165667B19E3779F9ULL) ^ value.size();
    return static_cast<std::size_t>(hash ^ (hash >> 29) ^ (hash >> 43)) & (time_slots - 1);
  }

  static std::string_view label(const std::array<char, 5>& label, GuideText& text) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (digit(label[0]) && digit(label[1]) && label[2] == ':' && digit(label[3]) && digit(label[4]))
      return clock_label((label[0] - '0') * 10 + (label[1] - '0'), (label[3] - '0') * 10 + (label[4] - '0'));
    const std::string_view written(label.data(), label.size());
    if (written == no_time_label) return no_time_label;
    return text.add(written);
  }

  std::string last_channel_;
  std::vector<Programme>* last_ = nullptr;
  std::vector<Programme> run_;
  static constexpr std::size_t time_slots = 2048;
  static constexpr std::size_t times_before_table = 256;
  std::size_t times_read_ = 0;
  std::unique_ptr<std::array<TimeSlot, time_slots>> times_;
  DecodeScratch scratch_;
  LocalTimes local_times_;
};

namespace {

// The scan shared by parse_xmltv and XmltvScanner. Adds every complete block
// of `text` that is not too long and returns how much of `text` is consumed;
// `block` and `close_from` say where the scan stands at the end of `text`:
// - none: after the returned point a "<programme" could still begin in text
//   yet to come;
// - open: an unterminated block starts at the returned point, and the search
//   for its end resumes `close_from` bytes after it;
// - dropped: the unterminated block is longer than max_programme_block, so
//   only the last bytes, where its "</programme>" could begin, are kept (the
//   returned point is their start, and so is `close_from`: 0).
// `text` starts with what the previous call left unconsumed.
std::size_t scan_programmes(std::string_view text, XmltvScanner::Builder& builder, ProgrammeGuide& guide,
                            XmltvScanner::Block& block, std::size_t& close_from) {
  using Block = XmltvScanner::Block;
  const Patterns& p = patterns();
  // The point from which the last `pattern.size() - 1` bytes start, not before `from`.
  const auto tail = [&](std::size_t from, const Finder& pattern) {
    const std::size_t keep = pattern.size() - 1;
    return std::max(from, text.size() > keep ? text.size() - keep : 0);
  };
  std::size_t pos = 0;
  for (;;) {
    std::size_t open = 0;
    std::size_t search_close = close_from;
    Children children;
    if (block == Block::none) {
      open = p.open.find(text, pos);
      if (open == std::string_view::npos) return tail(pos, p.open);
      search_close = open + p.open.size();
      // Nothing between the block's start and search_close begins with "<".
      children.known = true;
    }
    const std::size_t close = block_end(text, search_close, open, children);
    if (close == std::string_view::npos) {
      // Its end is not in `text`: the block is longer than the part `text` holds.
      if (block != Block::dropped && text.size() - open >= max_programme_block) block = Block::dropped;
      if (block == Block::dropped) {
        close_from = 0;
        return tail(search_close, p.close);
      }
      block = Block::open;
      close_from = tail(search_close, p.close) - open;
      return open;
    }
    const std::size_t end = close + p.close.size();
    if (block != Block::dropped && end - open <= max_programme_block)
      builder.add(text.substr(open, end - open), children, guide);
    block = Block::none;
    close_from = 0;
    pos = end;
  }
}

// How much of a piece is joined to an unfinished block at first: enough for
// a whole block of a usual guide, so the rest of the piece is read in place.
constexpr std::size_t join_step = std::size_t{4} << 10;

}  // namespace

ProgrammeGuide parse_xmltv(std::string_view text) {
  ProgrammeGuide guide;
  XmltvScanner::Builder builder;
  XmltvScanner::Block block = XmltvScanner::Block::none;
  std::size_t close_from = 0;
  scan_programmes(text, builder, guide, block, close_from);
  builder.flush();
  return guide;
}

XmltvScanner::XmltvScanner() : builder_(std::make_unique<Builder>()) {}
XmltvScanner::~XmltvScanner() = default;
XmltvScanner::XmltvScanner(XmltvScanner&&) noexcept = default;
XmltvScanner& XmltvScanner::operator=(XmltvScanner&&) noexcept = default;

void XmltvScanner::feed(std::string_view piece) {
  // What an unfinished block still needs is joined to it, a growing part of
  // the piece at a time, until the scan has left the bytes kept from before;
  // from there on the piece is read where it is.
  std::size_t joined = 0;
  while (!pending_.empty() && joined < piece.size()) {
    const std::size_t take = std::min(piece.size() - joined, std::max(join_step, pending_.size()));
    pending_.append(piece.substr(joined, take));
    joined += take;
    const std::size_t consumed = scan_programmes(pending_, *builder_, guide_, block_, close_from_);
    const std::size_t left = pending_.size() - consumed;
    if (left <= take) {
      pending_.clear();
      joined -= left;
      break;
    }
    pending_.erase(0, consumed);
  }
  if (!pending_.empty()) return;
  piece.remove_prefix(joined);
  const std::size_t consumed = scan_programmes(piece, *builder_, guide_, block_, close_from_);
  pending_.assign(piece.substr(consumed));
}

ProgrammeGuide XmltvScanner::finish() {
  pending_.clear();
  block_ = Block::none;
  close_from_ = 0;
  builder_->flush();
  builder_ = std::make_unique<Builder>();
  ProgrammeGuide guide = std::move(guide_);
  guide_ = {};
  guide.codepoints = count_codepoints(guide);
  return guide;
}

}  // namespace veld
