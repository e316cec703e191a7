#include "playback/player_contract.h"

#include "services/download.h"

namespace veld {

std::vector<std::string> player_arguments(const PlayerCommandLine& line) {
  std::vector<std::string> args;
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
  args.emplace_back("--");
  args.emplace_back(line.url);
  return args;
}

}  // namespace veld
