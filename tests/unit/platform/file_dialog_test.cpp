// The file dialog with stand-in "zenity" scripts first on PATH: the
// arguments it is given and how its output and exit status are read.
#include "platform/file_dialog.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <sys/stat.h>

namespace veld::platform {
namespace {

using testing::TempDir;

TEST(SystemFileDialog, ReturnsThePrintedPathOnlyWhenTheDialogSucceeds) {
  TempDir bin;
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  ::setenv("PATH", (bin.path().string() + ":" + saved_path).c_str(), 1);

  // The stand-in exits 9 unless it got exactly the expected arguments.
  const std::string check_args =
      "[ $# -eq 3 ] && [ \"$1\" = --file-selection ] && "
      "[ \"$2\" = '--title=Selecionar playlist M3U' ] && "
      "[ \"$3\" = '--file-filter=Playlists M3U | *.m3u *.m3u8' ] || exit 9\n";
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::filesystem::path> expected;
  };
  const Case cases[] = {
      {"chosen", "printf '%s\\n' '/home/u/minha lista ção.m3u'", "/home/u/minha lista ção.m3u"},
      {"spaces kept, one newline dropped", "printf '/a/b.m3u8 \\n'", "/a/b.m3u8 "},
      {"cancelled", "exit 1", std::nullopt},
      {"printed but failed", "echo /a/b.m3u; exit 5", std::nullopt},
      {"nothing printed", "exit 0", std::nullopt},
  };
  SystemFileDialog dialog;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto script = bin.path() / "zenity";
    std::ofstream(script) << "#!/bin/sh\n" << check_args << c.body << "\n";
    ::chmod(script.c_str(), 0755);
    EXPECT_EQ(dialog.playlist_file_chooser()(), c.expected);
  }

  // No dialog program at all.
  ::setenv("PATH", bin.path().c_str(), 1);
  std::filesystem::remove(bin.path() / "zenity");
  EXPECT_EQ(dialog.playlist_file_chooser()(), std::nullopt);
  ::setenv("PATH", saved_path.c_str(), 1);
}

}  // namespace
}  // namespace veld::platform
