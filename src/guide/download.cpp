/*
 * Fetches a programme guide with curl into a cache file and parses it from there.
 * start_guide_download marks the shared GuideState busy and queues one job, which reads the cached
 * guide, then downloads and parses the new one. The job works on values moved into it and reports
 * through two one-shot channels. It does not clear guide_job_busy, so further requests are dropped
 * until the state's owner does.
 */
#include "guide/download.h"

#include "guide/guide_file.h"
#include "guide/guide_state.h"
#include "platform/os_error.h"
#include "platform/utf8_path.h"
#include "services/cache.h"
#include "services/download.h"
#include "text/text.h"

#include <utility>

namespace veld {
namespace fs = std::filesystem;

std::vector<std::string> guide_curl_arguments(const fs::path& output, std::uintmax_t size_limit) {
  std::vector<std::string> args{"-s", "--fail", "-L", "--compressed", "-o", platform::utf8_of(output), "--connect-timeout", "10", "--max-time", "30"};
  for (std::string& arg : curl_stall_arguments({})) args.push_back(std::move(arg));
  // curl applies it to a size the server announces, before the transfer:
  // not to what a compressed or chunked transfer decodes to, which the
  // download routine watches.
  args.push_back("--max-filesize");
  // In bytes: the default limit, 1 << 30, becomes "1073741824".
  args.push_back(std::to_string(size_limit));
  return args;
}

GuideJobResult download_guide(const std::string& url, const fs::path& cache_folder, platform::Processes& processes,
                              const GuideDownloadControls& controls) {
  const fs::path cache_file = guide_cache_path(cache_folder, url);
  DownloadRequest request;
  request.url = url;
  request.destination = cache_file;
  // curl writes to the path the download routine passes in, not directly to `cache_file`.
  request.transfer = [limit = controls.size_limit](const fs::path& output) { return guide_curl_arguments(output, limit); };
  request.cancel = controls.cancel;
  request.size_limit = controls.size_limit;
  const DownloadOutcome outcome = download_to_file(processes, request);
  if (outcome.transfer && !outcome.transfer->started())
    return JobFailure{std::string(guide_curl_start_error) + platform::os_error_text(outcome.transfer->spawn_error)};
  // Either the download routine stopped curl at the limit, or curl itself refused the announced
  // size. Tested before the general failure below, which would otherwise hide the size message.
  const bool too_large = outcome.stopped() == CurlStop::too_large ||
                         (outcome.transfer && outcome.transfer->exit_code == curl_file_too_large);
  if (too_large) return JobFailure{guide_too_large_message(controls.size_limit)};
  if (outcome.transfer && !outcome.transfer->succeeded())
    return JobFailure{std::string(guide_download_failed) + " — " + curl_failure_reason(*outcome.transfer)};
  // With no transfer there is no exit code to explain, so the message carries no reason.
  if (!outcome.transfer) return JobFailure{std::string(guide_download_failed)};
  // The transfer succeeded and only the rename into place failed.
  if (outcome.file_error != 0)
    return JobFailure{std::string(guide_read_error_prefix) + platform::os_error_text(outcome.file_error)};
  // The limit above counts bytes of the file; the reader applies its own, max_guide_text, to the
  // decompressed text. A 100 MiB gzip file holding 3 GiB of text passes the download and is
  // refused here.
  auto read = read_guide_file(cache_file);
  if (auto* error = std::get_if<GuideReadError>(&read)) return JobFailure{std::move(error->message)};
  return std::move(std::get<ProgrammeGuide>(read));
}

std::optional<ProgrammeGuide> read_cached_guide(const std::string& url, const fs::path& cache_folder) {
  const fs::path cache_file = guide_cache_path(cache_folder, url);
  std::error_code missing;
  // The error_code overload returns false instead of throwing when the path cannot be examined.
  if (!fs::is_regular_file(cache_file, missing)) return std::nullopt;
  auto read = read_guide_file(cache_file);
  if (auto* guide = std::get_if<ProgrammeGuide>(&read)) return std::move(*guide);
  return std::nullopt;
}

void start_guide_download(GuideState& guide, platform::Platform& platform, std::string url) {
  if (guide.guide_job_busy) return;
  guide.guide_job_busy = true;
  guide.guide_status = guide_download_status;
  fs::path folder = cache_folder_path(platform.environment);
  auto [cached_sender, cached_receiver] = make_one_shot<GuideJobResult>();
  guide.cached_guide_job = std::move(cached_receiver);
  // One job does both, in this order: the cache file is read before the
  // download may replace it, and the cached guide always arrives first.
  start_job(guide.guide_job, platform.jobs,
            [url = std::move(url), folder = std::move(folder), cached = std::move(cached_sender)](
                OneShotSender<GuideJobResult> sender, platform::Processes& processes) mutable {
              {
                // Moved into this block so that the sender is destroyed before the download
                // begins, even when there was no cached guide to send.
                OneShotSender<GuideJobResult> send_cached = std::move(cached);
                if (auto guide = read_cached_guide(url, folder)) send_cached.send(std::move(*guide));
              }
              sender.send(download_guide(url, folder, processes));
            });
}

}  // namespace veld
