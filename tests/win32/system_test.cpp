// The environment, per-user folders, error texts, durable writes, file
// reads and DPAPI on the real system.
#include "platform/data_protection.h"
#include "platform/environment.h"
#include "platform/file_sync.h"
#include "platform/input_file.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "platform/utf8_path.h"

#include "fake_environment.h"
#include "temp_dir.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

namespace veld::platform {
namespace {

using testing::FakeEnvironment;
using testing::TempDir;
using namespace std::string_literals;

using Vars = std::map<std::string, std::string, std::less<>>;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

TEST(Win32Environment, ReadsUtf8AndTreatsUnsetAndUnpairedSurrogatesAsAbsent) {
  const SystemEnvironment env;
  struct Case {
    const wchar_t* value;  // nullptr: unset
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {L"canal ção ☃ 🎬", "canal ção ☃ 🎬"},
      {L"C:\\Users\\joão\\AppData\\Roaming", "C:\\Users\\joão\\AppData\\Roaming"},
      {L"", ""},
      {L"lone \xD800 surrogate", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.value_or("<absent>"));
    SetEnvironmentVariableW(L"VELD_TEST_VALUE", c.value);
    EXPECT_EQ(env.get("VELD_TEST_VALUE"), c.expected);
  }
  // Longer than any first guess at the buffer size.
  const std::wstring long_value(5000, L'ç');
  SetEnvironmentVariableW(L"VELD_TEST_VALUE", long_value.c_str());
  const auto long_read = env.get("VELD_TEST_VALUE");
  ASSERT_TRUE(long_read.has_value());
  EXPECT_EQ(long_read->size(), 10000u);
  SetEnvironmentVariableW(L"VELD_TEST_VALUE", nullptr);

  // A UTF-8 name reaches the system as the same name.
  SetEnvironmentVariableW(L"VELD_ÇÃO", L"1");
  EXPECT_EQ(env.get("VELD_ÇÃO"), "1");
  SetEnvironmentVariableW(L"VELD_ÇÃO", nullptr);

  const auto exe = env.executable_path();
  ASSERT_TRUE(exe.has_value());
  EXPECT_TRUE(exe->is_absolute()) << utf8_of(*exe);
  EXPECT_EQ(exe->filename(), "win32_platform_test.exe");
}

TEST(Win32Paths, FoldersComeFromAbsoluteVariablesOnly) {
  struct Case {
    const char* name;
    Vars vars;
    std::optional<std::filesystem::path> roaming, local, home;
  };
  const std::filesystem::path roaming = L"C:\\Users\\u\\AppData\\Roaming";
  const std::filesystem::path local = L"C:\\Users\\u\\AppData\\Local";
  const Case cases[] = {
      {"all set",
       {{"APPDATA", utf8_of(roaming)}, {"LOCALAPPDATA", utf8_of(local)}, {"USERPROFILE", "C:\\Users\\u"}},
       roaming, local, L"C:\\Users\\u"},
      // UTF-8 text read as UTF-8, not in the ANSI code page.
      {"non-ASCII", {{"APPDATA", "C:\\Users\\joão\\AppData\\Roaming"}},
       L"C:\\Users\\jo\u00e3o\\AppData\\Roaming", std::nullopt, std::nullopt},
      {"network share", {{"USERPROFILE", "\\\\server\\users\\u"}}, std::nullopt, std::nullopt,
       L"\\\\server\\users\\u"},
      {"relative", {{"APPDATA", "AppData"}, {"LOCALAPPDATA", "Local"}, {"USERPROFILE", "u"}},
       std::nullopt, std::nullopt, std::nullopt},
      {"no drive", {{"APPDATA", "\\Users\\u"}}, std::nullopt, std::nullopt, std::nullopt},
      {"drive-relative", {{"APPDATA", "C:Users"}}, std::nullopt, std::nullopt, std::nullopt},
      {"empty", {{"APPDATA", ""}, {"LOCALAPPDATA", ""}, {"USERPROFILE", ""}}, std::nullopt,
       std::nullopt, std::nullopt},
      {"unset", {}, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FakeEnvironment env(c.vars);
    EXPECT_EQ(roaming_data_root(env), c.roaming);
    EXPECT_EQ(local_data_root(env), c.local);
    EXPECT_EQ(home_folder(env), c.home);
    EXPECT_EQ(app_data_folder(env), c.roaming ? std::optional(*c.roaming / "veldhome") : std::nullopt);
    EXPECT_EQ(player_ipc_path(env).native(), L"\\\\.\\pipe\\veld_mpv_pipe");
  }
}

TEST(Win32PathText, LastComponentFollowsEitherSlash) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"C:\\Users\\u\\Listas\\\xFF.m3u", "\xFF.m3u"},
      {"C:/Users/u\\Listas/\xFF.m3u", "\xFF.m3u"},
      {"\\\\srv\\share\\a/b\\\xFF", "\xFF"},
      {"\xFF.m3u", "\xFF.m3u"},
      {"C:\\Listas\\", ""},
  };
  for (const auto& [path, last] : cases) EXPECT_EQ(last_path_component(path), last) << path;
}

