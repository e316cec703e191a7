// Reading a downloaded guide file into a ProgrammeGuide, as the guide job and
// veld-tool do it: in chunks, decompressing a gzip file on the way (guides are
// often published as .xml.gz and served without a compression header), and
// requiring UTF-8 text.
#pragma once

#include "guide/programme.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace veld {

inline constexpr std::string_view guide_read_error_prefix = "Erro ao ler cache do EPG: ";

// The guide, or "Erro ao ler cache do EPG: " + the system's description for
// a missing or unreadable file, text that is not UTF-8, or a damaged gzip
// stream. The file is never held in memory whole.
struct GuideReadError {
  std::string message;
};
std::variant<ProgrammeGuide, GuideReadError> read_guide_file(const std::filesystem::path& path);

}  // namespace veld
