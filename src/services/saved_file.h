// Replacing a small settings file in one step: a reader sees the old file or
// the new one, never a part.
#pragma once

#include <filesystem>
#include <string_view>

namespace veld {

// Writes `bytes` to a file of this user's alone beside `target`, under a name
// no other writer uses, stores it on the disk and renames it over `target`.
// False on failure, `target` then untouched and nothing left beside it.
bool replace_file_synced(const std::filesystem::path& target, std::string_view bytes);

}  // namespace veld
