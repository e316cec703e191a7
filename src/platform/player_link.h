// A lasting two-way connection to the player's control channel: commands go
// out, replies and events come back, and no call ever waits for the player.
// Text waits in a queue of our own when the channel does not take it at once;
// a player that stops reading fills that queue and breaks the link instead of
// the frame.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace veld::platform {

class PlayerLink {
public:
  virtual ~PlayerLink() = default;
  // Queues `line` and a "\n", then writes what the channel takes now. False
  // once the link is broken, or when the queue would grow past its limit
  // (the link then breaks).
  virtual bool send(std::string_view line) = 0;
  // Writes what waits, then appends to `into` whatever has arrived. False
  // once the player closed its end or the link broke; what arrived before
  // that is still appended.
  virtual bool poll(std::string& into) = 0;
};

class PlayerLinks {
public:
  virtual ~PlayerLinks() = default;
  // Connects without waiting; null while nobody serves `endpoint`.
  virtual std::unique_ptr<PlayerLink> connect(const std::filesystem::path& endpoint) = 0;
};

// What may wait unwritten before a link counts as broken.
inline constexpr std::size_t player_link_queue_limit = 256 * 1024;

class SystemPlayerLinks final : public PlayerLinks {
public:
  std::unique_ptr<PlayerLink> connect(const std::filesystem::path& endpoint) override;
};

}  // namespace veld::platform
