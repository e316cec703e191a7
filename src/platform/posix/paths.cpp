// Per-user folders on Linux: the XDG base directories and HOME. The player's
// control socket goes to XDG_RUNTIME_DIR, or to a private folder we make and
// check ourselves, since a fixed name in a shared /tmp could be taken over by
// another user.
#include "platform/paths.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veld::platform {
namespace {

constexpr std::string_view socket_name = "veld_mpv_pipe";

std::optional<std::filesystem::path> absolute_variable(const Environment& env,
                                                       std::string_view name) {
  auto value = env.get(name);
  if (!value || value->empty()) return std::nullopt;
  std::filesystem::path path(*value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

bool is_folder(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes `folder` (its parent must exist) and accepts it only when it is a real
// directory, not a symlink, owned by us and closed to everyone else.
bool ensure_private_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) {
    // The umask may have taken bits we need; it can never have added any.
    ::chmod(folder.c_str(), 0700);
  } else if (errno != EEXIST) {
    return false;
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & 07777) == 0700;
}

}  // namespace

std::optional<std::filesystem::path> roaming_data_root(const Environment& env) {
  if (auto data_home = absolute_variable(env, "XDG_DATA_HOME")) return data_home;
  if (auto home = home_folder(env)) return *home / ".local" / "share";
  return std::nullopt;
}

std::optional<std::filesystem::path> local_data_root(const Environment& env) {
  return roaming_data_root(env);
}

std::optional<std::filesystem::path> home_folder(const Environment& env) {
  auto home = env.get("HOME");
  if (!home || home->empty()) return std::nullopt;
  return std::filesystem::path(*home);
}

std::filesystem::path player_ipc_path(const Environment& env) {
  if (auto runtime = absolute_variable(env, "XDG_RUNTIME_DIR"); runtime && is_folder(*runtime)) {
    return *runtime / socket_name;
  }

  const auto temp = absolute_variable(env, "TMPDIR").value_or("/tmp");
  const auto temp_folder = temp / ("veld-" + std::to_string(::geteuid()));
  if (ensure_private_folder(temp_folder)) return temp_folder / socket_name;

  // Someone else holds our name in the temporary folder: use the data folder.
  if (auto home = app_data_folder(env)) {
    std::error_code error;
    std::filesystem::create_directories(*home, error);
    const auto run = *home / "run";
    if (!error && ensure_private_folder(run)) return run / socket_name;
  }
  // Nowhere private to go: the working folder, as for the other data files.
  return std::filesystem::path(socket_name);
}

void remove_player_socket(const std::filesystem::path& endpoint) {
  struct stat info {};
  if (::lstat(endpoint.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) ::unlink(endpoint.c_str());
}

namespace {

// Narrows the mode of what `fd` opened when it is of `type`, ours, and open
// to others.
void close_to_others(int fd, mode_t type, mode_t mode) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || (info.st_mode & S_IFMT) != type || info.st_uid != ::geteuid()) return;
  if ((info.st_mode & 077) != 0) ::fchmod(fd, mode);
}

}  // namespace

void make_private_folder(const std::filesystem::path& folder) {
  std::error_code ignored;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ignored);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  close_to_others(fd, S_IFDIR, 0700);
  ::close(fd);
}

void make_private_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  close_to_others(fd, S_IFREG, 0600);
  ::close(fd);
}

}  // namespace veld::platform
