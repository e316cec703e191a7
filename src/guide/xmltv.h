// The XMLTV reader: plain substring searches for `programme` blocks, three
// attributes of each start tag and the text of two child elements. It is not
// an XML parser: everything else in the file is ignored, nothing is validated,
// and no input makes it fail.
#pragma once

#include "guide/programme.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace veld {

// The longest `programme` block read, from "<programme" through
// "</programme>". A longer one is dropped, and the piece scanner drops it
// without holding it: an unterminated block in a guide of GiBs (a few MB of
// gzip) would otherwise be kept whole in memory.
inline constexpr std::size_t max_programme_block = std::size_t{1} << 20;

// The whole guide text (UTF-8) in one forward pass; the programmes' texts are
// copied into the guide's own storage. Blocks without a channel
// and blocks longer than max_programme_block are skipped, and the scan goes
// on after their end; an unterminated last block ends the scan.
ProgrammeGuide parse_xmltv(std::string_view text);

// The value of `name="…"` in a start tag, as written (not trimmed, entities
// kept); absent without the pattern or its closing quote.
std::optional<std::string> xml_attribute(std::string_view tag, std::string_view name);

// The decoded, trimmed text of the first `<name…>…</name>` in `block`.
std::optional<std::string> xml_element_text(std::string_view block, std::string_view name);

// The encoding that the XML declaration at the very start of `head` names
// (`<?xml version="1.0" encoding="ISO-8859-1"?>`), as written; empty when
// `head` does not start with a declaration or the declaration names none.
// Absent while `head` is still too short to tell: it could be the beginning
// of a declaration that is not complete yet.
std::optional<std::string_view> xml_declared_encoding(std::string_view head);

struct GuideTime {
  std::string label;         // "hh:mm", or "--:--"
  std::uint64_t number = 0;  // up to 14 digits read as YYYYMMDDhhmmss; 0 without digits
};

// A `start` or `stop` value such as "20261220183000 -0300". When the first
// word is a valid date and time of 14 digits and the next word a valid
// "+HHMM" or "-HHMM", the value is an instant and both fields give it in the
// computer's local time zone. Anything else (no offset, a named zone, fewer
// digits, an impossible date) is read as written: the digits and the label
// cut from the first word, with no conversion.
GuideTime parse_guide_time(std::string_view value);

// parse_xmltv over text that arrives in pieces (a file read in chunks, a
// stream being decompressed), with the same result as one call on the whole
// text. Only the unfinished block is kept between pieces, and only while it
// is within max_programme_block: past that, only enough to find its end.
class XmltvScanner {
public:
  XmltvScanner();
  ~XmltvScanner();
  XmltvScanner(XmltvScanner&&) noexcept;
  XmltvScanner& operator=(XmltvScanner&&) noexcept;

  // A piece is read where it is, not copied.
  void feed(std::string_view piece);
  // The guide read so far; an unterminated block at the end is dropped.
  ProgrammeGuide finish();

  // Where the scan stands between pieces.
  enum class Block {
    none,     // outside any block
    open,     // pending_ starts with an unfinished block
    dropped,  // inside a block too long to read: looking for its end
  };
  // What the scan carries from one programme to the next.
  class Builder;

private:
  std::string pending_;
  ProgrammeGuide guide_;
  std::unique_ptr<Builder> builder_;
  Block block_ = Block::none;
  std::size_t close_from_ = 0;  // where in pending_ the search for the block's end resumes
};

}  // namespace veld
