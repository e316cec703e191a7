// Downloading one address into one file with curl, the way every download of
// the program does it: the address in a config that curl reads from its
// standard input (`-K -`), so that it is neither on a command line nor on the
// disk; the bytes in a temporary file only this user can read, renamed into place on success and
// removed on every failure, so a failed transfer never damages the copy of an
// earlier download and two downloads of one file never mix. curl never
// outlives the program, and the job that runs it can be asked to end it.
// Blocking: for background jobs only.
#pragma once

#include "platform/process.h"
#include "platform/programs.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veld {

// The bare program name, found by the system's program search.
inline constexpr std::string_view curl_program = platform::curl_program;
// What the program calls itself to servers, for downloads and the player.
inline constexpr std::string_view http_user_agent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64)";

// A curl config's text giving `url` as the address, quoted so that no
// character in it can end the value or start another option. Addresses go to
// curl this way, through a pipe to its standard input, never on its command
// line, which every user of the machine can read, nor in a file, which a
// program that ends mid-download would leave behind: either would show an
// account's password.
std::string curl_config_for(std::string_view url);

// The slowest a transfer may go: below `bytes_per_second` for `seconds` in
// a row, curl gives up (exit code 28), however long the whole may take.
struct StallLimit {
  int bytes_per_second = 1024;
  int seconds = 30;
};
// "--speed-limit" and "--speed-time" with the limit's values.
std::vector<std::string> curl_stall_arguments(const StallLimit& limit);

// Asked on the UI thread, seen by the job running the download: the running
// curl is ended at once and no other starts. Shared by the job's starter and
// the job.
class DownloadCancel {
public:
  void request() noexcept { requested_.store(true); }
  bool requested() const noexcept { return requested_.load(); }

private:
  std::atomic<bool> requested_{false};
};

// curl's exit code for an announced size over --max-filesize.
inline constexpr int curl_file_too_large = 63;

// Why the routine ended a curl run itself, or kept it from starting.
enum class CurlStop { none, cancelled, too_large };

// How one curl run ended: its exit code, or the system error that kept it
// from starting, or the routine's reason for ending it.
struct CurlRun {
  std::optional<int> exit_code;
  int spawn_error = 0;
  CurlStop stopped = CurlStop::none;
  // The status of the last response of a transfer, when one came.
  std::optional<int> http_status;
  bool started() const { return exit_code.has_value() || stopped != CurlStop::none; }
  bool succeeded() const { return exit_code == 0 && stopped == CurlStop::none; }
};

// Why a run that started failed, in a few words for the end of a message:
// "tempo esgotado", "erro HTTP 404", "cancelado"...
std::string curl_failure_reason(const CurlRun& run);

// A caller's curl arguments, given the file curl writes (none for a run
// without output). The routine adds `-K -` after them and gives curl the
// config naming the address on its standard input; to a transfer it also
// adds `-D` with a file of its own, where it reads the status.
using CurlArguments = std::function<std::vector<std::string>(const std::filesystem::path& output)>;

struct DownloadRequest {
  std::string url;
  std::filesystem::path destination;
  CurlArguments transfer;
  // Run first, with no output file; its outcome is reported and does not
  // stop the transfer unless curl could not be started at all.
  std::optional<CurlArguments> precheck;
  // Seen while curl runs and before each run.
  std::shared_ptr<const DownloadCancel> cancel;
  // The most bytes the file may hold: curl is ended once it writes more,
  // watched while it runs (a compressed or chunked transfer announces no
  // size that curl could check) and once more at its end.
  std::optional<std::uintmax_t> size_limit;
};

struct DownloadOutcome {
  std::optional<CurlRun> precheck;  // when one was asked for
  std::optional<CurlRun> transfer;  // absent when the download stopped before it
  // The system error of the final rename, or EIO when the temporary file
  // could not be written (that write reports no code); 0 when there was none.
  int file_error = 0;
  bool succeeded() const { return file_error == 0 && transfer && transfer->succeeded(); }
  // Why the routine stopped the download itself, if it did.
  CurlStop stopped() const {
    if (transfer && transfer->stopped != CurlStop::none) return transfer->stopped;
    return precheck ? precheck->stopped : CurlStop::none;
  }
};

DownloadOutcome download_to_file(platform::Processes& processes, const DownloadRequest& request);

}  // namespace veld
