// A scratch folder for one test, removed with everything in it at the end.
#pragma once

#include <filesystem>

namespace veld::testing {

// A fresh folder under the system's temporary folder, or under `base` when
// the test needs a short path (a Unix socket's name has room for only about
// a hundred bytes).
class TempDir {
public:
  TempDir();
  explicit TempDir(const std::filesystem::path& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

}  // namespace veld::testing
