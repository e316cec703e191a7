// Small settings files: replaced in one step (a reader sees the old file or
// the new one, never a part) and read whole.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veld {

// Writes `bytes` to a file of this user's alone beside `target`, under a name
// no other writer uses, stores it on the disk and renames it over `target`.
// False on failure, `target` then untouched and nothing left beside it.
bool replace_file_synced(const std::filesystem::path& target, std::string_view bytes);

// The whole file, or nothing when it is missing or cannot be read.
std::optional<std::string> read_saved_file(const std::filesystem::path& path);

}  // namespace veld
