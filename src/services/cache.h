// Where downloads land: the data folder, its cache folder, and the names of
// the cache files, derived from a hash of the address they came from.
#pragma once

#include "platform/environment.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veld {

// The data folder "veldhome" (created when missing, closed to other users),
// or absent without a usable per-user folder.
std::optional<std::filesystem::path> data_folder_path(const platform::Environment& env);
// data folder / "cache" (closed to other users, like the data folder), else
// the relative "cache"; created on every call (errors ignored). Safe on
// worker threads.
std::filesystem::path cache_folder_path(const platform::Environment& env);

// The file `name` of the data folder, else `name` alone (relative) without
// a usable per-user folder.
std::filesystem::path data_file_path(const platform::Environment& env, std::string_view name);

// SipHash-1-3 with a zero key over the UTF-8 bytes of `text` followed by 0xFF.
std::uint64_t url_hash64(std::string_view text);
// Lower-case hexadecimal without leading zeros.
std::string hash_hex(std::uint64_t hash);
// Whether `text` can be a hash_hex text: 1 to 16 lower-case hexadecimal digits.
bool is_hash_hex(std::string_view text);

inline constexpr std::string_view web_cache_prefix = "web_";
inline constexpr std::string_view xtream_cache_prefix = "xtream_";

// prefix + hash_hex(url_hash64(url)) + ".m3u"
std::string cache_file_name(std::string_view prefix, std::string_view url);
// cache_folder / "epg_{hash}.xml", the hash being url_hash64 of the URL.
std::filesystem::path guide_cache_path(const std::filesystem::path& cache_folder, std::string_view url);

// Tidies what earlier versions left in the per-user cache folder, at
// start-up: removes the curl config files ("*.curl") they wrote beside their
// downloads and left when the program ended mid-download (each holds an
// address, an account's password included) and the partial downloads
// ("*.part") a run ended mid-transfer left, and closes the folders and
// every other regular file to other users; the same in its "logos" folder.
// Only regular files directly in those folders are touched; links and folders stay, nothing is created and
// errors are ignored.
void tidy_cache_folder(const platform::Environment& env);

// A name beside `destination` that no other download uses, even in another
// instance of the program: destination + "." + random + "-" + n + extension.
std::filesystem::path unique_path_beside(const std::filesystem::path& destination, std::string_view extension);

}  // namespace veld
