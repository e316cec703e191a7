// Helpers shared by the platform tests: polling for something that happens
// in another process.
#pragma once

#include <chrono>
#include <thread>

namespace veld::platform_test {

// True as soon as `condition` holds; false if it still does not after `limit`.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace veld::platform_test
