// Entries of the netmail directory that are no plain file (links, pipes):
// made with POSIX calls, so these run with the Linux build.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "gamesdk/netmail/netmail.h"
#include "gamesdk/netmail/netmail_test_support.h"
#include "platform/platform.h"

namespace {

using netmail_test::NetmailTest;
using netmail_test::node;

TEST_F(NetmailTest, AnEntryNamedLikeTheNextMessageThatIsNoFileIsPassedOver) {
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
  } cases[] = {
      {"a directory", [](const std::string& path) { ASSERT_TRUE(plat::make_directory(path)); }},
      {"a dangling link", [](const std::string& path) { ASSERT_EQ(symlink("/nonexistent/zr-target", path.c_str()), 0); }},
      {"a link to a file elsewhere", [](const std::string& path) { ASSERT_EQ(symlink("/etc/hostname", path.c_str()), 0); }},
      {"a named pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : plat::list_directory(dir_, "*", false)) plat::remove_tree(dir_ + name);
    touch("1.msg");
    c.make(dir_ + "2.msg");
    EXPECT_EQ(netmail_next_number(numbers_, dir_.c_str()), 3);
    LeagueNode dest = node("1:1/1", 1);
    // Twice: league mail goes on past it, message after message.
    ASSERT_EQ(netmail_send(numbers_, &ctx_, &dest, "x", 1), NETMAIL_SUCCESS);
    ASSERT_EQ(netmail_send(numbers_, &ctx_, &dest, "y", 1), NETMAIL_SUCCESS);
    EXPECT_TRUE(plat::is_regular_file(dir_ + "3.msg"));
    EXPECT_TRUE(plat::is_regular_file(dir_ + "4.msg"));
    EXPECT_FALSE(plat::is_regular_file(dir_ + "2.msg") && !plat::is_symlink(dir_ + "2.msg"));
    EXPECT_TRUE(plat::list_directory(dir_, "*.NEW", false).empty());
  }
  EXPECT_FALSE(plat::file_exists("/nonexistent/zr-target"));
}

}  // namespace
