#include "guide/download.h"

#include "app/app_state.h"
#include "guide/guide_file.h"
#include "library/registry.h"
#include "library/remote.h"
#include "platform/file_sync.h"
#include "platform/os_error.h"
#include "platform/utf8_path.h"

#include <system_error>
#include <utility>

namespace veld {
namespace fs = std::filesystem;

fs::path guide_cache_path(const fs::path& cache_folder, std::string_view url) {
  return cache_folder / (std::string("epg_") + hash_hex(url_hash64(url)) + ".xml");
}

std::vector<std::string> guide_curl_arguments(const fs::path& config, const fs::path& output) {
  return {"-s", "--fail", "-L", "--compressed", "-o", platform::utf8_of(output), "--connect-timeout", "10", "--max-time", "30",
          "-K", platform::utf8_of(config)};
}

GuideJobResult download_guide(const std::string& url, const fs::path& cache_folder, platform::Processes& processes) {
  const fs::path cache_file = guide_cache_path(cache_folder, url);
  const fs::path temporary = unique_path_beside(cache_file, ".part");
  const fs::path config = unique_path_beside(cache_file, ".curl");
  std::error_code ignored;
  if (!platform::write_file_synced(config, curl_config_for(url))) return JobFailure{std::string(guide_download_failed)};

  const auto spawned = processes.spawn(
      platform::ProcessOptions{std::string(curl_program), guide_curl_arguments(config, temporary), {}, false});
  if (const auto* error = std::get_if<platform::SpawnError>(&spawned)) {
    fs::remove(config, ignored);
    return JobFailure{std::string(guide_curl_start_error) + platform::os_error_text(error->code)};
  }
  const int status = processes.wait(std::get<platform::ProcessHandle>(spawned));
  fs::remove(config, ignored);
  if (status != 0) {
    fs::remove(temporary, ignored);
    return JobFailure{std::string(guide_download_failed)};
  }

  // Without a temporary file (curl wrote nothing) there is no cache file to read.
  std::error_code renamed;
  fs::rename(temporary, cache_file, renamed);
  if (renamed) {
    fs::remove(temporary, ignored);
    return JobFailure{std::string(guide_read_error_prefix) + platform::os_error_text(renamed.value())};
  }
  return read_guide_file(cache_file);
}

void start_guide_download(AppState& state, std::string url) {
  if (state.guide_job_busy) return;
  state.guide_job_busy = true;
  state.guide_status = guide_download_status;
  fs::path folder = cache_folder_path(state.platform.environment);

  platform::Processes& processes = platform::processes_for_workers(state.platform.processes);
  auto body = [url = std::move(url), folder = std::move(folder), &processes](OneShotSender<GuideJobResult> sender) {
    sender.send(download_guide(url, folder, processes));
  };
  if (&processes == &platform::system_processes()) {
    start_job(state.guide_job, std::move(body));
    return;
  }
  // Scripted test doubles are not made for other threads: with them the body
  // runs at once, and its result still arrives through the channel.
  auto [sender, receiver] = make_one_shot<GuideJobResult>();
  state.guide_job = std::move(receiver);
  body(std::move(sender));
}

}  // namespace veld
