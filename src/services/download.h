// Downloading one address into one file with curl, the way every download of
// the program does it: the address in a config that curl reads from its
// standard input (`-K -`), so that it is neither on a command line nor on the
// disk; the bytes in a temporary file only this user can read, renamed into place on success and
// removed on every failure, so a failed transfer never damages the copy of an
// earlier download and two downloads of one file never mix. Blocking: for
// background jobs only.
#pragma once

#include "platform/process.h"
#include "platform/programs.h"

#include <filesystem>
#include <functional>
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

// How one curl run ended: its exit code, or the system error that kept it
// from starting.
struct CurlRun {
  std::optional<int> exit_code;
  int spawn_error = 0;
  bool started() const { return exit_code.has_value(); }
  bool succeeded() const { return exit_code == 0; }
};

// A caller's curl arguments, given the file curl writes (none for a run
// without output). The routine adds `-K -` after them and gives curl the
// config naming the address on its standard input.
using CurlArguments = std::function<std::vector<std::string>(const std::filesystem::path& output)>;

struct DownloadRequest {
  std::string url;
  std::filesystem::path destination;
  CurlArguments transfer;
  // Run first, with no output file; its outcome is reported and does not
  // stop the transfer unless curl could not be started at all.
  std::optional<CurlArguments> precheck;
};

struct DownloadOutcome {
  std::optional<CurlRun> precheck;  // when one was asked for
  std::optional<CurlRun> transfer;  // absent when the download stopped before it
  // The system error of the final rename, or EIO when the temporary file
  // could not be written (that write reports no code); 0 when there was none.
  int file_error = 0;
  bool succeeded() const { return file_error == 0 && transfer && transfer->succeeded(); }
};

DownloadOutcome download_to_file(platform::Processes& processes, const DownloadRequest& request);

}  // namespace veld
