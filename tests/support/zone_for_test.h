// The computer's time zone for the life of the object (TZ), restored
// afterwards. POSIX only: the tests that change zones run on Linux.
#pragma once

#ifndef _WIN32
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace veld::testing {

class ZoneForTest {
public:
  explicit ZoneForTest(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneForTest() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ZoneForTest(const ZoneForTest&) = delete;
  ZoneForTest& operator=(const ZoneForTest&) = delete;

private:
  std::optional<std::string> saved_;
};

}  // namespace veld::testing
#endif
