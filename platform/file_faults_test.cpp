/*
 * Tests that file steps made through plat can be counted and made to fail on demand. A test first
 * prepares real files in a temporary directory, then constructs a FileFaults, which replaces the
 * table that plat::file_calls() returns for as long as it lives. Rules given to fail() choose the
 * steps that go wrong. The test then compares return values, errno, the failure count and the
 * bytes left on disk. Set-up has to come before the FileFaults, or its steps would be counted and
 * could fail too.
 */
#include "platform/file_faults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/file_calls.h"
#include "platform/platform.h"

namespace {

// Gives each test its own directory. A FileFaults is a local of the test body, so it is gone
// before TearDown and its rules cannot block the removal of the tree.
class FileFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat::make_temp_directory(::testing::TempDir(), "zr_faults_");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { plat::remove_tree(dir_); }

  // Joins without adding a separator, so dir_ has to end in one. Filters such as "/A" rely on that
  // too.
  std::string path(const std::string& name) const { return dir_ + name; }
  // Creates a missing file but asks for no truncation, so a test can put() content and then reopen
  // the file to write over or after it.
  int open_writing(const std::string& name) {
    return plat::open_file(path(name), plat::OPEN_READ_WRITE | plat::OPEN_CREATE, plat::Share::DenyNone, nullptr);
  }
  // Truncates first so that a shorter text leaves no tail of the old one. The ASSERT macros need a
  // void function, and a failed one leaves only put(), not the test that called it.
  void put(const std::string& name, const std::string& bytes) {
    int fd = open_writing(name);
    ASSERT_GE(fd, 0) << name;
    ASSERT_TRUE(plat::truncate_fd(fd, 0));
    ASSERT_EQ(static_cast<long>(bytes.size()), plat::write_at(fd, 0, bytes.data(), bytes.size()));
    plat::close_file(fd);
  }
  // Returns "(missing)" when the file can't be opened, so an expectation can tell an absent file
  // from an empty one, which gives "".
  std::string bytes_of(const std::string& name) {
    std::string out;
    int fd = plat::open_file(path(name), plat::OPEN_READ, plat::Share::DenyNone, nullptr);
    if (fd < 0) return "(missing)";
    char buf[256];
    for (long n; (n = plat::read_fd(fd, buf, sizeof buf)) > 0;) out.append(buf, n);
    plat::close_file(fd);
    return out;
  }

  std::string dir_;
};

TEST_F(FileFaultsTest, TheSystemsTableIsInForceExceptWhileAFaultsTableLives) {
  EXPECT_EQ(&plat::system_file_calls(), &plat::file_calls());
  {
    // The inner scope matters: its end destroys the table, and the check after it sees the
    // system's table again.
    plat::FileFaults faults;
    EXPECT_NE(&plat::system_file_calls(), &plat::file_calls());
    put("A", "abc");
    EXPECT_EQ(1, faults.count(plat::STEP_OPEN_WRITE));
    EXPECT_EQ(1, faults.count(plat::STEP_WRITE, "/A"));
    EXPECT_EQ(0, faults.count(plat::STEP_WRITE, "/B"));
    EXPECT_EQ(0, faults.failures());
  }
  EXPECT_EQ(&plat::system_file_calls(), &plat::file_calls());
  // Counting alone changes nothing: the write made under the faults table reached the real file.
  EXPECT_EQ("abc", bytes_of("A"));
}

struct WriteCase {
  const char* what;
  plat::FileFault fault;
  const char* file_a;  // after writing "1", "2", "3" at the end of A, one write each
  const char* file_b;  // the same for B
  int failures;
};

// The writes go A1, B1, A2, B2, A3, B3. Failing just the second loses B's "1" and leaves "23"
// there; failing the second and all later ones leaves "1" in A, nothing in B and five failures.
TEST_F(FileFaultsTest, FailsTheWritesAFaultWatches) {
  const WriteCase cases[] = {
      {"the second write", {.steps = plat::STEP_WRITE, .nth = 2, .error = ENOSPC}, "123", "23", 1},
      {"the second and all later", {.steps = plat::STEP_WRITE, .nth = 2, .lasting = true}, "1", "", 5},
      {"only on B", {.steps = plat::STEP_WRITE, .nth = 1, .lasting = true, .path_part = "/B"}, "123", "", 3},
      {"only opens", {.steps = plat::STEP_OPEN_WRITE, .nth = 2}, "123", "(missing)", 1},
      {"a full disk", plat::full_disk(), "", "", 6},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Done before the table exists, so the removals stay out of its counts. The files of the
    // previous row must go, or its bytes would show up in this one.
    plat::remove_file(path("A"));
    plat::remove_file(path("B"));
    plat::FileFaults faults;
    faults.fail(c.fault);
    int a = open_writing("A");
    int b = open_writing("B");
    for (const char* digit : {"1", "2", "3"}) {
      for (int fd : {a, b}) {
        // Only the row that fails the second open gets here. B is then never written, so the open
        // remains the single failure.
        if (fd < 0) continue;
        // The end is measured anew each time, so a failed write leaves no gap and the next digit
        // takes its place.
        int64_t end = plat::file_length_fd(fd);
        long n = plat::write_at(fd, end, digit, 1);
        EXPECT_TRUE(n == 1 || (n == -1 && errno == c.fault.error)) << n;
      }
    }
    plat::close_file(a);
    plat::close_file(b);
    EXPECT_EQ(c.file_a, bytes_of("A"));
    EXPECT_EQ(c.file_b, bytes_of("B"));
    EXPECT_EQ(c.failures, faults.failures()) << faults.failed_calls();
  }
}

