/*
 * Builds the text handed to the external player: the argument list for its launch and the one-line
 * JSON commands for its control channel. Nothing here keeps state or sends anything. Strings from
 * outside go through json_quoted, so quotes in an address cannot break the message, and numbers of
 * seconds go through seconds_text.
 */
#include "playback/player_contract.h"

#include "playback/json_reader.h"
#include "services/download.h"

#include <charconv>

namespace veld {

std::vector<std::string> player_arguments(const PlayerCommandLine& line) {
  std::vector<std::string> args;
  // Seven fixed options, one for the window, the "--" marker, and either "--idle=yes" or the
  // address make ten.
  args.reserve(10 + line.platform_options.size());
  args.push_back("--title=Veld - " + std::string(line.name));
  args.emplace_back("--hwdec=auto");
  args.emplace_back("--no-border");
  args.push_back("--volume=" + std::to_string(line.start_volume));
  // Sent with the player's own requests for the stream: servers expect it.
  args.push_back("--user-agent=" + std::string(http_user_agent));
  args.emplace_back("--network-timeout=6");
  args.push_back("--input-ipc-server=" + line.ipc_path);
  args.insert(args.end(), line.platform_options.begin(), line.platform_options.end());
  if (line.host_window)
    args.push_back("--wid=" + std::to_string(*line.host_window));
  else
    args.emplace_back("--force-window=immediate");
  if (line.idle) {
    args.emplace_back("--idle=yes");
    args.emplace_back("--");
    return args;
  }
  args.emplace_back("--");
  args.emplace_back(line.url);
  return args;
}

namespace {

// Seconds with millisecond precision, whatever the locale.
std::string seconds_text(double seconds) {
  char buffer[64];
  // Three decimals in fixed notation, so 83.5 becomes "83.500". A number too long for the buffer
  // gives an error code and is sent as "0".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 3);
  return result.ec == std::errc{} ? std::string(buffer, result.ptr) : std::string("0");
}

}  // namespace

std::string observe_message(std::size_t id, std::string_view property) {
  return "{\"command\": [\"observe_property\", " + std::to_string(id) + ", " + json_quoted(property) + "]}";
}

std::string loadfile_message(std::string_view url, std::uint64_t request_id) {
  // "replace" makes the new file take the place of whatever is playing.
  return "{\"command\": [\"loadfile\", " + json_quoted(url) + ", \"replace\"], \"request_id\": " +
         std::to_string(request_id) + "}";
}

std::string start_message(double seconds) {
  // The value is quoted because the option is set as text, while seek_message sends its seconds as
  // a bare JSON number.
  return "{\"command\": [\"set_property\", \"start\", " + json_quoted(seconds_text(seconds)) + "]}";
}

std::string pause_message(bool paused) {
  return std::string("{\"command\": [\"set_property\", \"pause\", ") + (paused ? "true" : "false") + "]}";
}

std::string seek_message(double seconds, bool relative) {
  return "{\"command\": [\"seek\", " + seconds_text(seconds) + ", " + (relative ? "\"relative\"" : "\"absolute\"") +
         "]}";
}

}  // namespace veld
