// Where a channel logo's bytes come from: a local file read where it is, or
// a download through the shared curl routine into the logo cache, a folder
// whose files are named by a hash of the address (never the address itself,
// which may hold an account's password). A failed download is remembered
// there for a day, so a dead logo server is not asked again on every scroll.
// Blocking: for background jobs only.
#pragma once

#include "platform/process.h"
#include "services/download.h"
#include "services/logo_image.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veld {

// The most bytes a logo file may hold, downloaded or local.
inline constexpr std::uintmax_t logo_size_limit = std::uintmax_t{2} << 20;
// How long a failed download keeps its address from being asked again.
inline constexpr std::chrono::hours logo_failure_memory(24);

// cache_folder / "logos", created (closed to other users) on every call;
// errors are left to the writes into it.
std::filesystem::path logo_cache_folder(const std::filesystem::path& cache_folder);
// logos / hash_hex(url_hash64(url)) + ".img": the downloaded bytes.
std::filesystem::path logo_cache_path(const std::filesystem::path& logos, std::string_view url);
// logos / hash_hex(url_hash64(url)) + ".failed": when the last download
// failed, as whole seconds since the Unix epoch.
std::filesystem::path logo_failure_path(const std::filesystem::path& logos, std::string_view url);

// The file a logo address names on this machine: a "file://" address (empty
// or "localhost" host, percent escapes decoded) or a path without a scheme;
// a relative path is taken from `base_folder` (the playlist's folder) and is
// absent without one. Absent for every other address.
std::optional<std::filesystem::path> local_logo_path(std::string_view url,
                                                     const std::optional<std::filesystem::path>& base_folder);

// Whether curl is asked for the address at all: http and https only, so a
// list cannot point curl at its other protocols.
bool is_downloadable_logo(std::string_view url);

// curl's arguments for one logo download into `output`.
std::vector<std::string> logo_curl_arguments(const std::filesystem::path& output);

struct LogoFetchContext {
  std::filesystem::path logos;  // logo_cache_folder
  std::optional<std::filesystem::path> base_folder;
  std::chrono::system_clock::time_point now;
  std::shared_ptr<const DownloadCancel> cancel;
};

// How a logo was found, for the caller's tests and counts.
enum class LogoOrigin { local, cached, downloaded, remembered_failure, failed, unsupported, cancelled };

struct LogoFetchResult {
  // The file to decode; absent means the placeholder.
  std::optional<std::filesystem::path> file;
  LogoOrigin origin = LogoOrigin::failed;
  // The file's picture, fitted to the size it is drawn at, when the fetch
  // also decoded it (absent: the placeholder).
  std::optional<LogoImage> image = std::nullopt;
};

// Finds the logo's file: a local file as it is (no copy), a cached download,
// or a new download. A failure is written down in the cache unless the
// download was cancelled; a success clears an old failure.
LogoFetchResult fetch_logo(std::string_view url, const LogoFetchContext& context, platform::Processes& processes);

}  // namespace veld
