// An environment of the test's own: the variables it sets and the path it
// gives as the running program's.
#pragma once

#include "platform/environment.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace veld::testing {

class FakeEnvironment final : public platform::Environment {
public:
  using Variables = std::map<std::string, std::string, std::less<>>;

  Variables variables;
  std::optional<std::filesystem::path> executable;

  FakeEnvironment() = default;
  explicit FakeEnvironment(Variables values) : variables(std::move(values)) {}

  std::optional<std::string> get(std::string_view name) const override {
    auto it = variables.find(name);
    if (it == variables.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::filesystem::path> executable_path() const override { return executable; }
};

}  // namespace veld::testing
