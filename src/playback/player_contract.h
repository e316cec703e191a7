// What Veld passes to the external player: its command line and the two
// control messages of its JSON IPC. Pure builders; the launch and the control
// channel use them.
#pragma once

#include "platform/native_window.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veld {

struct PlayerCommandLine {
  std::string_view name;        // the item's display name, for the title
  std::string_view url;         // the media address, the only positional argument
  std::uint32_t start_volume = 100;  // 0 when muted
  std::string ipc_path;         // the control channel's endpoint
  // Options the platform's host window needs (placed after the IPC option,
  // before the embedding one); empty on Windows.
  std::vector<std::string> platform_options;
  // Render into this window; absent: open a window of the player's own.
  std::optional<platform::NativeWindowHandle> host_window;
};

// The arguments after the program name, in the contract's order. The address
// stands after the end-of-options marker, so it is never read as an option.
std::vector<std::string> player_arguments(const PlayerCommandLine& line);

inline std::string volume_message(std::uint32_t volume) {
  return "{\"command\": [\"set_property\", \"volume\", " + std::to_string(volume) + "]}";
}

inline std::string mute_message(bool muted) {
  return std::string("{\"command\": [\"set_property\", \"mute\", ") + (muted ? "true" : "false") + "]}";
}

}  // namespace veld
