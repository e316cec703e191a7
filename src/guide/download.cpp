#include "guide/download.h"

#include "guide/guide_file.h"
#include "guide/guide_state.h"
#include "platform/os_error.h"
#include "platform/utf8_path.h"
#include "services/cache.h"
#include "services/download.h"

#include <utility>

namespace veld {
namespace fs = std::filesystem;

std::vector<std::string> guide_curl_arguments(const fs::path& output) {
  return {"-s", "--fail", "-L", "--compressed", "-o", platform::utf8_of(output), "--connect-timeout", "10", "--max-time", "30"};
}

GuideJobResult download_guide(const std::string& url, const fs::path& cache_folder, platform::Processes& processes) {
  const fs::path cache_file = guide_cache_path(cache_folder, url);
  const DownloadOutcome outcome = download_to_file(processes, DownloadRequest{url, cache_file, guide_curl_arguments, {}});
  if (outcome.transfer && !outcome.transfer->started())
    return JobFailure{std::string(guide_curl_start_error) + platform::os_error_text(outcome.transfer->spawn_error)};
  if (!outcome.transfer || !outcome.transfer->succeeded()) return JobFailure{std::string(guide_download_failed)};
  // The transfer succeeded and only the rename into place failed.
  if (outcome.file_error != 0)
    return JobFailure{std::string(guide_read_error_prefix) + platform::os_error_text(outcome.file_error)};
  auto read = read_guide_file(cache_file);
  if (auto* error = std::get_if<GuideReadError>(&read)) return JobFailure{std::move(error->message)};
  return std::move(std::get<ProgrammeGuide>(read));
}

void start_guide_download(GuideState& guide, platform::Platform& platform, std::string url) {
  if (guide.guide_job_busy) return;
  guide.guide_job_busy = true;
  guide.guide_status = guide_download_status;
  fs::path folder = cache_folder_path(platform.environment);
  start_returning_job(guide.guide_job, platform.jobs,
                      [url = std::move(url), folder = std::move(folder)](platform::Processes& processes) {
                        return download_guide(url, folder, processes);
                      });
}

}  // namespace veld
