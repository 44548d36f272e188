#include <gtest/gtest.h>

#include <string>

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

}  // namespace
