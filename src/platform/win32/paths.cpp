// Per-user folders on Windows: APPDATA, LOCALAPPDATA and USERPROFILE. A
// value that is not an absolute path is ignored, as on Linux: a relative
// one would put the user's data wherever the program happens to start.
// The player's control channel is a named pipe with the fixed name the
// player is told to serve.
#include "platform/paths.h"

#include "platform/utf8_path.h"

namespace veld::platform {
namespace {

// A drive with its root (C:\Users), or a network or device path
// (\\server\share, \\?\C:\Users). Decided on the text: this C++ library
// does not count network paths as absolute, and roaming profiles often live
// on a server.
bool is_absolute(std::string_view text) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (text.size() < 3) return false;
  const char drive = static_cast<char>(text[0] | 0x20);
  if (drive >= 'a' && drive <= 'z' && text[1] == ':' && separator(text[2])) return true;
  return separator(text[0]) && separator(text[1]) && !separator(text[2]);
}

std::optional<std::filesystem::path> absolute_variable(const Environment& env,
                                                       std::string_view name) {
  auto value = env.get(name);
  if (!value || !is_absolute(*value)) return std::nullopt;
  return path_from_utf8(*value);
}

}  // namespace

std::optional<std::filesystem::path> roaming_data_root(const Environment& env) {
  return absolute_variable(env, "APPDATA");
}

std::optional<std::filesystem::path> local_data_root(const Environment& env) {
  return absolute_variable(env, "LOCALAPPDATA");
}

std::optional<std::filesystem::path> home_folder(const Environment& env) {
  return absolute_variable(env, "USERPROFILE");
}

std::filesystem::path player_ipc_path(const Environment&) {
  return std::filesystem::path(L"\\\\.\\pipe\\veld_mpv_pipe");
}

void remove_player_socket(const std::filesystem::path&) {}

void make_private_folder(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
}

void make_private_file(const std::filesystem::path&) {}

}  // namespace veld::platform
