// Forcing a batch of files to the disk at once: what the system reports,
// and how the test seam sees it (one sync step for the whole batch).
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_faults.h"
#include "platform/platform.h"

namespace {

class FlushFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat::make_temp_directory(::testing::TempDir(), "zr_flush_");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { plat::remove_tree(dir_); }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The file is
  // opened as a new one, so each name should be free when this is called.
  std::string put(const std::string& name) {
    std::string path = dir_ + name;
    int fd = plat::open_file(path, plat::OPEN_WRITE | plat::OPEN_NEW, plat::Share::DenyReadWrite, nullptr);
    EXPECT_GE(fd, 0) << name;
    EXPECT_EQ(3, plat::write_fd(fd, "abc", 3));
    plat::close_file(fd);
    return path;
  }
  std::vector<std::string> put_many(int n) {
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i) paths.push_back(put("F" + std::to_string(i)));
    return paths;
  }

  std::string dir_;
};

// One missing file makes the result false for the whole batch, even with three good files beside
// it, while an empty batch counts as flushed.
TEST_F(FlushFiles, ForcesWhatIsThereAndSaysWhenAFileIsMissing) {
  struct Case {
    const char* what;
    int files;
    bool with_missing;
    bool flushed;
  } cases[] = {
      {"no file", 0, false, true},
      {"one file", 1, false, true},
      {"three files", 3, false, true},
      {"one file that is not there", 0, true, false},
      {"three and one that is not there", 3, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the files of the case before, since put_many() starts again at F0 each time.
    for (const std::string& name : plat::list_directory(dir_, "*")) plat::remove_file(dir_ + name);
    std::vector<std::string> paths = put_many(c.files);
    if (c.with_missing) paths.push_back(dir_ + "NOT-THERE");
    EXPECT_EQ(c.flushed, plat::flush_files(paths));
  }
}

// The step's path is all 31 paths joined into one text, so a fault on "LAST.MSG" finds the batch
// although that file comes last.
TEST_F(FlushFiles, ABatchIsOneSyncStepThatAFaultOnAnyOfItsPathsFinds) {
  std::vector<std::string> paths = put_many(30);
  paths.push_back(put("LAST.MSG"));
  {
    plat::FileFaults counting;
    ASSERT_TRUE(plat::flush_files(paths));
    EXPECT_EQ(1, counting.count(plat::STEP_SYNC));
    EXPECT_EQ(1, counting.count(plat::STEP_SYNC, "LAST.MSG"));
    // No other writing step may appear, so the flush must not open its files for writing through
    // the table.
    EXPECT_EQ(0, counting.count(plat::STEPS_THAT_WRITE & ~plat::STEP_SYNC));
  }
  plat::FileFaults faults;
  faults.fail({.steps = plat::STEP_SYNC, .nth = 1, .error = EIO, .path_part = "LAST.MSG"});
  EXPECT_FALSE(plat::flush_files(paths));
  EXPECT_EQ(1, faults.failures());
  // The joined text is now just the path of F0, which does not hold "LAST.MSG", so the fault
  // passes over this call.
  EXPECT_TRUE(plat::flush_files({paths[0]})) << "a batch without that file";
}

}  // namespace
