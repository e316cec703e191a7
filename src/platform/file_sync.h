// Writing a file so that it survives a crash or a power cut: the bytes are on
// the disk before the caller renames the file into place.
#pragma once

#include <filesystem>
#include <string_view>

namespace veld::platform {

// Creates or truncates `path`, writes `bytes` and waits until the system has
// stored them. False on any failure (the file may then hold part of them).
bool write_file_synced(const std::filesystem::path& path, std::string_view bytes);

// The same into a new file of this user's alone (mode 0600 on POSIX): a file
// or a link already at `path` makes it fail untouched, so two writers never
// share one file and nothing is followed. On any other failure the file it
// created is removed again. False on failure.
bool create_file_synced(const std::filesystem::path& path, std::string_view bytes);

// Stores a folder's entries (a rename made inside it) on the disk. Best effort.
void sync_folder(const std::filesystem::path& folder);

}  // namespace veld::platform
