// Secret protection with key files in a scratch folder: round trips, the
// stored form, and values or keys that must not be accepted.
#include "platform/data_protection.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace veld::platform {
namespace {

using testing::TempDir;

std::string read_all(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// The protected text, absent on a failure.
std::optional<std::string> text_of(ProtectResult result) {
  if (auto* text = std::get_if<std::string>(&result)) return std::move(*text);
  return std::nullopt;
}

TEST(SystemDataProtection, RoundTripsAndStoresAPrintableOpaqueForm) {
  TempDir temp;
  const auto key_file = temp.path() / "not" / "yet" / "veld.key";
  SystemDataProtection protection(key_file);

  const std::string plains[] = {
      "http://user:secret@example.com:8080/get.php?username=u&password=p|tail",
      "",
      "canal ção 📺\r\nsegunda linha",
      std::string("nul\0inside", 10),
  };
  for (const auto& plain : plains) {
    SCOPED_TRACE(plain);
    const auto stored = text_of(protection.protect(plain));
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->starts_with("sbx1:"));
    EXPECT_TRUE(protection.is_protected(*stored));
    EXPECT_EQ(stored->find_first_of("|\r\n"), std::string::npos);
    if (!plain.empty()) {
      EXPECT_EQ(stored->find(plain), std::string::npos);
    }
    EXPECT_EQ(protection.unprotect(*stored), plain);
  }

  EXPECT_EQ(mode_of(key_file), 0600);
  EXPECT_EQ(std::filesystem::file_size(key_file), 32u);

  // A fresh nonce every time: equal secrets do not give equal stored values.
  EXPECT_NE(protection.protect("same"), protection.protect("same"));

  // The key is on disk, not only in memory.
  SystemDataProtection reopened(key_file);
  EXPECT_EQ(reopened.unprotect(*text_of(protection.protect("later"))), "later");
}

TEST(SystemDataProtection, RejectsOtherKeysAndDamagedValuesCleanly) {
  TempDir temp;
  SystemDataProtection mine(temp.path() / "mine.key");
  const auto stored = text_of(mine.protect("http://example.com/secret"));
  ASSERT_TRUE(stored.has_value());

  const auto other_key = temp.path() / "other.key";
  SystemDataProtection other(other_key);
  EXPECT_EQ(other.unprotect(*stored), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(other_key)) << "unprotect must not create a key";
  ASSERT_TRUE(text_of(other.protect("x")));  // with a key of its own: still not the first's value
  EXPECT_EQ(other.unprotect(*stored), std::nullopt);

  std::string flipped = *stored;
  auto& middle = flipped[flipped.size() / 2];
  middle = middle == 'A' ? 'B' : 'A';
  const std::string damaged[] = {
      flipped,
      stored->substr(0, 20),
      *stored + "\n",
      *stored + "AAAA",
      "sbx1:",
      "sbx1:!!!!not base64!!!!",
      "sbx1:AAAA",
      "http://example.com/plain",
      "",
  };
  for (const auto& value : damaged) {
    SCOPED_TRACE(value);
    EXPECT_EQ(mine.unprotect(value), std::nullopt);
  }
  EXPECT_FALSE(mine.is_protected("http://example.com/plain"));
  EXPECT_FALSE(mine.is_protected("SBX1:abc"));
}

TEST(SystemDataProtection, UnsafeOrBrokenKeyFilesAreNotUsed) {
  TempDir temp;
  const auto good = temp.path() / "good.key";
  SystemDataProtection original(good);
  const auto stored = text_of(original.protect("secret"));
  ASSERT_TRUE(stored.has_value());

  // Another user's key cannot be made private by us; only root can make one.
  const bool can_give_away = ::geteuid() == 0;
  constexpr uid_t someone_else = 54321;
  struct Case {
    const char* name;
    std::string content;
    mode_t mode;
    bool someone_elses;
    ProtectionFailure failure;
  };
  const std::string key = read_all(good);
  const Case cases[] = {
      {"another user's, readable by others", key, 0644, true, ProtectionFailure::key_not_private},
      {"another user's, writable by the group", key, 0620, true, ProtectionFailure::key_not_private},
      {"too short", key.substr(0, 16), 0600, false, ProtectionFailure::key_damaged},
      {"too long", key + "x", 0600, false, ProtectionFailure::key_damaged},
      {"too short and readable by others", key.substr(0, 16), 0644, false, ProtectionFailure::key_damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.someone_elses && !can_give_away) continue;
    const auto file = temp.path() / c.name;
    std::ofstream(file, std::ios::binary) << c.content;
    ::chmod(file.c_str(), c.mode);
    if (c.someone_elses) {
      ASSERT_EQ(::chown(file.c_str(), someone_else, someone_else), 0);
    }
    SystemDataProtection protection(file);
    EXPECT_EQ(protection.unprotect(*stored), std::nullopt);
    EXPECT_EQ(protection.protect("new"), ProtectResult(c.failure));
    EXPECT_EQ(read_all(file), c.content) << "an unusable key file is left as it is";
    EXPECT_EQ(mode_of(file), c.mode);
  }

  const auto folder = temp.path() / "a folder";
  std::filesystem::create_directory(folder);
  EXPECT_EQ(SystemDataProtection(folder).protect("x"), ProtectResult(ProtectionFailure::key_damaged));

  const auto link = temp.path() / "link.key";
  std::filesystem::create_symlink(good, link);
  EXPECT_EQ(SystemDataProtection(link).unprotect(*stored), std::nullopt);
  EXPECT_EQ(SystemDataProtection(link).protect("x"), ProtectResult(ProtectionFailure::key_unreadable));

  const auto nowhere = temp.path() / "a file" / "veld.key";
  std::ofstream(temp.path() / "a file") << "in the folder's place";
  EXPECT_EQ(SystemDataProtection(nowhere).protect("x"), ProtectResult(ProtectionFailure::key_not_created));
}

// A key of this user's that others may read or change, as a careless copy
// or a restored backup leaves it, is made private again and used.
TEST(SystemDataProtection, AnOpenModeOnOurOwnKeyIsRepaired) {
  TempDir temp;
  const auto good = temp.path() / "good.key";
  SystemDataProtection original(good);
  const auto stored = text_of(original.protect("http://example.com/secret"));
  ASSERT_TRUE(stored.has_value());
  const std::string key = read_all(good);

  const mode_t open_modes[] = {0644, 0620, 0666, 0604, 0440};
  for (const mode_t mode : open_modes) {
    SCOPED_TRACE(mode);
    const auto file = temp.path() / ("veld-" + std::to_string(mode) + ".key");
    std::ofstream(file, std::ios::binary) << key;
    ::chmod(file.c_str(), mode);
    SystemDataProtection protection(file);
    EXPECT_EQ(protection.unprotect(*stored), "http://example.com/secret");
    EXPECT_EQ(mode_of(file), 0600);
    EXPECT_EQ(read_all(file), key);

    // The same through protect, which must not make a key of its own.
    ::chmod(file.c_str(), mode);
    const auto fresh = text_of(protection.protect("novo"));
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(mode_of(file), 0600);
    EXPECT_EQ(original.unprotect(*fresh), "novo");
  }
}

TEST(SystemDataProtection, InstancesCreatingTheKeyTogetherAgreeOnIt) {
  TempDir temp;
  const auto key_file = temp.path() / "veld.key";
  constexpr int count = 8;
  std::optional<std::string> stored[count];
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < count; ++i) {
      threads.emplace_back([&, i] { stored[i] = text_of(SystemDataProtection(key_file).protect("s")); });
    }
  }
  SystemDataProtection reader(key_file);
  for (const auto& value : stored) {
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(reader.unprotect(*value), "s");
  }
  // Only the key itself is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1);
}

}  // namespace
}  // namespace veld::platform
