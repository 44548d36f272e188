/*
 * Checks the netmail writer against the stored message format by sending into a temporary
 * directory and looking at the files that result. The header encoding, the date text and the
 * attribute word are tested alone, without a directory. The other tests use the NetmailTest
 * fixture, whose ctx_ names the directory and whose numbers_ carries the known message numbers
 * from one send to the next within a test. The file names expected in a test therefore depend on
 * the order of its sends and touches.
 */
#include "gamesdk/netmail/netmail.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "core/byte_order.h"
#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "gamesdk/netmail/netmail_test_support.h"
#include "platform/platform.h"

namespace {

using netmail_test::NetmailTest;
using netmail_test::node;

TEST_F(NetmailTest, StoredMessageFieldByField) {
  std::snprintf(ctx_.subject, sizeof ctx_.subject, "/games/zr/OUTBOUND/ZR030952.001");
  ctx_.file_attach = 1;
  // This asks for the FLAGS KFS kludge in the text; it adds no bit to the attribute word checked
  // below.
  ctx_.kill_file_sent = 1;
  LeagueNode dest = node("1:123/456", 3);
  ASSERT_EQ(netmail_send(numbers_, &ctx_, &dest, "", 0), NETMAIL_SUCCESS);
  std::string m = read("1.msg");
  ASSERT_GT(m.size(), NETMAIL_HEADER_SIZE);
  EXPECT_EQ(std::string(m.c_str() + 0), "QEL_ZR League 001");
  EXPECT_EQ(m[35], '\0');
  EXPECT_EQ(std::string(m.c_str() + 36), "QEL_ZR League 001");
  EXPECT_EQ(std::string(m.c_str() + 72), "/games/zr/OUTBOUND/ZR030952.001");
  // Day, month, year, two spaces and the time make 19 characters, which with the NUL fill the 20
  // bytes from 144 to 163.
  EXPECT_EQ(std::strlen(m.c_str() + 144), 19u);
  EXPECT_EQ(m[163], '\0');
  EXPECT_EQ(get_le16(m, 164), 0);    // times read
  EXPECT_EQ(get_le16(m, 166), 456);  // destination node
  EXPECT_EQ(get_le16(m, 168), 10);   // origin node
  EXPECT_EQ(get_le16(m, 170), 0);    // cost
  EXPECT_EQ(get_le16(m, 172), 250);  // origin net
  EXPECT_EQ(get_le16(m, 174), 123);  // destination net
  EXPECT_EQ(get_le16(m, 176), 1);    // destination zone
  EXPECT_EQ(get_le16(m, 178), 2);    // origin zone
  EXPECT_EQ(get_le16(m, 180), 0);    // destination point
  EXPECT_EQ(get_le16(m, 182), 4);    // origin point
  EXPECT_EQ(get_le16(m, 184), 0);
  EXPECT_EQ(get_le16(m, 186), NETMAIL_ATTR_PRIVATE | NETMAIL_ATTR_LOCAL | NETMAIL_ATTR_FILE_ATTACHED);
  EXPECT_EQ(get_le16(m, 188), 0);
  // No TOPT (destination point 0), FMPT 4, then INTL, the empty text, FLAGS KFS and the NUL.
  EXPECT_EQ(m.substr(NETMAIL_HEADER_SIZE), std::string("\001FMPT 4\r\001INTL 1:123/456 2:250/10\r\001FLAGS KFS") + '\0');
}

TEST_F(NetmailTest, TextIsCutAtLengthAndTopt) {
  // This own address has no point, unlike the fixture's 2:250/10.4, so no FMPT line is written;
  // the destination's point 7 brings a TOPT line instead.
  std::snprintf(ctx_.own_address, sizeof ctx_.own_address, "1:1/2");
  LeagueNode dest = node("1:1/3.7", 2);
  ASSERT_EQ(netmail_send(numbers_, &ctx_, &dest, "Hello there", 5), NETMAIL_SUCCESS);
  std::string m = read("1.msg");
  // INTL carries both addresses without their points. Of the 11 characters given, the length 5
  // keeps Hello, and the NUL follows at once, as kill_file_sent is not set here to bring a FLAGS
  // line.
  EXPECT_EQ(m.substr(NETMAIL_HEADER_SIZE), std::string("\001TOPT 7\r\001INTL 1:1/3 1:1/2\rHello") + '\0');
  EXPECT_EQ(get_le16(m, 180), 7);
}

TEST(NetmailHeader, EncodeDecodeRoundTrip) {
  NetmailHeader h;
  std::snprintf(h.from_name, sizeof h.from_name, "Sysop");
  // 71 characters are the longest subject that leaves room for the NUL in the 72-byte field.
  std::snprintf(h.subject, sizeof h.subject, "%s", std::string(71, 'S').c_str());
  // Two different bytes show the byte order: the low 0x34 has to come first, at 176, and the high
  // 0x12 at 177.
  h.dest_zone = 0x1234;
  h.attribute = 0x0311;
  NetmailHeaderBytes b = encode_netmail_header(h);
  EXPECT_EQ(b[176], 0x34);
  EXPECT_EQ(b[177], 0x12);
  NetmailHeader back;
  decode_netmail_header(b.data(), &back);
  EXPECT_STREQ(back.from_name, "Sysop");
  EXPECT_EQ(std::strlen(back.subject), 71u);
  EXPECT_EQ(back.dest_zone, 0x1234);
  EXPECT_EQ(back.attribute, 0x0311);
}

// Each number is padded to two digits, so 2000 modulo 100 is written 00 and the fifth of the month
// 05.
TEST(NetmailDate, TwoDigitYear) {
  EXPECT_EQ(netmail_date_text(2000, 1, 5, 7, 8, 9), "05 Jan 00  07:08:09");
  EXPECT_EQ(netmail_date_text(2026, 12, 22, 13, 2, 56), "22 Dec 26  13:02:56");
  EXPECT_EQ(netmail_date_text(1999, 6, 30, 23, 59, 59), "30 Jun 99  23:59:59");
}

// Private and Local give 0x0101 with nothing asked for. Each option adds its own bit, and all four
// make 0x0101 + 0x0002 + 0x0200 + 0x0080 + 0x0010 = 0x0393.
TEST(NetmailAttribute, Bits) {
  struct Case {
    int crash, hold, kill, attach;
    uint16_t want;
  } cases[] = {
      {0, 0, 0, 0, 0x0101}, {1, 0, 0, 0, 0x0103}, {0, 1, 0, 0, 0x0301},
      {0, 0, 1, 0, 0x0181}, {0, 0, 0, 1, 0x0111}, {1, 1, 1, 1, 0x0393},
  };
  for (const Case& c : cases) {
    NetmailContext ctx;
    ctx.crash = static_cast<int16_t>(c.crash);
    ctx.hold = static_cast<int16_t>(c.hold);
    ctx.kill_sent = static_cast<int16_t>(c.kill);
    ctx.file_attach = static_cast<int16_t>(c.attach);
    ctx.kill_file_sent = 1;  // a kludge, never an attribute bit
    EXPECT_EQ(netmail_attribute(ctx), c.want);
  }
}

// The highest number among the .msg files plus one is taken, so the gap between 1 and 7 is not
// filled. readme.msg has no number and 99.txt is no message, so neither counts.
TEST_F(NetmailTest, NextNumber) {
  EXPECT_EQ(netmail_next_number(numbers_, dir_.c_str()), 1);
  touch("1.msg");
  touch("7.msg");
  touch("readme.msg");
  touch("99.txt");
  EXPECT_EQ(netmail_next_number(numbers_, dir_.c_str()), 8);
  LeagueNode dest = node("1:1/1", 1);
  ASSERT_EQ(netmail_send(numbers_, &ctx_, &dest, "x", 1), NETMAIL_SUCCESS);
  EXPECT_TRUE(plat::file_exists(dir_ + "8.msg"));
}

// The directory is searched for the highest number once per run: a hub's
// netmail directory may hold thousands of messages.  After that the number
// counts on, and is searched for again when a file stands under it (how
// other writers' changes are seen: netmail_numbers_test.cpp).
TEST_F(NetmailTest, TheNextNumberIsSearchedForOncePerRun) {
  touch("4.msg");
  LeagueNode dest = node("1:1/1", 1);
  ASSERT_EQ(netmail_send(numbers_, &ctx_, &dest, "a", 1), NETMAIL_SUCCESS);
  EXPECT_TRUE(plat::file_exists(dir_ + "5.msg"));
  ASSERT_EQ(netmail_send(numbers_, &ctx_, &dest, "b", 1), NETMAIL_SUCCESS);
  EXPECT_TRUE(plat::file_exists(dir_ + "6.msg"));
  touch("7.msg");  // under the next number: the directory is searched again
  ASSERT_EQ(netmail_send(numbers_, &ctx_, &dest, "c", 1), NETMAIL_SUCCESS);
  EXPECT_TRUE(plat::file_exists(dir_ + "8.msg"));
  EXPECT_EQ(read("7.msg"), "x");

  // Another directory has its own numbers; a new run searches again.
  std::string other = plat::make_temp_directory(::testing::TempDir(), "netmail-other");
  NetmailContext elsewhere = ctx_;
  std::snprintf(elsewhere.netmail_dir, sizeof elsewhere.netmail_dir, "%s", other.c_str());
  ASSERT_EQ(netmail_send(numbers_, &elsewhere, &dest, "d", 1), NETMAIL_SUCCESS);
  EXPECT_TRUE(plat::file_exists(other + "/1.msg") || plat::file_exists(other + "1.msg"));
  plat::remove_tree(other);
  // 90 lies far past the 8.msg this run reached, so the 91 below shows that the new run searched
  // the directory.
  touch("90.msg");
  NetmailNumbers next_run;  // the job of a new run knows no number yet
  ASSERT_EQ(netmail_send(next_run, &ctx_, &dest, "e", 1), NETMAIL_SUCCESS);
  EXPECT_TRUE(plat::file_exists(dir_ + "91.msg"));
}

TEST_F(NetmailTest, JoinPath) {
  std::string out;
  netmail_join_path("/a/b", "1.msg", &out);
  EXPECT_EQ(out, "/a/b/1.msg");
  // The same string is used again, so the call has to replace its content, not append to it.
  netmail_join_path("/a/b/", "1.msg", &out);
  EXPECT_EQ(out, "/a/b/1.msg");
}

TEST_F(NetmailTest, CheckContextAndMissingDirectory) {
  EXPECT_EQ(netmail_check_context(nullptr), NETMAIL_BAD_PARAMETER);
  EXPECT_EQ(netmail_check_context(&ctx_), NETMAIL_SUCCESS);
  EXPECT_TRUE(netmail_dir_exists((dir_).c_str()));
  touch("plain");
  EXPECT_FALSE(netmail_dir_exists((dir_ + "plain").c_str()));
  NetmailContext empty_name = ctx_;
  empty_name.league_name[0] = '\0';
  EXPECT_EQ(netmail_check_context(&empty_name), NETMAIL_BAD_PARAMETER);
  NetmailContext missing = ctx_;
  std::snprintf(missing.netmail_dir, sizeof missing.netmail_dir, "%snope/", dir_.c_str());
  LeagueNode dest = node("1:1/1", 1);
  EXPECT_EQ(netmail_send(numbers_, &missing, &dest, "x", 1), NETMAIL_MISSING_DIRECTORY);
  LeagueNode no_address = node("", 1);
  EXPECT_EQ(netmail_send(numbers_, &ctx_, &no_address, "x", 1), NETMAIL_BAD_PARAMETER);
  // A null text is refused even with length 0, while an empty string with length 0 makes a valid
  // message.
  EXPECT_EQ(netmail_send(numbers_, &ctx_, &dest, nullptr, 0), NETMAIL_BAD_PARAMETER);
  // None of the refused sends left a message or used up a number.
  EXPECT_EQ(netmail_next_number(numbers_, dir_.c_str()), 1);
}

// Node 2 is skipped without leaving a gap: node 1 gets 1.msg and node 3 gets 2.msg, as the
// destination node at byte 166 shows.
TEST_F(NetmailTest, SendAllSkipsAndStops) {
  ctx_.nodes = {node("1:1/1", 1), node("1:1/2", 2), node("1:1/3", 3)};
  EXPECT_EQ(netmail_send_all(numbers_, &ctx_, "hi", 2, 2), NETMAIL_SUCCESS);
  EXPECT_TRUE(plat::file_exists(dir_ + "1.msg"));
  EXPECT_TRUE(plat::file_exists(dir_ + "2.msg"));
  EXPECT_FALSE(plat::file_exists(dir_ + "3.msg"));
  EXPECT_EQ(get_le16(read("2.msg"), 166), 3);

  // Both nodes with the skipped number are passed over, not just the first, and having nobody to
  // write to still counts as success.
  NetmailContext same = ctx_;
  same.nodes = {node("1:1/5", 5), node("1:1/5", 5)};
  EXPECT_EQ(netmail_send_all(numbers_, &same, "hi", 2, 5), NETMAIL_SUCCESS);
  EXPECT_FALSE(plat::file_exists(dir_ + "3.msg"));

  // Nodes are served in turn until one fails: node 1 gets 3.msg, the empty address of node 4 ends
  // the run with its error, and node 3 gets nothing. The message already written stays.
  NetmailContext broken = ctx_;
  broken.nodes = {node("1:1/1", 1), node("", 4), node("1:1/3", 3)};
  EXPECT_EQ(netmail_send_all(numbers_, &broken, "hi", 2, 0), NETMAIL_BAD_PARAMETER);
  EXPECT_TRUE(plat::file_exists(dir_ + "3.msg"));
  EXPECT_FALSE(plat::file_exists(dir_ + "4.msg"));
}

TEST_F(NetmailTest, NeverWritesOverAnExistingMessage) {
  // A message file that appears under the chosen number is left alone.
  touch("1.msg");
  NetmailHeaderBytes header{};
  // The length is given because a string made from the bare literal would end at its NUL. The text
  // goes in as it is, two bytes after the 190 of the header.
  ASSERT_TRUE(netmail_write_message(numbers_, dir_.c_str(), header, std::string("t\0", 2)));
  EXPECT_EQ(read("1.msg"), "x");
  EXPECT_EQ(read("2.msg").size(), NETMAIL_HEADER_SIZE + 2);
}

TEST_F(NetmailTest, ResultTexts) {
  struct Case {
    int result;
    const char* shown;
  } cases[] = {
      {0, "Finished"},
      {1, "No more messages to process"},
      {2, "IBBS ERROR: General Failure"},
      {3, "IBBS ERROR: Bad Parameter"},
      {4, "IBBS ERROR: Not enough memory"},
      {5, "IBBS ERROR: Missing NetMail Directory"},
      {6, "IBBS ERROR: File Open Error"},
  };
  std::string screen, log;
  Report report([&](const std::string& text) { screen += text; }, [&](const std::string& line) { log += line; });
  for (const Case& c : cases) {
    screen.clear();
    log.clear();
    show_netmail_result(report, c.result);
    EXPECT_NE(screen.find(c.shown), std::string::npos) << c.result;
    // A failure is logged as well; a success only shown.
    EXPECT_EQ(c.result >= 2, log.find(c.shown) != std::string::npos) << c.result;
  }
  screen.clear();
  // 9 is no NetmailResult, so nothing is shown for it.
  show_netmail_result(report, 9);
  EXPECT_EQ(screen, "");
}

}  // namespace
