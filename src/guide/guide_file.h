// Reading a downloaded guide file into a ProgrammeGuide, as the guide job and
// veld-tool do it: in chunks, decompressing a gzip file on the way (guides are
// often published as .xml.gz and served without a compression header), and
// decoding text that is not UTF-8 (older guides are Latin-1 or Windows-1252).
#pragma once

#include "guide/programme.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace veld {

inline constexpr std::string_view guide_read_error_prefix = "Erro ao ler cache do EPG: ";
inline constexpr std::string_view guide_too_large_template = "Guia EPG grande demais: mais de {}.";

// The most guide text read, after decompression: a few MB of gzip can hold
// far more, and even a guide of this size takes GBs once read.
inline constexpr std::uint64_t max_guide_text = std::uint64_t{2} << 30;

// "Guia EPG grande demais: mais de {}." with `limit` in the largest unit that
// divides it ("2 GiB", "3 MiB", "1000 bytes").
std::string guide_too_large_message(std::uint64_t limit);

// The reader's failure: "Erro ao ler cache do EPG: " + the system's
// description for a missing or unreadable file or a damaged gzip stream, or
// guide_too_large_message for a text longer than the limit.
struct GuideReadError {
  std::string message;
};

// The reader of read_guide_file for the bytes of a guide file as they arrive,
// in pieces of any size; the result does not depend on where the pieces are
// cut. A file that starts with the gzip magic is decompressed (concatenated
// members are one text; anything else after the last member is ignored, as
// gzip itself does). A guide whose XML declaration, at the very start of the
// (decompressed) text, names a label that browsers read as Windows-1252
// (ISO-8859-1, latin1, us-ascii, …) is read as Windows-1252; any other is
// read line by line, each line that is not valid UTF-8 as Windows-1252. The
// text is never held whole: only the programmes, and what the scanner keeps
// of an unfinished block (see XmltvScanner).
class GuideFileReader {
public:
  // `max_text`: the most text (after decompression) read before the guide is
  // refused.
  explicit GuideFileReader(std::uint64_t max_text = max_guide_text);
  ~GuideFileReader();
  GuideFileReader(const GuideFileReader&) = delete;
  GuideFileReader& operator=(const GuideFileReader&) = delete;

  // False once the reading has failed (a damaged gzip stream, a text over
  // the limit): later pieces are ignored and finish gives the failure.
  bool feed(std::string_view bytes);
  // The guide, or the failure; the reader is spent afterwards.
  std::variant<ProgrammeGuide, GuideReadError> finish();

private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// The file at `path`, read in 1 MiB chunks through GuideFileReader.
std::variant<ProgrammeGuide, GuideReadError> read_guide_file(const std::filesystem::path& path,
                                                             std::uint64_t max_text = max_guide_text);

}  // namespace veld
