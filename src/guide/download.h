// The programme guide download: a curl job into the cache, then the parse.
#pragma once

#include "app/jobs.h"
#include "platform/process.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace veld {

struct AppState;

inline constexpr std::string_view guide_download_status = "Baixando guia de programação (EPG)...";
inline constexpr std::string_view guide_curl_start_error = "Erro ao executar curl para EPG: ";
inline constexpr std::string_view guide_download_failed = "Falha ao baixar arquivo EPG (XMLTV).";

// Starts the guide job for `url` unless one is already running (then the
// request is dropped). Sets guide_job_busy and the status, replaces
// guide_job. The worker touches neither AppState nor the Platform; it runs
// curl through processes_for_workers. A scripted test double is used on the
// calling thread instead, and its result waits in the channel for the next
// frame.
void start_guide_download(AppState& state, std::string url);

// cache_folder / "epg_{hash}.xml", the hash being url_hash64 of the URL.
std::filesystem::path guide_cache_path(const std::filesystem::path& cache_folder, std::string_view url);

// curl's arguments: silent, fail on HTTP errors (an error page must not count
// as a guide), follow redirects, decode a compressed transfer, 10 s to
// connect and 30 s in all. The address is read from the config file `config`
// (see curl_config_for), so it is never shown on a command line nor taken
// for an option.
std::vector<std::string> guide_curl_arguments(const std::filesystem::path& config, const std::filesystem::path& output);

// The job body, for worker threads: curl writes into a temporary file beside
// the cache file, which replaces the cache file only when curl succeeded, so
// a failed transfer never damages the copy of an earlier download. Then the
// cache file is read and parsed.
GuideJobResult download_guide(const std::string& url, const std::filesystem::path& cache_folder,
                              platform::Processes& processes);

}  // namespace veld