TEST_F(FileFaultsTest, AWriteTheDiskTookInPartFailsAfterThePart) {
  put("A", "old");
  plat::FileFaults faults;
  // Two more bytes fit: "old" plus "ne" gives "oldne". The call still returns -1 rather than 2,
  // and the later write adds nothing.
  faults.fail(plat::full_disk("/A", 2));
  int fd = open_writing("A");
  ASSERT_GE(fd, 0);
  errno = 0;
  EXPECT_EQ(-1, plat::write_at(fd, 3, "new", 3));
  EXPECT_EQ(ENOSPC, errno);
  EXPECT_EQ(-1, plat::write_fd(fd, "more", 4));
  plat::close_file(fd);
  EXPECT_EQ("oldne", bytes_of("A"));
}

TEST_F(FileFaultsTest, AReadOnlyDirectoryStillReads) {
  put("A", "kept");
  plat::make_directory(path("SUB"));
  plat::FileFaults faults;
  faults.fail(plat::read_only(dir_));
  plat::OpenError error = plat::OpenError::None;
  int reader = plat::open_file(path("A"), plat::OPEN_READ | plat::OPEN_CREATE, plat::Share::DenyWrite, &error);
  EXPECT_GE(reader, 0) << "an open that would create a file that is there reads it";
  plat::close_file(reader);
  EXPECT_EQ(-1, plat::open_file(path("A"), plat::OPEN_READ_WRITE, plat::Share::DenyNone, &error));
  EXPECT_EQ(EROFS, errno);
  EXPECT_EQ(plat::OpenError::Other, error);
  // The flags that opened A for reading fail here because NEW would have to be created.
  EXPECT_EQ(-1, plat::open_file(path("NEW"), plat::OPEN_READ | plat::OPEN_CREATE, plat::Share::DenyNone, &error));
  EXPECT_FALSE(plat::rename_file(path("A"), path("B")));
  EXPECT_FALSE(plat::remove_file(path("A")));
  EXPECT_FALSE(plat::remove_tree(path("SUB")));
  EXPECT_FALSE(plat::make_directory(path("OTHER")));
  EXPECT_FALSE(plat::copy_file(path("A"), path("C"), true));
  EXPECT_EQ("kept", bytes_of("A"));
  EXPECT_FALSE(plat::file_exists(path("NEW")));
  EXPECT_FALSE(plat::file_exists(path("B")));
  EXPECT_TRUE(plat::is_directory(path("SUB")));
  // The seven are two opens, a rename, two removals, a new directory and a copy. The successful
  // reads add none.
  EXPECT_EQ(7, faults.failures()) << faults.failed_calls();
}

