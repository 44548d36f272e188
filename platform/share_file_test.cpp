// A second name for a file that is never changed again: a link where the
// file system has them, a copy where it has not, and never a changed `to`.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/file_faults.h"
#include "platform/platform.h"

namespace {

// Each test works in a fresh directory that holds one package. The directory's path ends in "/",
// so the tests append file names to it directly.
class ShareFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat::make_temp_directory(::testing::TempDir(), "zr_share_");
    ASSERT_FALSE(dir_.empty());
    put(dir_ + "PACKAGE.ZIP", "the package");
  }
  void TearDown() override { plat::remove_tree(dir_); }

  static void put(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the next step looks at it.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Follows links. A failed stat leaves the struct zeroed, so two missing files would compare
  // equal: check that the files were made before comparing their fields.
  static struct stat status(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st;
  }

  std::string dir_;
};

TEST_F(ShareFile, OnOneFileSystemTheCopyIsASecondNameThatOutlivesTheFirst) {
  ASSERT_TRUE(plat::share_file(dir_ + "PACKAGE.ZIP", dir_ + "ZR000001.ZL"));
  ASSERT_TRUE(plat::share_file(dir_ + "PACKAGE.ZIP", dir_ + "ZR000002.ZL"));
  EXPECT_EQ(status(dir_ + "PACKAGE.ZIP").st_ino, status(dir_ + "ZR000001.ZL").st_ino) << "no byte written";
  // PACKAGE.ZIP and the two shared names: 1 + 2 = 3 links to one inode.
  EXPECT_EQ(3u, status(dir_ + "PACKAGE.ZIP").st_nlink);
  // The entry goes once its copies are made; the mailer removes each copy
  // it has sent.
  ASSERT_TRUE(plat::remove_file(dir_ + "PACKAGE.ZIP"));
  ASSERT_TRUE(plat::remove_file(dir_ + "ZR000001.ZL"));
  // Two removals take the link count from 3 to 1, and the bytes stay until the last name goes.
  EXPECT_EQ("the package", bytes_of(dir_ + "ZR000002.ZL"));
}

TEST_F(ShareFile, FailsWithoutTouchingWhatIsThere) {
  put(dir_ + "TAKEN.ZL", "another package");
  struct Case {
    const char* what;
    std::string from, to;
  } cases[] = {
      {"a file of that name is there", dir_ + "PACKAGE.ZIP", dir_ + "TAKEN.ZL"},
      {"nothing to copy", dir_ + "MISSING.ZIP", dir_ + "NEW.ZL"},
      {"no such directory", dir_ + "PACKAGE.ZIP", dir_ + "NOT-THERE/NEW.ZL"},
  };
  // link fails with EEXIST in the first case and ENOENT in the other two. Neither is an error for
  // which share_file falls back to copying.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(plat::share_file(c.from, c.to));
  }
  EXPECT_EQ("another package", bytes_of(dir_ + "TAKEN.ZL"));
  EXPECT_EQ(1u, status(dir_ + "PACKAGE.ZIP").st_nlink);
  EXPECT_FALSE(plat::file_exists(dir_ + "NEW.ZL"));
}

TEST_F(ShareFile, OnAnotherFileSystemItIsACopy) {
  // /dev/shm is a memory file system of its own wherever the tests run on Linux.
  std::string other = plat::make_temp_directory("/dev/shm/", "zr_share_");
  ASSERT_FALSE(other.empty()) << "no /dev/shm to copy to";
  // On one device the link would succeed and the count checked below would be 2, not 1. TearDown
  // removes only dir_, so `other` must go before the skip.
  if (status(other).st_dev == status(dir_).st_dev) {
    plat::remove_tree(other);
    GTEST_SKIP() << "the test directory is on /dev/shm's file system itself: no second file system";
  }
  EXPECT_TRUE(plat::share_file(dir_ + "PACKAGE.ZIP", other + "ZR000001.ZL"));
  EXPECT_EQ("the package", bytes_of(other + "ZR000001.ZL"));
  EXPECT_EQ(1u, status(dir_ + "PACKAGE.ZIP").st_nlink);
  plat::remove_tree(other);
}

TEST_F(ShareFile, IsACopyStepThatAFaultFails) {
  {
    // The block ends the life of `counting` before `faults` is made.
    plat::FileFaults counting;
    ASSERT_TRUE(plat::share_file(dir_ + "PACKAGE.ZIP", dir_ + "ZR000001.ZL"));
    EXPECT_EQ(1, counting.count(plat::STEP_COPY, "ZR000001.ZL"));
    EXPECT_EQ(0, counting.count(plat::STEPS_THAT_WRITE & ~plat::STEP_COPY));
  }
  plat::FileFaults faults;
  faults.fail({.steps = plat::STEP_COPY, .nth = 1, .error = ENOSPC});
  EXPECT_FALSE(plat::share_file(dir_ + "PACKAGE.ZIP", dir_ + "ZR000002.ZL"));
  // Read before file_exists, whose lstat of a missing name would set errno to ENOENT.
  EXPECT_EQ(ENOSPC, errno);
  EXPECT_FALSE(plat::file_exists(dir_ + "ZR000002.ZL"));
}

}  // namespace
