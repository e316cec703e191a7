// Reading a downloaded guide file into a ProgrammeGuide, as the guide job and
// veld-tool do it: in chunks, decompressing a gzip file on the way (guides are
// often published as .xml.gz and served without a compression header), and
// decoding text that is not UTF-8 (older guides are Latin-1 or Windows-1252).
#pragma once

#include "guide/programme.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace veld {

inline constexpr std::string_view guide_read_error_prefix = "Erro ao ler cache do EPG: ";

// The guide, or "Erro ao ler cache do EPG: " + the system's description for
// a missing or unreadable file or a damaged gzip stream. A guide whose XML
// declaration, at the very start of the (decompressed) text, names a label
// that browsers read as Windows-1252 (ISO-8859-1, latin1, us-ascii, …) is read
// as Windows-1252; any other is read line by line, each line that is not
// valid UTF-8 as Windows-1252. The file is never held in memory whole.
struct GuideReadError {
  std::string message;
};
std::variant<ProgrammeGuide, GuideReadError> read_guide_file(const std::filesystem::path& path);

}  // namespace veld
