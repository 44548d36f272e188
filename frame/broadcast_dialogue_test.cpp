/*
 * Drives the broadcast dialogue with scripted keys on the memory link and checks what the sysop
 * sees and which netmail results. The abort cases read the captured output; the sending cases
 * first set up a node list with become, then read back the destinations, subject and message file.
 */
#include <gtest/gtest.h>

#include "doorkit/testing/memory_link.h"
#include "frame/broadcast_dialogue.h"
#include "league/league_test_support.h"

namespace league_test {
namespace {

// SENDALL as the sysop answers it.
class Broadcast : public LeagueTest {
 protected:
  std::string run(const std::string& keys) {
    // Output left from earlier is dropped here, so a second run in one test sees only its own
    // text. Running out of keys throws OdExitCalled; catching it still lets the output up to that
    // point be returned.
    od_test_take_output();
    od_test_feed_keys(keys);
    try {
      broadcast_dialogue(job);
    } catch (const OdExitCalled&) {
    }
    return od_test_take_output();
  }
};

TEST_F(Broadcast, EnterMeansNoAttachmentAndABlankSubjectAborts) {
  std::string out = run("\r\r");
  EXPECT_NE(out.find("Enter Subject:"), std::string::npos);
  EXPECT_NE(out.find("Aborted!"), std::string::npos);
  EXPECT_TRUE(netmail_destinations().empty());
}

TEST_F(Broadcast, AttachPathOfTenBlanksIsReportedAsMissing) {
  // Ten blanks compare equal to the dialogue's ten-blank string, not below it, so the path reaches
  // the file check. Three blanks sort below it and return silently.
  std::string out = run("Y          \r\r");
  EXPECT_NE(out.find("does not exist!"), std::string::npos);
  out = run("Y   \r");
  EXPECT_EQ(out.find("does not exist!"), std::string::npos);
  EXPECT_EQ(out.find("Aborted!"), std::string::npos);
}

TEST_F(Broadcast, MessageGoesToEveryOtherNodeLinkedOrNot) {
  become(2, "1:1/2", {make_node("1:1/1", 1, "One", false), make_node("1:1/2", 2, "Two", true),
                      make_node("1:1/3", 3, "Three", false)});
  od_test_begin(true);  // the sysop's console has the full-screen editor
  // A one-letter subject, a text, Ctrl-Z and Save.
  std::string out = run("N" "S\r" "Hello sysops\r" "\x1a" "S" "\r" "\r");
  if (netmail_destinations().empty()) FAIL() << "the editor did not take the text:\n" << out;
  EXPECT_EQ(netmail_destinations(), (std::vector<int>{1, 3}));
  EXPECT_EQ(netmail_subject(1), "S");
  std::string m = read_file("netmail/1.msg");
  EXPECT_NE(m.find("Hello sysops"), std::string::npos);
  // c_str() cuts the message at its first NUL, so only the leading field is compared.
  EXPECT_EQ(std::string(m.c_str()), "Sysop");
}

TEST_F(Broadcast, AnAttachedFileStaysAfterSending) {
  become(1, "1:1/1", {make_node("1:1/2", 2, "Two", false)});
  write_file("NEWS.TXT", "news");
  od_test_begin(true);
  run("Y" + dir_ + "NEWS.TXT\r" "Read this\r" "\x1a" "S" "\r");
  ASSERT_EQ(netmail_destinations(), (std::vector<int>{2}));
  EXPECT_EQ(netmail_subject(1), dir_ + "NEWS.TXT");
  std::string m = read_file("netmail/1.msg");
  ASSERT_GE(m.size(), 190u);
  EXPECT_EQ(get_le16(m, 186), 0x0111);
  // That the file stays is judged from the message text, which must not carry this flag.
  EXPECT_EQ(m.find("FLAGS KFS"), std::string::npos);
  EXPECT_NE(m.find("Read this"), std::string::npos);
}

}  // namespace
}  // namespace league_test
