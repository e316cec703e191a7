// The control messages understood by the player's JSON IPC.
#pragma once

#include <cstdint>
#include <string>

namespace veld {

inline std::string volume_message(std::uint32_t volume) {
  return "{\"command\": [\"set_property\", \"volume\", " + std::to_string(volume) + "]}";
}

inline std::string mute_message(bool muted) {
  return std::string("{\"command\": [\"set_property\", \"mute\", ") + (muted ? "true" : "false") + "]}";
}

}  // namespace veld
