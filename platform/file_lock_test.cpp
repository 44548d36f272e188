#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/file_faults.h"
#include "platform/platform.h"

namespace {

class FileLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat::make_temp_directory(::testing::TempDir(), "lock");
    ASSERT_FALSE(dir_.empty());
    if (dir_.back() != '/') dir_ += '/';
  }
  void TearDown() override { plat::remove_tree(dir_); }
  std::string dir_;
};

// One file holds a lock for each byte: a byte has one holder at a time, the
// bytes beside it stay free, and a released byte can be had again.
TEST_F(FileLockTest, AByteOfALockFileHasOneHolder) {
  const std::string path = dir_ + "A.LCK";
  plat::FileLock first, second, beside;
  bool busy = true;
  ASSERT_TRUE(first.try_acquire_byte(path, 7, &busy));
  EXPECT_FALSE(busy);
  EXPECT_TRUE(first.held());
  EXPECT_FALSE(second.try_acquire_byte(path, 7, &busy));
  EXPECT_TRUE(busy);
  EXPECT_FALSE(second.held());
  EXPECT_TRUE(beside.try_acquire_byte(path, 8, &busy));
  EXPECT_TRUE(beside.try_acquire_byte(path, 32767, &busy));  // the highest account
  first.release();
  EXPECT_TRUE(second.try_acquire_byte(path, 7, &busy));
}

TEST_F(FileLockTest, ALockFileThatCannotBeMadeIsNotBusy) {
  plat::FileLock lock;
  bool busy = true;
  EXPECT_FALSE(lock.try_acquire_byte(dir_ + "missing/A.LCK", 1, &busy));
  EXPECT_FALSE(busy);
  EXPECT_FALSE(lock.try_acquire_byte(dir_ + "A.LCK", -1, &busy));
  EXPECT_FALSE(busy);
}

// Why a lock was not had: 0 while another holder keeps it, the system's
// errno when the lock file itself may not be opened (a directory the user
// may not write, one that is not there), so that a job can tell the two.
TEST_F(FileLockTest, ALockNotHadSaysWhetherAnotherHolderKeepsIt) {
  const std::string path = dir_ + "D.LCK";
  plat::FileLock holder, waiter;
  ASSERT_TRUE(holder.acquire(path));
  EXPECT_FALSE(waiter.acquire(path, 50));
  EXPECT_EQ(0, waiter.error()) << "held by another";
  holder.release();
  EXPECT_TRUE(waiter.acquire(path, 50));
  EXPECT_EQ(0, waiter.error());
  waiter.release();

  EXPECT_FALSE(waiter.acquire(dir_ + "missing/D.LCK", 50));
  EXPECT_EQ(ENOENT, waiter.error());
  bool busy = false;
  for (int error : {EACCES, EROFS}) {
    plat::FileFaults faults;
    faults.fail({.steps = plat::STEP_OPEN_WRITE, .nth = 1, .error = error, .lasting = true, .path_part = dir_});
    EXPECT_FALSE(waiter.acquire(path, 50));
    EXPECT_EQ(error, waiter.error());
    EXPECT_FALSE(waiter.try_acquire_byte(path, 3, &busy));
    EXPECT_FALSE(busy);
    EXPECT_EQ(error, waiter.error());
    EXPECT_EQ(2, faults.count(plat::STEP_OPEN_WRITE, "D.LCK")) << "the lock file is opened through the file table";
  }
}

}  // namespace
