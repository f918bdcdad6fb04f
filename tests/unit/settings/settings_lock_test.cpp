/*
 * Checks that the lock file beside the settings file admits one holder at a time, between
 * processes and within one, and that a waiting lock succeeds once the holder lets go. A lock lasts
 * as long as its object, so blocks and thread bodies decide when it is released. Ok() and Held()
 * answer different questions: a folder that takes no new file gives a lock that is not held and
 * still reports no error.
 */
#include "common/settings_lock.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "tests/support/child_process.h"

namespace orvena {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SettingsLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "orvena-lock-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    file_ = (folder_ / "settings.dat").string();
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(folder_, fs::perms::owner_all, ec);
    fs::remove_all(folder_, ec);
  }
  // 0 when another process can take the lock within `wait`, 1 when it cannot.
  int OtherProcessLocks(std::chrono::milliseconds wait) const {
    // The lock is a temporary of the child, so this probe does not keep it taken for later steps.
    return test::RunInChild([&] { return TSettingsLock(file_, wait).Held() ? 0 : 1; });
  }

  fs::path folder_;
  std::string file_;
};

TEST_F(SettingsLockTest, OneHolderAtATimeThroughAFileBesideTheData) {
  {
    const TSettingsLock lock(file_);
    ASSERT_TRUE(lock.Ok()) << lock.Error();
    ASSERT_TRUE(lock.Held());
    EXPECT_TRUE(fs::is_regular_file(folder_ / "settings.lock"));
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_EQ(OtherProcessLocks(100ms), 1);
    // A second lock of the same process waits like any other.
    const TSettingsLock again(file_, 50ms);
    // Classic POSIX record locks belong to a process and would let this second lock through, so
    // the refusal has to hold between two objects as well.
    EXPECT_FALSE(again.Held());
    EXPECT_EQ(again.Error(),
              (folder_ / "settings.lock").string() + " is held by another running program");
  }
  EXPECT_EQ(OtherProcessLocks(100ms), 0);

  // A waiting lock gets it when the holder lets go.
  std::atomic<bool> taken = false;
  std::thread holder([&] {
    const TSettingsLock lock(file_);
    // The flag is raised once the lock is held, so the main thread cannot get there first and has
    // to wait.
    taken = true;
    std::this_thread::sleep_for(300ms);
  });
  while (!taken) std::this_thread::yield();
  const TSettingsLock waiting(file_, 10s);
  EXPECT_TRUE(waiting.Held());
  holder.join();
}

TEST_F(SettingsLockTest, ALinkNamedLikeTheLockFileIsNotFollowed) {
  const fs::path elsewhere = folder_ / "elsewhere";
  // The link's target does not exist. Following the link while creating the lock file would make
  // it, which the last check would show.
  fs::create_symlink(elsewhere, folder_ / "settings.lock");
  const TSettingsLock lock(file_);
  EXPECT_FALSE(lock.Held());
  EXPECT_FALSE(lock.Ok());
  EXPECT_FALSE(fs::exists(elsewhere));
}

TEST_F(SettingsLockTest, AFolderThatTakesNoNewFileCannotBeLockedAndThatIsNoError) {
  test::GiveToChildUser(folder_);
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  const int status = test::RunInChild(
      [&] {
        // A superuser can write here despite the mode, and then the test is skipped.
        if (::access(folder_.c_str(), W_OK) == 0) return test::kChildCannot;
        const TSettingsLock lock(file_);
        return lock.Ok() && !lock.Held() ? 0 : 1;
      },
      true);
  if (status == test::kChildCannot) GTEST_SKIP() << "cannot make a folder that refuses new files";
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace orvena
