// The next message number while one run writes many: it stays the highest
// number in the directory plus one whatever another writer or the mailer did
// in between.  Another writer's change is shown by moving the directory's
// modification time on, as the clock would between two writers.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "gamesdk/netmail/netmail.h"
#include "platform/platform.h"

namespace {

// Inside this class its own name hides the global NetmailNumbers, so the member that holds the
// known numbers is declared with a leading ::.
class NetmailNumbers : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat::make_temp_directory(::testing::TempDir(), "numbers");
    ASSERT_FALSE(dir_.empty());
    std::snprintf(ctx_.netmail_dir, sizeof ctx_.netmail_dir, "%s", dir_.c_str());
    std::snprintf(ctx_.league_name, sizeof ctx_.league_name, "QEL_ZR League 001");
    std::snprintf(ctx_.own_address, sizeof ctx_.own_address, "1:1/1");
    std::snprintf(dest_.address, sizeof dest_.address, "1:1/2");
    dest_.number = 2;
    od_test_begin(false);
    touch("1.msg");
  }
  void TearDown() override {
    od_test_end();
    plat::remove_tree(dir_);
  }
  void touch(const std::string& name) { std::ofstream(dir_ + name) << "x"; }
  // Another process changed the directory a moment later.
  void later() {
    // Only the modification time moves, by a whole second so that coarse timestamps show it too;
    // the access time is passed back as it was.
    struct stat st;
    ASSERT_EQ(stat(dir_.c_str(), &st), 0);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += 1;
    ASSERT_EQ(utimensat(AT_FDCWD, dir_.c_str(), times, 0), 0);
  }
  void send() { ASSERT_EQ(netmail_send(numbers_, &ctx_, &dest_, "x", 1), NETMAIL_SUCCESS); }

  std::string dir_;
  NetmailContext ctx_;
  LeagueNode dest_;
  ::NetmailNumbers numbers_;
};

// Each case starts from 1.msg and ten sends, which fill 2.msg to 11.msg and make 12 the next
// number. Then files come or go behind the job's back: 40.msg moves it to 41, losing 11.msg moves
// it back to 11, and losing 5.msg changes nothing.
TEST_F(NetmailNumbers, StaysHighestPlusOne) {
  struct Case {
    const char* between;
    std::vector<std::string> add, remove;
    bool later;
    long next;
  } cases[] = {
      {"nothing", {}, {}, false, 12},
      {"another writer took the next number", {"12.msg"}, {}, false, 13},
      {"another writer wrote further on", {"40.msg"}, {}, true, 41},
      {"the mailer sent the highest", {}, {"11.msg"}, true, 11},
      {"the mailer sent an older one", {}, {"5.msg"}, true, 12},
      {"a name of letters", {"notes.msg"}, {}, true, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.between);
    for (const std::string& name : plat::list_directory(dir_, "*")) plat::remove_file(dir_ + name);
    touch("1.msg");
    numbers_ = {};
    for (int i = 0; i < 10; ++i) send();
    ASSERT_TRUE(plat::file_exists(dir_ + "11.msg"));
    for (const std::string& name : c.add) touch(name);
    for (const std::string& name : c.remove) plat::remove_file(dir_ + name);
    // The 12.msg case does not move the time: a file standing under the very next number has to be
    // noticed without that help.
    if (c.later) later();
    EXPECT_EQ(netmail_next_number(numbers_, dir_.c_str()), c.next);
    // The number told must also be the one that the next write takes.
    send();
    EXPECT_TRUE(plat::file_exists(dir_ + std::to_string(c.next) + ".msg"));
  }
}

TEST_F(NetmailNumbers, AnotherDirectoryIsReadAfresh) {
  std::string other = plat::make_temp_directory(::testing::TempDir(), "other");
  std::ofstream(other + "30.msg") << "x";
  send();
  EXPECT_EQ(netmail_next_number(numbers_, other.c_str()), 31);
  // Back in the first directory, 1.msg and the 2.msg just sent give 3; nothing of the other
  // directory's 31 carries over.
  EXPECT_EQ(netmail_next_number(numbers_, dir_.c_str()), 3);
  plat::remove_tree(other);
}

}  // namespace
