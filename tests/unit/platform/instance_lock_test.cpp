// The one-instance lock on a real file: a second holder is refused and reads
// the first one's window; the lock goes with its holder; the file is private.
#include "platform/instance_lock.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veld::platform {
namespace {

using testing::TempDir;
using State = InstanceLock::State;

TEST(InstanceLock, OneHolderAtATimeAndTheFirstWindowIsPublished) {
  TempDir dir;
  const auto file = dir.path() / "veld.lock";
  {
    InstanceLock first(file);
    ASSERT_EQ(first.state(), State::Held);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    InstanceLock second(file);
    EXPECT_EQ(second.state(), State::HeldElsewhere);
    EXPECT_EQ(second.published_window(), std::nullopt) << "nothing published yet";
    first.publish_window(0x2a00007);
    EXPECT_EQ(second.published_window(), NativeWindowHandle{0x2a00007});
    second.publish_window(5);  // only the holder writes
    EXPECT_EQ(second.published_window(), NativeWindowHandle{0x2a00007});

    // Another process sees it held too.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(InstanceLock(file).state() == State::HeldElsewhere ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(InstanceLock(file).state(), State::Held) << "released with its holder";
}

TEST(InstanceLock, RunsWithoutTheLockWhenTheFileCannotBeUsed) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "veld.lock");
  EXPECT_EQ(InstanceLock(dir.path() / "veld.lock").state(), State::Unavailable);
  EXPECT_EQ(InstanceLock(dir.path() / "missing" / "veld.lock").state(), State::Unavailable);
  // A symbolic link is not followed.
  std::filesystem::create_symlink(dir.path() / "elsewhere", dir.path() / "link.lock");
  EXPECT_EQ(InstanceLock(dir.path() / "link.lock").state(), State::Unavailable);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere"));
}

}  // namespace
}  // namespace veld::platform
