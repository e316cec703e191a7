// The programme guide download: a curl job into the cache, then the parse.
#pragma once

#include "guide/programme.h"
#include "platform/platform.h"
#include "services/download.h"
#include "services/jobs.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace veld {

struct GuideState;

// What the guide job sends: the new guide, or the message.
using GuideJobResult = std::variant<ProgrammeGuide, JobFailure>;

inline constexpr std::string_view guide_download_status = "Baixando guia de programação (EPG)...";
inline constexpr std::string_view guide_curl_start_error = "Erro ao executar curl para EPG: ";
inline constexpr std::string_view guide_download_failed = "Falha ao baixar arquivo EPG (XMLTV).";

// The largest guide file a download may write: 1 GiB.
inline constexpr std::uintmax_t guide_download_limit = std::uintmax_t{1} << 30;

// Starts the guide job for `url` unless one is already running (then the
// request is dropped). Sets guide_job_busy and the status, replaces
// guide_job and cached_guide_job. The job first reads the guide's cache file,
// if there is one, and sends that guide through cached_guide_job so it is
// shown at once; then it downloads as ever and sends the outcome through
// guide_job, always after the cached guide. It runs on the platform's job
// runner and touches neither the program's state nor anything but the
// process layer it is lent.
void start_guide_download(GuideState& guide, platform::Platform& platform, std::string url);

// curl's arguments: silent, fail on HTTP errors (an error page must not count
// as a guide), follow redirects, decode a compressed transfer, 10 s to
// connect and 30 s in all, the stall limit, and no announced size over
// `size_limit`. The download routine adds the config that names the address
// (see curl_config_for), given on curl's standard input, so the address is
// never shown on a command line nor taken for an option.
std::vector<std::string> guide_curl_arguments(const std::filesystem::path& output,
                                              std::uintmax_t size_limit = guide_download_limit);

// What a guide download is given besides its address; tests give smaller
// limits.
struct GuideDownloadControls {
  std::shared_ptr<const DownloadCancel> cancel;
  std::uintmax_t size_limit = guide_download_limit;
};

// The guide kept in the cache file of `url` by an earlier download; none when
// there is no such file or it cannot be read (the download that follows
// reports on its own).
std::optional<ProgrammeGuide> read_cached_guide(const std::string& url, const std::filesystem::path& cache_folder);

// The job body, for worker threads: the shared download routine fetches the
// guide into its cache file (guide_cache_path), which a failed transfer never
// damages, ending curl once the file passes the size limit; then the cache
// file is read and parsed.
GuideJobResult download_guide(const std::string& url, const std::filesystem::path& cache_folder,
                              platform::Processes& processes, const GuideDownloadControls& controls = {});

}  // namespace veld
