/*
 * Tests the shared-file opens against real sharing conflicts: a forked child holds a file while
 * the parent tries to open it. The open-attempt hook ties the two together, noting the attempt's
 * number and, at a chosen attempt, making the child let go just before it. A test can thus fix how
 * many opens fail, then compare the result, the attempt number and the notices. The fixture resets
 * the globals the hook works through.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "core/game.h"
#include "frame/program_state.h"
#include "platform/platform.h"
#include "core/shared_file.h"

namespace {

// Another node: a child process that opens the file with a sharing mode and
// keeps it until it is told to let go (or, as a bound, for ten seconds).
class OtherNode {
 public:
  // Returns only after the child has reported whether it holds the file, so the caller's next open
  // really meets it. A failed pipe, fork or open, or ten seconds without an answer, leaves
  // holding() false, which the tests check first.
  OtherNode(const std::string& path, plat::Share share) {
    int to_child[2], to_parent[2];
    if (pipe(to_child) != 0 || pipe(to_parent) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      ::close(to_child[1]);
      ::close(to_parent[0]);
      plat::OpenError error;
      int fd = plat::open_file(path, plat::OPEN_READ_WRITE | plat::OPEN_CREATE, share, &error);
      char held = fd >= 0 ? 'H' : 'F';
      (void)!::write(to_parent[1], &held, 1);
      pollfd p{to_child[0], POLLIN, 0};
      poll(&p, 1, 10000);
      plat::close_file(fd);
      // _exit skips the exit handlers and stdio buffers copied from the parent, which would
      // otherwise run or be flushed a second time here.
      _exit(0);
    }
    ::close(to_child[0]);
    ::close(to_parent[1]);
    release_fd_ = to_child[1];
    pollfd p{to_parent[0], POLLIN, 0};
    char held = 0;
    // A child that dies without writing ends the poll too, as the parent has closed its own write
    // end; the read then returns 0 and holding_ stays false.
    if (poll(&p, 1, 10000) == 1 && ::read(to_parent[0], &held, 1) == 1) holding_ = (held == 'H');
    ::close(to_parent[0]);
  }
  ~OtherNode() { release(); }
  bool holding() const { return holding_; }
  // Lets go of the file and waits until the child has ended, so that the
  // next open attempt can no longer collide.
  void release() {
    // Makes a second call do nothing: the hook may release the node in the middle of an open, and
    // the destructor calls this again.
    if (pid_ <= 0) return;
    char go = 'R';
    (void)!::write(release_fd_, &go, 1);
    ::close(release_fd_);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
  bool holding_ = false;
};

// The hook is a plain function pointer without context, so a test leaves its instructions here.
// The node is not owned; it lives on the test's stack.
OtherNode* releasing_node = nullptr;
int release_at_attempt = 0;
// The latest attempt's number, not a running total: each open counts from 1 again.
int attempts_made = 0;

// Runs before the attempt it is given. Releasing at attempt 27 means that attempts 1 to 26 met the
// held file and 27 finds it free, as release() returns only after the child has ended.
void count_attempt(int attempt) {
  attempts_made = attempt;
  if (releasing_node && attempt == release_at_attempt) releasing_node->release();
}

class SharedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat::make_temp_directory(::testing::TempDir(), "zr_shared_");
    ASSERT_FALSE(dir_.empty());
    reset_program_state();
    build_rules = BuildRules::Windows;
    set_collision_wait_ms(0);  // the retries without their waits
    attempts_made = 0;
    release_at_attempt = 0;
    releasing_node = nullptr;
    set_open_attempt_hook(count_attempt);
    od_test_begin(false);
  }
  void TearDown() override {
    reset_program_state();
    releasing_node = nullptr;
    od_test_end();
    plat::remove_tree(dir_);
  }
  std::string path(const char* name) { return dir_ + name; }
  void write_file(const char* name, const std::string& text) {
    std::ofstream(path(name), std::ios::binary) << text;
  }

  std::string dir_;
};

struct CollisionCase {
  int release_at;  // the attempt before which the other node lets go; 0 never
  int attempts;
  const char* handle_notice;
  const char* stream_notice;
};

TEST_F(SharedFile, CollisionCountsWithAnotherProcessHoldingTheFile) {
  // The notice counts failed attempts: success at attempt 26 follows 25 failures and stays silent,
  // success at 27 reports 26. It comes once, after the open succeeds, so a release at 51 shows
  // only the count 50. When all 51 attempts fail, the denial stands alone.
  const CollisionCase cases[] = {
      {1, 1, "", ""},
      {11, 11, "", ""},
      {12, 12, "", ""},
      {26, 26, "", ""},
      {27, 27, "\r\nNOPEN COLLISION - File: %s Count: 26\r\n", "\n\rOPEN COLLISION - File: %s Count: 26\n\r"},
      {51, 51, "\r\nNOPEN COLLISION - File: %s Count: 50\r\n", "\n\rOPEN COLLISION - File: %s Count: 50\n\r"},
      {0, 51, "\r\nNOPEN: ACCESS DENIED\r\n", "\n\rNOPEN: ACCESS DENIED\n\r"},
  };
  std::string file = path("PLAYER.DAT");
  write_file("PLAYER.DAT", "data");
  for (const CollisionCase& c : cases) {
    for (bool stream : {false, true}) {
      OtherNode other(file, plat::Share::DenyReadWrite);
      ASSERT_TRUE(other.holding());
      // Set before each open, because the previous pass has destroyed its node. With release_at 0
      // no node is named, and the child holds on through all the attempts.
      releasing_node = c.release_at ? &other : nullptr;
      release_at_attempt = c.release_at;
      char expected[256];
      std::snprintf(expected, sizeof expected, stream ? c.stream_notice : c.handle_notice, file.c_str());
      bool opened;
      if (stream) {
        std::FILE* f = open_shared_stream(file, 0, SHARE_READ);
        opened = f != nullptr;
        if (f) std::fclose(f);
      } else {
        int fd = open_shared_handle(file, plat::OPEN_READ);
        opened = fd >= 0;
        plat::close_file(fd);
      }
      std::string what = std::string(stream ? "stream" : "handle") + " release at " + std::to_string(c.release_at);
      EXPECT_EQ(c.release_at != 0, opened) << what;
      EXPECT_EQ(c.attempts, attempts_made) << what;
      EXPECT_EQ(expected, od_test_take_output()) << what;
    }
  }
}

// A holder that denies only writing lets in a plain OPEN_READ and a deny-none read, but refuses an
// open that could write; adding OPEN_CREATE to OPEN_READ is enough to be refused as well. A holder
// that also denies reading refuses even the deny-none read.
TEST_F(SharedFile, SharingModesFollowTheFlags) {
  std::string file = path("ONLINE.1");
  write_file("ONLINE.1", "x");
  {
    OtherNode reader(file, plat::Share::DenyWrite);
    ASSERT_TRUE(reader.holding());
    int fd = open_shared_handle(file, plat::OPEN_READ);  // readers side by side
    EXPECT_GE(fd, 0);
    plat::close_file(fd);
    fd = open_shared_handle(file, plat::OPEN_READ | SHARE_DENY_NONE_FLAG);
    EXPECT_GE(fd, 0);
    plat::close_file(fd);
    EXPECT_EQ("", od_test_take_output());
    fd = open_shared_handle(file, plat::OPEN_READ_WRITE | plat::OPEN_CREATE);  // a writer is refused
    EXPECT_EQ(-1, fd);
    EXPECT_EQ(51, attempts_made);
    fd = open_shared_handle(file, plat::OPEN_READ | plat::OPEN_CREATE);  // not plain read-only
    EXPECT_EQ(-1, fd);
    od_test_take_output();
  }
  {
    OtherNode writer(file, plat::Share::DenyReadWrite);
    ASSERT_TRUE(writer.holding());
    EXPECT_EQ(-1, open_shared_handle(file, plat::OPEN_READ | SHARE_DENY_NONE_FLAG));
    EXPECT_EQ("\r\nNOPEN: ACCESS DENIED\r\n", od_test_take_output());
  }
}

// Only a collision is retried here: a missing directory, or a missing file without OPEN_CREATE,
// must fail on attempt 1 and print nothing. open_stream_retry treats a missing file differently,
// as a later test shows.
TEST_F(SharedFile, OtherErrorsReturnAtOnceWithoutNotices) {
  EXPECT_EQ(-1, open_shared_handle(path("NODIR/FILE"), plat::OPEN_READ_WRITE | plat::OPEN_CREATE));
  EXPECT_EQ(1, attempts_made);
  EXPECT_EQ(nullptr, open_shared_stream(path("NODIR/FILE"), 0, SHARE_EXCLUSIVE_UPDATE));
  EXPECT_EQ(1, attempts_made);
  EXPECT_EQ(-1, open_shared_handle(path("MISSING"), plat::OPEN_READ));
  EXPECT_EQ(1, attempts_made);
  EXPECT_EQ("", od_test_take_output());
}

TEST_F(SharedFile, StreamOpensCreateMissingFiles) {
  std::FILE* f = open_shared_stream(path("CURRENT.DAY"), 0, SHARE_READ);
  ASSERT_NE(nullptr, f);
  std::fclose(f);
  EXPECT_EQ(0, plat::file_size(path("CURRENT.DAY")));
  f = open_shared_stream(path("NEW.DAT"), 0, SHARE_EXCLUSIVE_UPDATE);
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(3u, std::fwrite("abc", 1, 3, f));
  std::fclose(f);
  EXPECT_EQ(3, plat::file_size(path("NEW.DAT")));
  f = open_shared_stream(path("OPEN.DAT"), 0, SHARE_OPEN_READ);
  ASSERT_NE(nullptr, f);
  std::fclose(f);
  EXPECT_TRUE(plat::file_exists(path("OPEN.DAT")));
}

// Two bytes written at offset 2 may change only those; a mode that truncated would lose the digits
// around them.
TEST_F(SharedFile, ExclusiveUpdateKeepsTheContents) {
  write_file("DATA", "0123456789");
  std::FILE* f = open_shared_stream(path("DATA"), 0, SHARE_EXCLUSIVE_UPDATE);
  ASSERT_NE(nullptr, f);
  std::fseek(f, 2, SEEK_SET);
  std::fwrite("xy", 1, 2, f);
  std::fclose(f);
  std::ifstream in(path("DATA"));
  std::string s;
  in >> s;
  EXPECT_EQ("01xy456789", s);
}

// For a missing file open_stream_retry changes the caller's mode text in place, from r to w, so it
// needs a writable array and not a literal. The rest of the mode, with its t or b, stays.
TEST_F(SharedFile, StreamRetryCreatesAMissingFileForUpdate) {
  char mode[] = "r+t";
  std::FILE* f = open_stream_retry(path("ROUTEINF.DAT"), mode, plat::Share::DenyReadWrite);
  ASSERT_NE(nullptr, f);
  std::fclose(f);
  EXPECT_STREQ("w+t", mode);
  EXPECT_TRUE(plat::file_exists(path("ROUTEINF.DAT")));
  char binary[] = "r+b";
  plat::remove_file(path("ROUTEINF.DAT"));
  f = open_stream_retry(path("ROUTEINF.DAT"), binary, plat::Share::DenyReadWrite);
  ASSERT_NE(nullptr, f);
  std::fclose(f);
  EXPECT_STREQ("w+b", binary);
  char existing[] = "r+b";  // an existing file keeps its mode and its bytes
  write_file("KEEP", "abc");
  f = open_stream_retry(path("KEEP"), existing, plat::Share::DenyReadWrite);
  ASSERT_NE(nullptr, f);
  std::fclose(f);
  EXPECT_STREQ("r+b", existing);
  EXPECT_EQ(3, plat::file_size(path("KEEP")));
}

// Under a read mode a missing file is retried like a collision, through all 51 attempts, and ends
// with this routine's own notice. The mode text is unchanged and no file is created.
TEST_F(SharedFile, StreamRetryOfAMissingFileForReadingFails51Times) {
  char mode[] = "rt";
  EXPECT_EQ(nullptr, open_stream_retry(path("QEL_1.ANS"), mode, plat::Share::DenyWrite));
  EXPECT_EQ(51, attempts_made);
  EXPECT_STREQ("rt", mode);
  EXPECT_EQ("\n\rFILE OPEN: ACCESS DENIED\n\r", od_test_take_output());
  EXPECT_FALSE(plat::file_exists(path("QEL_1.ANS")));
}

TEST_F(SharedFile, StreamRetryWaitsOutAnotherNode) {
  write_file("QEL_1.ASC", "Hello\n");
  OtherNode other(path("QEL_1.ASC"), plat::Share::DenyReadWrite);
  ASSERT_TRUE(other.holding());
  releasing_node = &other;
  // Late enough that the other two routines would report their collisions; this one is expected to
  // print nothing.
  release_at_attempt = 30;
  char mode[] = "rt";
  std::FILE* f = open_stream_retry(path("QEL_1.ASC"), mode, plat::Share::DenyWrite);
  ASSERT_NE(nullptr, f);
  char line[16] = {};
  EXPECT_NE(nullptr, std::fgets(line, sizeof line, f));
  std::fclose(f);
  EXPECT_STREQ("Hello\n", line);
  EXPECT_EQ(30, attempts_made);
  EXPECT_EQ("", od_test_take_output());
}

// The open must be refused before anything is truncated: all 9 bytes, eight of date and the
// newline, have to survive.
TEST_F(SharedFile, TruncatingOpenLeavesAHeldFileAlone) {
  write_file("QEL_ZR_D.DAT", "12/31/99\n");
  OtherNode other(path("QEL_ZR_D.DAT"), plat::Share::DenyWrite);
  ASSERT_TRUE(other.holding());
  EXPECT_EQ(-1, open_shared_handle(path("QEL_ZR_D.DAT"),
                                   plat::OPEN_WRITE | plat::OPEN_CREATE | plat::OPEN_TRUNCATE));
  EXPECT_EQ(9, plat::file_size(path("QEL_ZR_D.DAT")));
}

TEST_F(SharedFile, DosRulesReallyWaitWindowsRulesDoNot) {
  build_rules = BuildRules::Dos;
  int64_t start = plat::monotonic_ms();
  pause_ms(30);
  EXPECT_GE(plat::monotonic_ms() - start, 30);
  build_rules = BuildRules::Windows;
  start = plat::monotonic_ms();
  // The bound is the nominal wait itself, so a slow machine still passes while a pause that really
  // waited would not.
  pause_ms(30000);
  EXPECT_LT(plat::monotonic_ms() - start, 30000);
}

// Under both rules a node that holds the file for a moment (a directory
// load on a busy machine) must not end another node's call: the later
// retries really wait (without it the Windows build's retries were over
// within microseconds).
TEST_F(SharedFile, BothRulesWaitBetweenLaterRetries) {
  for (BuildRules rules : {BuildRules::Dos, BuildRules::Windows}) {
    SCOPED_TRACE(rules == BuildRules::Dos ? "DOS rules" : "Windows rules");
    build_rules = rules;
    set_collision_wait_ms(50);
    std::string file = path("PLAYER.DAT");
    write_file("PLAYER.DAT", "x");
    OtherNode other(file, plat::Share::DenyReadWrite);
    ASSERT_TRUE(other.holding());
    releasing_node = &other;
    release_at_attempt = 13;  // attempts 12 and 13 each follow a 50 ms wait
    // Taken once the child holds the file, so that its start-up does not count towards the 100 ms,
    // which are two waits of 50.
    int64_t start = plat::monotonic_ms();
    int fd = open_shared_handle(file, plat::OPEN_READ);
    EXPECT_GE(plat::monotonic_ms() - start, 100);
    EXPECT_GE(fd, 0);
    plat::close_file(fd);
    releasing_node = nullptr;
  }
}

}  // namespace
