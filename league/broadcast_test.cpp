/*
 * Runs the broadcast for real in a test directory and reads back the netmail files it leaves. One
 * case sends a plain message from BBS 2, the other attaches a file from BBS 1, and both go through
 * the same checks of screen output, destinations and message bytes. The message files are numbered
 * from 1, in step with the list of BBSs reached.
 */
#include "league/broadcast.h"

#include <gtest/gtest.h>

#include "doorkit/testing/memory_link.h"
#include "league/league_test_support.h"

namespace league_test {
namespace {

class Broadcast : public LeagueTest {};

// What the sysop asked for goes to the sysop of every other BBS, linked or
// not; an attached file stays where it is after sending.
TEST_F(Broadcast, EveryOtherBbsGetsTheMessageAsAsked) {
  struct Case {
    const char* what;
    bool attach;
    int home;
    std::vector<int> reached;
    uint16_t attribute;
  } cases[] = {
      {"a subject, from BBS 2", false, 2, {1, 3}, 0x0101},
      {"a file attached, from the coordinator", true, 1, {2, 3}, 0x0111},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    empty_game_directory();
    // Message numbers start afresh, so this case's files are again 1.msg and 2.msg.
    job.netmail_numbers = {};
    become(c.home, ("1:1/" + std::to_string(c.home)).c_str(),
           {make_node("1:1/1", 1, "One", false), make_node("1:1/2", 2, "Two", true),
            make_node("1:1/3", 3, "Three", false)});
    write_file("NEWS.TXT", "news");
    const std::string subject = c.attach ? dir_ + "NEWS.TXT" : "S";
    od_test_take_output();
    broadcast_sysop_message(job, SysopBroadcast{c.attach, subject, "Hello sysops\r"});
    const std::string out = od_test_take_output();
    EXPECT_NE(out.find("Sending the message to ALL league members"), std::string::npos) << out;
    EXPECT_NE(out.find("Finished"), std::string::npos) << out;
    ASSERT_EQ(netmail_destinations(), c.reached);
    for (size_t n = 1; n <= c.reached.size(); ++n) {
      std::string m = read_file("netmail/" + std::to_string(n) + ".msg");
      ASSERT_GE(m.size(), 190u);
      EXPECT_EQ(std::string(m.c_str()), "Sysop");       // from
      EXPECT_EQ(std::string(m.c_str() + 36), "Sysop");  // to
      EXPECT_EQ(netmail_subject(static_cast<int>(n)), subject);
      // 0x0111 is 0x0101 with the file-attach bit 0x10 added.
      EXPECT_EQ(get_le16(m, 186), c.attribute);
      // FLAGS KFS would ask the mailer to delete the file once it is sent.
      EXPECT_EQ(m.find("FLAGS KFS"), std::string::npos);
      EXPECT_NE(m.find("Hello sysops"), std::string::npos);
    }
    EXPECT_TRUE(plat::file_exists(dir_ + "NEWS.TXT"));
  }
}

}  // namespace
}  // namespace league_test
