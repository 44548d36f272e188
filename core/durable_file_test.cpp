// A batch of files forced to the disk at once: one sync step for all, and
// none of them left when they cannot be made or forced.
#include "core/durable_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/whole_file.h"
#include "platform/file_faults.h"
#include "platform/platform.h"

namespace {

// Each test gets its own temporary directory holding one PACKAGE.ZIP, the source of the copies.
class DurableBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat::make_temp_directory(::testing::TempDir(), "zr_batch_");
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(WholeWrite::Written, write_whole_file(dir_ + "PACKAGE.ZIP", "the package"));
  }
  void TearDown() override { plat::remove_tree(dir_); }

  std::string read(const std::string& name) const {
    std::string bytes;
    // A missing file reads as a marker text, so a comparison fails with a readable message.
    if (read_whole_file(dir_ + name, 1 << 20, &bytes) != WholeFile::Read) return "(missing)";
    return bytes;
  }
  // Ten copies of the package and ten new files, as a batch.
  bool make_twenty(DurableBatch* batch) {
    bool ok = true;
    for (int i = 0; i < 10; ++i) {
      // The call stands before `&& ok`, so a failure does not short-circuit the rest: all twenty
      // files are tried, and one injected failure leaves 19 in the batch.
      ok = batch->copy(dir_ + "PACKAGE.ZIP", dir_ + "COPY" + std::to_string(i), false) && ok;
      ok = batch->write_new(dir_ + "NEW" + std::to_string(i), "new " + std::to_string(i)) && ok;
    }
    return ok;
  }

  std::string dir_;
};

TEST_F(DurableBatchTest, TwentyFilesCostOneSync) {
  // Declared before the batch, with no fault set, just to count the steps that pass through the
  // platform layer.
  plat::FileFaults counting;
  DurableBatch batch;
  ASSERT_TRUE(make_twenty(&batch));
  EXPECT_EQ(0, counting.count(plat::STEP_SYNC)) << "nothing is forced file by file";
  ASSERT_TRUE(batch.flush());
  EXPECT_EQ(1, counting.count(plat::STEP_SYNC));
  // A successful flush keeps the list; only a failed one empties it.
  EXPECT_EQ(20u, batch.paths().size());
  EXPECT_EQ("the package", read("COPY9"));
  EXPECT_EQ("new 9", read("NEW9"));
}

TEST_F(DurableBatchTest, WhatCannotBeMadeOrForcedIsNotLeft) {
  // One failed write or copy drops just that file, 20 - 1 = 19, and the flush still succeeds. On a
  // full disk nothing enters the batch, so flushing it empty returns true. When the sync itself
  // fails, all 20 were recorded and all are removed.
  struct Case {
    const char* what;
    plat::FileFault fault;
    size_t in_batch;  // files the batch holds before its flush
    bool flushed;
  } cases[] = {
      {"the fifth write fails", {.steps = plat::STEP_WRITE, .nth = 5, .error = ENOSPC}, 19, true},
      {"a write cut short", {.steps = plat::STEP_WRITE, .nth = 1, .error = ENOSPC, .partial_bytes = 2}, 19, true},
      {"the third copy fails", {.steps = plat::STEP_COPY, .nth = 3, .error = ENOSPC}, 19, true},
      {"the disk is full", plat::full_disk(), 0, true},
      {"the flush fails", {.steps = plat::STEP_SYNC, .nth = 1, .error = EIO}, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : plat::list_directory(dir_, "*")) {
      // Leftovers of the previous case would make write_new and the non-overwriting copy fail on
      // taken names and spoil the counts.
      if (name != "PACKAGE.ZIP") plat::remove_file(dir_ + name);
    }
    DurableBatch batch;
    {
      // The inner block ends the life of the fault object before the directory is examined.
      plat::FileFaults faults;
      faults.fail(c.fault);
      make_twenty(&batch);
      EXPECT_EQ(c.in_batch, batch.paths().size());
      EXPECT_EQ(c.flushed, batch.flush());
    }
    // Every file is in the batch whole, or not there at all.
    size_t there = plat::list_directory(dir_, "*").size() - 1;
    // PACKAGE.ZIP is already subtracted, so a case with 19 files in the batch must show 19 here; a
    // half-written twentieth file would make it 20.
    EXPECT_EQ(c.flushed ? c.in_batch : 0u, there);
    // After a failed flush the list is empty and this loop checks nothing; the count above covers
    // that case.
    for (const std::string& path : batch.paths()) EXPECT_TRUE(plat::is_regular_file(path)) << path;
    if (c.flushed && c.in_batch == 19) {
      std::string partial = read("NEW0");
      // NEW0 may be the file whose write was cut to two bytes; finding "ne" would mean the partial
      // file was left behind.
      EXPECT_TRUE(partial == "new 0" || partial == "(missing)") << partial;
    }
  }
}

TEST_F(DurableBatchTest, ANewFileNeverTakesTheNameOfOneThatIsThere) {
  ASSERT_EQ(WholeWrite::Written, write_whole_file(dir_ + "TAKEN", "old"));
  DurableBatch batch;
  EXPECT_FALSE(batch.write_new(dir_ + "TAKEN", "new"));
  EXPECT_FALSE(batch.copy(dir_ + "PACKAGE.ZIP", dir_ + "TAKEN", false));
  // Both refusals left the batch empty, so the flush has nothing to force and must not touch
  // TAKEN.
  EXPECT_TRUE(batch.flush());
  EXPECT_EQ("old", read("TAKEN"));
  EXPECT_TRUE(batch.paths().empty());
}

// A file written in place (the package here) is forced in the same sync as
// a record that tells of it, or as a batch; a failed sync leaves it where it
// is, and the record as it was.
TEST_F(DurableBatchTest, AFileWrittenInPlaceIsForcedWithTheRecordOfIt) {
  const std::string package = dir_ + "PACKAGE.ZIP";
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the sync fails" : "the sync succeeds");
    ASSERT_EQ(WholeWrite::Written, write_whole_file(dir_ + "RECORD", "old"));
    plat::FileFaults faults;
    if (fails) faults.fail({.steps = plat::STEP_SYNC, .nth = 1, .error = EIO, .lasting = true});
    EXPECT_EQ(!fails, replace_file_durably(dir_ + "RECORD", "new", {package}));
    DurableBatch batch;
    batch.force_too(package);
    ASSERT_TRUE(batch.write_new(dir_ + "NEW", "new"));
    EXPECT_EQ(!fails, batch.flush());
    std::vector<std::string> synced;
    for (const plat::FileFaults::Call& call : faults.calls())
      if (call.step == plat::STEP_SYNC) synced.push_back(call.path);
    ASSERT_EQ(2u, synced.size()) << "one sync for the record, one for the batch";
    for (const std::string& path : synced) EXPECT_NE(std::string::npos, path.find("PACKAGE.ZIP")) << path;
    EXPECT_EQ(fails ? "old" : "new", read("RECORD"));
    EXPECT_EQ("(missing)", read("RECORD.NEW"));
    EXPECT_EQ("the package", read("PACKAGE.ZIP"));
    plat::remove_file(dir_ + "NEW");
  }
}

}  // namespace
