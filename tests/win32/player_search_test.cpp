// Where Veld looks for mpv.exe on Windows, in order: bin\ beside veld.exe,
// beside veld.exe, %LOCALAPPDATA%\Veld\bin, the chocolatey package, then the
// system's program search.
#include "playback/launch.h"
#include "platform/programs.h"

#include "fake_platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace veld {
namespace {

namespace fs = std::filesystem;

// Files are added from the lowest-ranked folder to the highest and none is removed, so each check
// shows the new one winning over those already there.
TEST(FindPlayerExecutable, WindowsCandidatesInOrder) {
  testing::TempDir dir;
  testing::FakeEnvironment env;
  const fs::path app = dir.path() / "Programas" / fs::path(u8"Veld ção");
  const fs::path local = dir.path() / "Local";
  env.executable = app / "veld.exe";
  env.variables["LOCALAPPDATA"] = local.string();
  // An empty file is enough, since the search goes by presence and not by content.
  const auto touch = [](const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "";
  };
  // Copies the UTF-8 bytes unchanged; path::string() would go through the narrow code page on
  // Windows and could lose the accented folder name.
  const auto utf8 = [](const fs::path& p) {
    const std::u8string text = p.u8string();
    return std::string(text.begin(), text.end());
  };

  const fs::path packaged = platform::packaged_player_locations().at(0);
  EXPECT_EQ(packaged, fs::path(L"C:\\ProgramData\\chocolatey\\lib\\mpvio.install\\tools\\mpv.exe"));
  // The package path is a real one outside the temporary folder, so a machine that has it
  // installed skips this check; the later ones rank above it and hold either way.
  if (!fs::exists(packaged)) {
    EXPECT_EQ(find_player_executable(env), "mpv.exe") << "nothing installed: the program search";
  }
  touch(local / "Veld" / "bin" / "mpv.exe");
  EXPECT_EQ(find_player_executable(env), utf8(local / "Veld" / "bin" / "mpv.exe"));
  touch(app / "mpv.exe");
  EXPECT_EQ(find_player_executable(env), utf8(app / "mpv.exe")) << "a folder name that is not ASCII stays intact";
  touch(app / "bin" / "mpv.exe");
  EXPECT_EQ(find_player_executable(env), utf8(app / "bin" / "mpv.exe")) << "bin beats the folder itself";
  // Without the program's own path both places beside it drop out, though their files still exist,
  // and the local folder wins again.
  env.executable.reset();
  EXPECT_EQ(find_player_executable(env), utf8(local / "Veld" / "bin" / "mpv.exe"));
}

}  // namespace
}  // namespace veld
