#include "services/saved_file.h"

#include "platform/file_sync.h"
#include "services/cache.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace veld {

bool replace_file_synced(const std::filesystem::path& target, std::string_view bytes) {
  // A name of its own for every save: two instances saving at once each
  // rename a whole file of theirs, and the last rename wins.
  const std::filesystem::path temporary = unique_path_beside(target, ".tmp");
  if (!platform::create_file_synced(temporary, bytes)) return false;
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  platform::sync_folder(target.parent_path());
  return true;
}

std::optional<std::string> read_saved_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

}  // namespace veld