TEST(Win32OsErrorText, CommonCasesInPortugueseOthersInTheSystemsWordsOnOneLine) {
  EXPECT_EQ(os_error_text(ERROR_FILE_NOT_FOUND), "arquivo ou pasta não encontrado");
  EXPECT_EQ(os_error_text(ERROR_PATH_NOT_FOUND), "arquivo ou pasta não encontrado");
  EXPECT_EQ(os_error_text(ERROR_ACCESS_DENIED), "permissão negada");
  EXPECT_EQ(os_error_text(ERROR_DISK_FULL), "disco cheio");
  const std::string text = os_error_text(ERROR_BAD_EXE_FORMAT);
  SCOPED_TRACE(text);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find("os error"), std::string::npos);
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
  EXPECT_NE(text.back(), ' ');
  EXPECT_NE(text.back(), '.');
  EXPECT_EQ(os_error_text(0x7FFFFF00), "erro do sistema 2147483392");
}

TEST(Win32FileSync, WritesBytesExactlyAndRenameReplacesTheOldFile) {
  TempDir temp;
  const auto target = temp.path() / path_from_utf8("playlists ção.txt");
  const auto staging = temp.path() / path_from_utf8("playlists ção.txt.tmp");

  const std::string first = "Lista|C:\\x.m3u|\n\nline\r\nnul\0end"s;
  ASSERT_TRUE(write_file_synced(target, first));
  EXPECT_EQ(read_file(target), first) << "no line-end translation";
  ASSERT_TRUE(write_file_synced(target, "short"));
  EXPECT_EQ(read_file(target), "short") << "truncated, not overwritten in place";
  ASSERT_TRUE(write_file_synced(staging, ""));
  EXPECT_EQ(std::filesystem::file_size(staging), 0u);

  // The registry's save: a synced copy renamed over the existing file.
  ASSERT_TRUE(write_file_synced(staging, "new"));
  std::error_code error;
  std::filesystem::rename(staging, target, error);
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(read_file(target), "new");
  EXPECT_FALSE(std::filesystem::exists(staging));
  sync_folder(temp.path());

  EXPECT_FALSE(write_file_synced(temp.path() / "missing" / "file", "x"));
  EXPECT_FALSE(write_file_synced(temp.path(), "x")) << "a folder in the way";
}

TEST(Win32FileSync, ANewFileIsCreatedOnlyWhereNothingIs) {
  TempDir temp;
  const auto target = temp.path() / path_from_utf8("playlists ção.txt.1f-1.tmp");
  ASSERT_TRUE(create_file_synced(target, "primeiro"));
  EXPECT_EQ(read_file(target), "primeiro");
  EXPECT_FALSE(create_file_synced(target, "segundo"));
  EXPECT_EQ(read_file(target), "primeiro") << "another writer's file is left alone";
  EXPECT_FALSE(create_file_synced(temp.path(), "x")) << "a folder in the way";
  EXPECT_FALSE(create_file_synced(temp.path() / "missing" / "file", "x"));
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "missing"));
}

// The protected text, absent on a failure.
std::optional<std::string> text_of(ProtectResult result) {
  if (auto* text = std::get_if<std::string>(&result)) return std::move(*text);
  return std::nullopt;
}

