/*
 * Makes a uniquely named folder with mkdtemp, which fills in the pattern's X's in place, and
 * deletes the whole tree on destruction.
 */
#include "fake_platform.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace veld::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "veld-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace veld::testing
