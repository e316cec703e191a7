#include "services/download.h"

#include "platform/file_sync.h"
#include "services/cache.h"

#include <cerrno>
#include <system_error>
#include <utility>

namespace veld {
namespace fs = std::filesystem;
namespace {

// The config, address included, reaches curl only through the pipe to its
// standard input.
CurlRun run_curl(platform::Processes& processes, std::vector<std::string> args, const std::string& config) {
  platform::ProcessOptions options;
  options.program = std::string(curl_program);
  options.args = std::move(args);
  options.args.push_back("-K");
  options.args.push_back("-");
  options.standard_input = config;
  const platform::SpawnResult started = processes.spawn(options);
  if (const auto* error = std::get_if<platform::SpawnError>(&started)) return {std::nullopt, error->code};
  return {processes.wait(std::get<platform::ProcessHandle>(started)), 0};
}

// Removes a file when the scope ends.
struct RemoveOnExit {
  fs::path path;
  ~RemoveOnExit() {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
};

}  // namespace

std::string curl_config_for(std::string_view url) {
  std::string config = "url = \"";
  for (const char c : url) {
    switch (c) {
      case '\\': config += "\\\\"; break;
      case '"': config += "\\\""; break;
      case '\n': config += "\\n"; break;
      case '\r': config += "\\r"; break;
      case '\t': config += "\\t"; break;
      case '\v': config += "\\v"; break;
      default: config += c;
    }
  }
  config += "\"\n";
  return config;
}

DownloadOutcome download_to_file(platform::Processes& processes, const DownloadRequest& request) {
  DownloadOutcome outcome;
  // The address may hold an account's password: it stays in memory.
  const std::string config = curl_config_for(request.url);

  if (request.precheck) {
    outcome.precheck = run_curl(processes, (*request.precheck)({}), config);
    if (!outcome.precheck->started()) return outcome;
  }

  // Created here so that it is this user's alone: an Xtream list holds the
  // account's password in every stream address. curl writes into it as it
  // finds it.
  const RemoveOnExit temporary{unique_path_beside(request.destination, ".part")};
  if (!platform::write_file_synced(temporary.path, {})) {
    outcome.file_error = EIO;
    return outcome;
  }
  outcome.transfer = run_curl(processes, request.transfer(temporary.path), config);
  if (!outcome.transfer->succeeded()) return outcome;

  std::error_code renamed;
  fs::rename(temporary.path, request.destination, renamed);
  if (renamed) outcome.file_error = renamed.value();
  return outcome;
}

}  // namespace veld
