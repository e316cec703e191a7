#include "services/download.h"

#include "platform/file_sync.h"
#include "platform/utf8_path.h"
#include "services/cache.h"
#include "text/text.h"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <system_error>
#include <utility>

namespace veld {
namespace fs = std::filesystem;
namespace {

// How often a running curl is looked at: a cancel or an oversized file is
// acted on within this, at the cost of a few system calls.
constexpr std::chrono::milliseconds watch_interval(100);

// What a run is watched for while it goes.
struct Watch {
  const DownloadCancel* cancel = nullptr;
  const fs::path* file = nullptr;  // with size_limit
  std::optional<std::uintmax_t> size_limit;
};

bool cancelled(const Watch& watch) { return watch.cancel != nullptr && watch.cancel->requested(); }

bool too_large(const Watch& watch) {
  if (!watch.size_limit || watch.file == nullptr) return false;
  std::error_code error;
  const std::uintmax_t size = fs::file_size(*watch.file, error);
  return !error && size > *watch.size_limit;
}

// The config, address included, reaches curl only through the pipe to its
// standard input. curl is tied to this thread, which waits for it or ends
// it, so it never outlives the program.
CurlRun run_curl(platform::Processes& processes, std::vector<std::string> args, const std::string& config,
                 const Watch& watch) {
  CurlRun run;
  if (cancelled(watch)) {
    run.stopped = CurlStop::cancelled;
    return run;
  }
  platform::ProcessOptions options;
  options.program = std::string(curl_program);
  options.args = std::move(args);
  options.args.push_back("-K");
  options.args.push_back("-");
  options.standard_input = config;
  options.kill_with_parent = true;
  const platform::SpawnResult started = processes.spawn(options);
  if (const auto* error = std::get_if<platform::SpawnError>(&started)) {
    run.spawn_error = error->code;
    return run;
  }
  const auto process = std::get<platform::ProcessHandle>(started);
  for (;;) {
    if (auto code = processes.wait_for(process, watch_interval)) {
      run.exit_code = code;
      break;
    }
    if (cancelled(watch)) {
      run.stopped = CurlStop::cancelled;
    } else if (too_large(watch)) {
      run.stopped = CurlStop::too_large;
    } else {
      continue;
    }
    processes.terminate(process);
    break;
  }
  return run;
}

// Removes a file when the scope ends.
struct RemoveOnExit {
  fs::path path;
  ~RemoveOnExit() {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
};

// The status of the last response in a file of headers curl dumped: one
// block per response, redirects first, each opened by "HTTP/<version>
// <status>". Only its start is read; headers are small.
std::optional<int> last_http_status(const fs::path& headers) {
  constexpr std::size_t read_limit = 256 * 1024;
  std::ifstream in(headers, std::ios::binary);
  std::optional<int> status;
  std::size_t read = 0;
  for (std::string line; read < read_limit && std::getline(in, line);) {
    read += line.size() + 1;
    if (!line.starts_with("HTTP/")) continue;
    const std::size_t space = line.find(' ');
    if (space == std::string::npos || line.size() < space + 4) continue;
    int code = 0;
    bool digits = true;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
      if (line[i] < '0' || line[i] > '9') digits = false;
      code = code * 10 + (line[i] - '0');
    }
    if (digits) status = code;
  }
  return status;
}

}  // namespace

std::vector<std::string> curl_stall_arguments(const StallLimit& limit) {
  return {"--speed-limit", std::to_string(limit.bytes_per_second), "--speed-time", std::to_string(limit.seconds)};
}

std::string curl_failure_reason(const CurlRun& run) {
  if (run.stopped == CurlStop::cancelled) return "cancelado";
  if (run.stopped == CurlStop::too_large) return "grande demais";
  const int code = run.exit_code.value_or(-1);
  switch (code) {
    case 5:  // the proxy's name
    case 6:
      return "servidor não encontrado";
    case 7:
      return "conexão recusada";
    case 18:
      return "transferência incompleta";
    case 22:
      return run.http_status ? text::fill("erro HTTP {}", {std::to_string(*run.http_status)}) : "erro HTTP";
    case 23:
      return "disco cheio";
    case 28:
      return "tempo esgotado";
    case 42:
      return "cancelado";
    case 60:
      return "certificado inválido";
    case curl_file_too_large:
      return "grande demais";
    default:
      return text::fill("curl terminou com o código {}", {std::to_string(code)});
  }
}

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
    outcome.precheck = run_curl(processes, (*request.precheck)({}), config, Watch{request.cancel.get(), nullptr, {}});
    if (!outcome.precheck->started() || outcome.precheck->stopped != CurlStop::none) return outcome;
  }

  // Created here so that they are this user's alone: an Xtream list holds
  // the account's password in every stream address, and a redirect's
  // headers may too. curl writes into them as it finds them.
  const RemoveOnExit temporary{unique_path_beside(request.destination, ".part")};
  const RemoveOnExit headers{unique_path_beside(request.destination, ".headers")};
  if (!platform::write_file_synced(temporary.path, {}) || !platform::write_file_synced(headers.path, {})) {
    outcome.file_error = EIO;
    return outcome;
  }
  std::vector<std::string> args = request.transfer(temporary.path);
  args.push_back("-D");
  args.push_back(platform::utf8_of(headers.path));
  const Watch watch{request.cancel.get(), &temporary.path, request.size_limit};
  outcome.transfer = run_curl(processes, std::move(args), config, watch);
  CurlRun& transfer = *outcome.transfer;
  if (transfer.exit_code) transfer.http_status = last_http_status(headers.path);
  // A file that grew past the limit between two looks, or all at once.
  if (transfer.succeeded() && too_large(watch)) transfer.stopped = CurlStop::too_large;
  if (!transfer.succeeded()) return outcome;

  std::error_code renamed;
  fs::rename(temporary.path, request.destination, renamed);
  if (renamed) outcome.file_error = renamed.value();
  return outcome;
}

}  // namespace veld
