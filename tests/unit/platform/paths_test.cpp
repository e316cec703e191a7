// Per-user folders from a fake environment, the real environment reader, the
// error text form and the last component of a path text.
#include "platform/environment.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "platform/utf8_path.h"

#include "fake_environment.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veld::platform {
namespace {

using testing::FakeEnvironment;
using testing::TempDir;

using Vars = std::map<std::string, std::string, std::less<>>;

mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(Paths, DataRootsAndHomeFollowXdgThenHome) {
  struct Case {
    const char* name;
    Vars vars;
    std::optional<std::filesystem::path> data_root;
    std::optional<std::filesystem::path> home;
  };
  const Case cases[] = {
      {"XDG_DATA_HOME wins", {{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}}, "/x/data",
       "/home/u"},
      {"empty XDG_DATA_HOME", {{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}},
       "/home/u/.local/share", "/home/u"},
      {"relative XDG_DATA_HOME is ignored", {{"XDG_DATA_HOME", "data"}, {"HOME", "/home/u"}},
       "/home/u/.local/share", "/home/u"},
      {"HOME only", {{"HOME", "/home/u"}}, "/home/u/.local/share", "/home/u"},
      {"XDG_DATA_HOME only", {{"XDG_DATA_HOME", "/x/data"}}, "/x/data", std::nullopt},
      {"empty HOME", {{"HOME", ""}}, std::nullopt, std::nullopt},
      {"nothing", {}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FakeEnvironment env(c.vars);
    EXPECT_EQ(roaming_data_root(env), c.data_root);
    EXPECT_EQ(local_data_root(env), c.data_root);
    EXPECT_EQ(home_folder(env), c.home);
  }
}

TEST(Paths, PlayerSocketGoesToTheRuntimeFolderOrAPrivateOneOfOurOwn) {
  TempDir temp;
  const auto runtime = temp.path() / "runtime";
  const auto tmp = temp.path() / "tmp";
  const auto home = temp.path() / "home";
  std::filesystem::create_directories(runtime);
  std::filesystem::create_directories(tmp);
  std::filesystem::create_directories(home);
  const auto ours = tmp / ("veld-" + std::to_string(::geteuid()));
  const auto fallback = home / ".local/share/veldhome/run";

  // Each case prepares the temporary folder, then looks where the socket goes.
  struct Case {
    const char* name;
    Vars vars;
    void (*prepare)(const std::filesystem::path& ours);
    std::filesystem::path expected_folder;
  };
  const auto nothing = [](const std::filesystem::path&) {};
  const Case cases[] = {
      {"runtime folder", {{"XDG_RUNTIME_DIR", runtime}, {"TMPDIR", tmp}}, nothing, runtime},
      {"runtime folder missing",
       {{"XDG_RUNTIME_DIR", runtime / "gone"}, {"TMPDIR", tmp}}, nothing, ours},
      {"no runtime folder", {{"TMPDIR", tmp}}, nothing, ours},
      {"private folder already there", {{"TMPDIR", tmp}},
       [](const std::filesystem::path& p) { ::mkdir(p.c_str(), 0700); }, ours},
      {"folder open to others", {{"TMPDIR", tmp}, {"HOME", home}},
       [](const std::filesystem::path& p) {
         ::mkdir(p.c_str(), 0700);
         ::chmod(p.c_str(), 0755);
       },
       fallback},
      {"a symlink to a private folder", {{"TMPDIR", tmp}, {"HOME", home}},
       [](const std::filesystem::path& p) {
         const auto target = p.parent_path() / "elsewhere";
         ::mkdir(target.c_str(), 0700);
         std::filesystem::create_directory_symlink(target, p);
       },
       fallback},
      {"a file in the way", {{"TMPDIR", tmp}, {"HOME", home}},
       [](const std::filesystem::path& p) { ::close(::creat(p.c_str(), 0700)); }, fallback},
      {"refused and no data folder", {{"TMPDIR", tmp}},
       [](const std::filesystem::path& p) { ::close(::creat(p.c_str(), 0700)); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(ours);
    std::filesystem::remove_all(tmp / "elsewhere");
    std::filesystem::remove_all(home / ".local");
    c.prepare(ours);

    const auto path = player_ipc_path(FakeEnvironment(c.vars));
    EXPECT_EQ(path, c.expected_folder / "veld_mpv_pipe");
    if (c.expected_folder == ours || c.expected_folder == fallback) {
      EXPECT_EQ(mode_of(c.expected_folder), 0700);
    }
  }

  if (::geteuid() == 0) {
    // A folder by our name that belongs to someone else is never used.
    std::filesystem::remove_all(ours);
    ::mkdir(ours.c_str(), 0700);
    ASSERT_EQ(::chown(ours.c_str(), 65534, 65534), 0);
    EXPECT_EQ(player_ipc_path(FakeEnvironment({{"TMPDIR", tmp}, {"HOME", home}})),
              fallback / "veld_mpv_pipe");
  }
}

TEST(SystemEnvironment, ReadsValidUtf8AndTreatsInvalidAsUnset) {
  const SystemEnvironment env;
  ::setenv("VELD_TEST_VALUE", "canal ção 📺", 1);
  EXPECT_EQ(env.get("VELD_TEST_VALUE"), "canal ção 📺");
  ::setenv("VELD_TEST_VALUE", "", 1);
  EXPECT_EQ(env.get("VELD_TEST_VALUE"), "");

  const char* invalid[] = {
      "\xff",              // never valid
      "abc\xc3",           // cut short
      "\xc0\xaf",          // overlong "/"
      "\xed\xa0\x80",      // surrogate
      "\xf4\x90\x80\x80",  // above U+10FFFF
      "\xe2\x82",          // cut short mid-sequence
  };
  for (const char* value : invalid) {
    ::setenv("VELD_TEST_VALUE", value, 1);
    EXPECT_EQ(env.get("VELD_TEST_VALUE"), std::nullopt) << ::testing::PrintToString(value);
  }
  ::unsetenv("VELD_TEST_VALUE");
  EXPECT_EQ(env.get("VELD_TEST_VALUE"), std::nullopt);

  const auto exe = env.executable_path();
  ASSERT_TRUE(exe.has_value());
  EXPECT_TRUE(exe->is_absolute());
  EXPECT_EQ(exe->filename(), "platform_paths_test");
}

TEST(OsErrorText, CommonCasesInPortugueseOthersInTheSystemsWordsWithoutTheCode) {
  const std::pair<int, std::string_view> cases[] = {
      {ENOENT, "arquivo ou pasta não encontrado"}, {EACCES, "permissão negada"},
      {EPERM, "permissão negada"},                 {EISDIR, "é uma pasta"},
      {ELOOP, "links demais"},                     {ENOSPC, "disco cheio"},
      {EROFS, "sistema de arquivos somente leitura"}, {EIO, "erro de entrada e saída"},
      {EBADMSG, "dados danificados"},
      {EINVAL, "Invalid argument"},                {123456, "erro do sistema 123456"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(os_error_text(code), text) << code;
}

TEST(PathText, LastComponentFollowsTheLastSlashOnly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/home/u/Listas/a\\b\xFF.m3u", "a\\b\xFF.m3u"},  // a backslash is part of the name
      {"rel/\xFF.m3u", "\xFF.m3u"},
      {"\xFF.m3u", "\xFF.m3u"},
      {"/tmp/\xFF/", ""},
  };
  for (const auto& [path, last] : cases) EXPECT_EQ(last_path_component(path), last) << path;
}

}  // namespace
}  // namespace veld::platform