TEST_F(FileFaultsTest, EveryKindOfStepCanFail) {
  struct StepCase {
    plat::FileStep step;
    // A plain function pointer, so the lambdas can't capture and get the directory as an argument.
    // True means the step worked.
    bool (*call)(const std::string& dir);
  };
  put("A", "abc");
  const StepCase cases[] = {
      {plat::STEP_TRUNCATE, [](const std::string& d) {
         int fd = plat::open_file(d + "A", plat::OPEN_READ_WRITE, plat::Share::DenyNone, nullptr);
         bool ok = plat::truncate_fd(fd, 1);
         plat::close_file(fd);
         return ok;
       }},
      {plat::STEP_SYNC, [](const std::string& d) {
         int fd = plat::open_file(d + "A", plat::OPEN_READ_WRITE, plat::Share::DenyNone, nullptr);
         bool ok = plat::sync_fd(fd);
         plat::close_file(fd);
         return ok;
       }},
      {plat::STEP_READ, [](const std::string& d) {
         int fd = plat::open_file(d + "A", plat::OPEN_READ, plat::Share::DenyNone, nullptr);
         char c;
         bool ok = plat::read_at(fd, 0, &c, 1) == 1;
         plat::close_file(fd);
         return ok;
       }},
      {plat::STEP_LENGTH, [](const std::string& d) {
         int fd = plat::open_file(d + "A", plat::OPEN_READ, plat::Share::DenyNone, nullptr);
         bool ok = plat::file_length_fd(fd) == 3;
         plat::close_file(fd);
         return ok;
       }},
      {plat::STEP_OPEN_READ, [](const std::string& d) {
         int fd = plat::open_file(d + "A", plat::OPEN_READ, plat::Share::DenyNone, nullptr);
         plat::close_file(fd);
         return fd >= 0;
       }},
      {plat::STEP_STREAM, [](const std::string& d) {
         int fd = plat::open_file(d + "A", plat::OPEN_READ, plat::Share::DenyNone, nullptr);
         std::FILE* f = plat::stream_from_fd(fd, "rb");
         // A stream that was made owns the descriptor and fclose closes it; without one, the
         // descriptor is still ours to close.
         if (!f) plat::close_file(fd);
         else std::fclose(f);
         return f != nullptr;
       }},
      {plat::STEP_MAKE_DIRECTORY, [](const std::string& d) {
         // Removing P again lets the second run of this call create it afresh.
         return plat::make_private_directory(d + "P") && plat::remove_tree(d + "P");
       }},
      {plat::STEP_COPY, [](const std::string& d) { return plat::copy_file(d + "A", d + "C", true); }},
      {plat::STEP_RENAME, [](const std::string& d) {
         // Renames back so that A is there for the next run. If the first rename fails, && skips
         // the second and A has not moved.
         return plat::rename_file(d + "A", d + "R") && plat::rename_file(d + "R", d + "A");
       }},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(plat::FileFaults::step_name(c.step));
    {
      // A run without rules shows that the call succeeds and really passes through the step, so
      // the failure below can be put down to the fault.
      plat::FileFaults counting;
      EXPECT_TRUE(c.call(dir_));
      EXPECT_GE(counting.count(c.step), 1);
    }
    plat::FileFaults faults;
    faults.fail({.steps = static_cast<unsigned>(c.step), .nth = 1, .error = EIO});
    errno = 0;
    EXPECT_FALSE(c.call(dir_));
    EXPECT_EQ(EIO, errno);
    EXPECT_EQ(1, faults.failures()) << faults.failed_calls();
    // The truncate case leaves one byte in A, while the length case needs three. The fault hits
    // only the first matching step, so it is already spent here.
    put("A", "abc");
  }
}

constexpr bool kStreamsThroughTable = plat::STREAMS_THROUGH_FILE_CALLS;

TEST_F(FileFaultsTest, WhatAStreamWritesIsAWriteStep) {
  if (!kStreamsThroughTable) GTEST_SKIP() << "this C library makes no stream from functions (fopencookie)";
  put("A", "0123456789");
  plat::FileFaults faults;
  // The first write puts "ab" at offset 4. The second gets only "c" of "cd" onto the disk, at
  // offset 6, so "0123456789" becomes "0123abc789".
  faults.fail({.steps = plat::STEP_WRITE, .nth = 2, .error = ENOSPC, .partial_bytes = 1});
  int fd = open_writing("A");
  std::FILE* f = plat::stream_from_fd(fd, "r+b");
  ASSERT_NE(nullptr, f);
  // Without a buffer each fwrite reaches the table at once as its own step, which nth = 2 counts
  // on. It has to be set before any other operation on the stream.
  std::setvbuf(f, nullptr, _IONBF, 0);
  EXPECT_EQ(fd, plat::stream_descriptor(f));
  EXPECT_EQ(10, plat::file_length_fd(plat::stream_descriptor(f)));
  char head[3] = {};
  EXPECT_EQ(2u, std::fread(head, 1, 2, f));
  EXPECT_STREQ("01", head);
  EXPECT_EQ(0, std::fseek(f, 4, SEEK_SET));
  EXPECT_EQ(2u, std::fwrite("ab", 1, 2, f));
  EXPECT_EQ(1u, std::fwrite("cd", 1, 2, f)) << "the disk took one byte of two";
  EXPECT_TRUE(std::ferror(f));
  EXPECT_EQ(0, std::fclose(f));
  // Checked before bytes_of, which opens and closes A once more.
  EXPECT_EQ(1, faults.count(plat::STEP_CLOSE, "/A")) << "the stream closes through the table";
  EXPECT_EQ("0123abc789", bytes_of("A"));
  EXPECT_EQ(1, faults.failures()) << faults.failed_calls();
}

TEST_F(FileFaultsTest, ABufferedStreamFailsWhenItIsFlushed) {
  if (!kStreamsThroughTable) GTEST_SKIP() << "this C library makes no stream from functions (fopencookie)";
  put("A", "");
  plat::FileFaults faults;
  faults.fail(plat::full_disk("/A"));
  int fd = open_writing("A");
  std::FILE* f = plat::stream_from_fd(fd, "r+b");
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(5u, std::fwrite("hello", 1, 5, f)) << "still in the buffer";
  // The buffer took all five bytes, so the full disk first shows when the flush makes the actual
  // write.
  EXPECT_EQ(EOF, std::fflush(f));
  std::fclose(f);
  EXPECT_EQ("", bytes_of("A"));
}

}  // namespace
