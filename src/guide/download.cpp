#include "guide/download.h"

#include "app/app_state.h"
#include "guide/guide_file.h"
#include "library/registry.h"
#include "library/remote.h"
#include "platform/os_error.h"

#include <atomic>
#include <random>
#include <system_error>
#include <utility>

namespace veld {
namespace fs = std::filesystem;

namespace {

// A name no other download uses at the same time, in this process or another.
fs::path temporary_path_for(const fs::path& cache_file) {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t salt = counter.fetch_add(1);
  try {
    std::random_device random;
    salt ^= (static_cast<std::uint64_t>(random()) << 32) ^ random();
  } catch (const std::exception&) {
  }
  fs::path temp = cache_file;
  temp += ".";
  temp += hash_hex(salt);
  temp += ".part";
  return temp;
}


}  // namespace

fs::path guide_cache_path(const fs::path& cache_folder, std::string_view url) {
  return cache_folder / (std::string("epg_") + hash_hex(url_hash64(url)) + ".xml");
}

std::vector<std::string> guide_curl_arguments(std::string_view url, const fs::path& output) {
  return {"-s",           "--fail", "-L", "--compressed", "--url", std::string(url), "-o", output.string(),
          "--connect-timeout", "10", "--max-time", "30"};
}

GuideJobResult download_guide(const std::string& url, const fs::path& cache_folder, platform::Processes& processes) {
  const fs::path cache_file = guide_cache_path(cache_folder, url);
  const fs::path temporary = temporary_path_for(cache_file);
  std::error_code ignored;

  const auto spawned = processes.spawn(platform::ProcessOptions{std::string(curl_program), guide_curl_arguments(url, temporary), {}, false});
  if (const auto* error = std::get_if<platform::SpawnError>(&spawned))
    return JobFailure{std::string(guide_curl_start_error) + platform::os_error_text(error->code)};

  if (processes.wait(std::get<platform::ProcessHandle>(spawned)) != 0) {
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

  platform::Processes& processes = state.platform.processes;  // lives as long as the program
  auto body = [url = std::move(url), folder = std::move(folder), &processes](OneShotSender<GuideJobResult> sender) {
    sender.send(download_guide(url, folder, processes));
  };
  if (dynamic_cast<platform::SystemProcesses*>(&processes) != nullptr) {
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