// Only files on a disk are read: a device or a pipe may never end, and a
// folder does not open for reading.
TEST(Win32InputFile, OpensFilesOnADiskOnly) {
  TempDir temp;
  const auto file = temp.path() / path_from_utf8("lista ção.m3u");
  std::ofstream(file, std::ios::binary) << "#EXTM3U\n";
  auto opened = InputFile::open(file);
  ASSERT_TRUE(std::holds_alternative<InputFile>(opened));
  char buffer[16];
  const auto read = std::get<InputFile>(opened).read(buffer, sizeof buffer);
  ASSERT_TRUE(std::holds_alternative<std::size_t>(read));
  EXPECT_EQ(std::get<std::size_t>(read), 8u);
  // At an offset, as the stretches of a large list are read: up to the end,
  // then nothing.
  InputFile& input = std::get<InputFile>(opened);
  EXPECT_EQ(std::get<std::uint64_t>(input.size()), 8u);
  const auto at = input.read_at(buffer, sizeof buffer, 3);
  ASSERT_TRUE(std::holds_alternative<std::size_t>(at));
  EXPECT_EQ(std::string(buffer, std::get<std::size_t>(at)), "TM3U\n");
  const auto beyond = input.read_at(buffer, sizeof buffer, 100);
  ASSERT_TRUE(std::holds_alternative<std::size_t>(beyond));
  EXPECT_EQ(std::get<std::size_t>(beyond), 0u);

  const std::wstring pipe_name = L"\\\\.\\pipe\\veld-input-file-" + std::to_wstring(GetCurrentProcessId());
  const HANDLE pipe = CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                       4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  for (const std::filesystem::path& path : {std::filesystem::path(L"NUL"), std::filesystem::path(pipe_name)}) {
    const auto refused = InputFile::open(path);
    ASSERT_TRUE(std::holds_alternative<int>(refused)) << path;
    EXPECT_EQ(os_error_text(std::get<int>(refused)), "não é um arquivo comum") << path;
  }
  CloseHandle(pipe);
  const auto folder = InputFile::open(temp.path());
  ASSERT_TRUE(std::holds_alternative<int>(folder));
  EXPECT_EQ(std::get<int>(folder), static_cast<int>(ERROR_ACCESS_DENIED));
}

TEST(Win32DataProtection, RoundTripsInAPrintableOpaqueForm) {
  SystemDataProtection protection("unused.key");
  const std::string plains[] = {
      "http://user:secret@example.com:8080/get.php?username=u&password=p|tail",
      "http://example.com/canal ção ☃ 🎬",
      "http://example.com/" + std::string(2048, 'a'),
      "",
      "line\r\nbreak",
      std::string("nul\0inside", 10),
  };
  for (const auto& plain : plains) {
    SCOPED_TRACE(plain.substr(0, 60));
    const auto stored = text_of(protection.protect(plain));
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->starts_with("dpapi1:"));
    EXPECT_TRUE(protection.is_protected(*stored));
    EXPECT_EQ(stored->find_first_of("|\r\n"), std::string::npos);
    if (!plain.empty()) {
      EXPECT_EQ(stored->find(plain), std::string::npos);
    }
    EXPECT_EQ(protection.unprotect(*stored), plain);
  }
  EXPECT_FALSE(std::filesystem::exists("unused.key"));
}

TEST(Win32DataProtection, DamagedAndPlainValuesAreNotOpened) {
  SystemDataProtection protection("unused.key");
  const auto stored = text_of(protection.protect("http://example.com/secret"));
  ASSERT_TRUE(stored.has_value());

  // A changed byte in the blob's header and one in its encrypted data.
  // (Wine's DPAPI leaves some fields between them unchecked; Windows signs them.)
  auto flipped_at = [&](std::size_t at) {
    std::string value = *stored;
    value[at] = value[at] == 'A' ? 'B' : 'A';
    return value;
  };
  const std::string damaged[] = {
      flipped_at(std::string("dpapi1:").size()),
      flipped_at(stored->size() - 40),
      stored->substr(0, stored->size() - 8),
      *stored + "\n",
      *stored + "AAAA",
      "dpapi1:",
      "dpapi1:!!!!not base64!!!!",
      "dpapi1:AAAA",
      "dpapi1:QUJD=ERG",
      "http://example.com/plain",
      "",
  };
  for (const auto& value : damaged) {
    SCOPED_TRACE(value);
    EXPECT_EQ(protection.unprotect(value), std::nullopt);
  }
  EXPECT_FALSE(protection.is_protected("http://example.com/plain"));
  EXPECT_FALSE(protection.is_protected("DPAPI1:abc"));
  EXPECT_FALSE(protection.is_protected("sbx1:abc"));
}

}  // namespace
}  // namespace veld::platform
