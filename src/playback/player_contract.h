// What Veld passes to the external player: its command line and the
// messages of its JSON IPC. Pure builders; the launch, the control channel
// and the lasting link use them.
#pragma once

#include "platform/native_window.h"

#include <array>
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
  // Start without a file and wait for loadfile over the control channel: the
  // address then never appears on the command line, which any local user
  // can read.
  bool idle = false;
};

// The arguments after the program name, in the contract's order. The address
// stands after the end-of-options marker, so it is never read as an option;
// an idle start has "--idle=yes" before the marker and nothing after it.
std::vector<std::string> player_arguments(const PlayerCommandLine& line);

inline std::string volume_message(std::uint32_t volume) {
  return "{\"command\": [\"set_property\", \"volume\", " + std::to_string(volume) + "]}";
}

inline std::string mute_message(bool muted) {
  return std::string("{\"command\": [\"set_property\", \"mute\", ") + (muted ? "true" : "false") + "]}";
}

// What the lasting link watches; each is observed under its index + 1.
inline constexpr std::array<std::string_view, 9> observed_properties{
    "pause", "time-pos", "duration", "seekable", "volume", "mute", "core-idle", "paused-for-cache",
    "cache-buffering-state"};

std::string observe_message(std::size_t id, std::string_view property);
std::string loadfile_message(std::string_view url, std::uint64_t request_id);
// Where the next file starts, in seconds; set before its loadfile.
std::string start_message(double seconds);
std::string pause_message(bool paused);
// Relative to the position, or to the start.
std::string seek_message(double seconds, bool relative);

}  // namespace veld
