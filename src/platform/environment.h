// Environment variables and the running executable's path, behind an
// interface so tests can give the program a world of their own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veld::platform {

class Environment {
public:
  virtual ~Environment() = default;
  // Absent when the variable is unset or not valid UTF-8.
  virtual std::optional<std::string> get(std::string_view name) const = 0;
  // Absent when the system cannot tell.
  virtual std::optional<std::filesystem::path> executable_path() const = 0;
};

// The process's real environment.
class SystemEnvironment final : public Environment {
public:
  std::optional<std::string> get(std::string_view name) const override;
  std::optional<std::filesystem::path> executable_path() const override;
};

}  // namespace veld::platform
