// Writer for the player's control channel: open, write the text, write "\n"
// as a second write, close. Nothing is read back; every failure is silent and
// a vanished reader never raises SIGPIPE.
#pragma once

#include <filesystem>
#include <string_view>

namespace veld::platform {

class PipeWriter {
public:
  virtual ~PipeWriter() = default;
  // False when the channel could not be opened (no player listening).
  virtual bool send(const std::filesystem::path& endpoint, std::string_view text) = 0;
};

class SystemPipeWriter final : public PipeWriter {
public:
  bool send(const std::filesystem::path& endpoint, std::string_view text) override;
};

}  // namespace veld::platform
