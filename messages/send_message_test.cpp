/*
 * Feeds scripted keys to send_message and find_recipient through an in-memory terminal, then
 * checks the printed text, the program-wide recipient and the bytes of the stored files. A key
 * string must answer the prompts in the order they appear: list or quit, name and Enter, yes or no
 * per match, text and its ending key, then one key for the closing message. Reply tests skip the
 * choice of addressee, so they fill recipient and message_text themselves before the call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "doorkit/testing/memory_link.h"
#include "messages/messages.h"
#include "messages/test_support.h"
#include "frame/run_state.h"

namespace {

class SendMessageTest : public MessagesTest {
 protected:
  // The account numbers the mailbox file, so Dan's mail lands in 1.MSG. Wealth order (Anna, Brian,
  // Dan, Zed, Caller) differs from account order, which lets a test tell the two apart. Only Brian
  // lives on another BBS.
  void SetUp() override {
    MessagesTest::SetUp();
    add_player(0, "Caller", "Carl Caller", 1, 10);
    add_player(1, "Dan", "Dan Dare", 1, 100);
    add_player(2, "Anna", "Anna Karen", 1, 500);
    add_player(3, "Brian", "Brian Blue", 3, 300);
    add_player(4, "Zed", "Zed Zarlo", 1, 50);
  }
  // Runs `action` on the memory link with the keys; the output.
  template <typename F>
  std::string with_keys(bool ansi, const std::string& keys, F action) {
    od_test_begin(ansi);
    od_test_feed_keys(keys);
    action();
    std::string output = od_test_take_output();
    od_test_end();
    return output;
  }
  // `header` is the distance from the start of the file to the text. The mailbox header is its
  // last MAILBOX_HEADER_SIZE bytes, so in a league file the addressee's names before it are
  // skipped.
  MailboxRecord only_record(const std::string& bytes, size_t header) {
    MailboxRecord record;
    int16_t length = -1;
    EXPECT_GE(bytes.size(), header);
    // EXPECT_GE records a failure but does not stop the helper; this return keeps the decoder from
    // reading outside a short file.
    if (bytes.size() < header) return record;
    decode_mailbox_header(reinterpret_cast<const uint8_t*>(bytes.data()) + header -
                              MAILBOX_HEADER_SIZE,
                          &record, &length);
    // Equality also proves that there is just one record, as a second would make the file longer.
    // A length still at -1 cannot pass: the sum would be header - 1.
    EXPECT_EQ(bytes.size(), header + static_cast<size_t>(length));
    record.text = bytes.substr(header);
    return record;
  }
};

TEST_F(SendMessageTest, MatchesAreOfferedInWealthOrder) {
  int result = 0;
  // The two N keys refuse Anna (500) and Brian (300), and Y takes Dan (100).
  std::string out = with_keys(false, "NNY", [&] { result = find_recipient(run_site(), "an"); });
  EXPECT_EQ(result, 0);
  EXPECT_STREQ(recipient.handle, "Dan");
  EXPECT_STREQ(recipient.real_name, "Dan Dare");
  EXPECT_EQ(recipient.account, 1);
  EXPECT_EQ(recipient.home_bbs, 1);
  EXPECT_EQ(recipient.wealth, 100u);
  size_t anna = out.find("Do you mean Anna on Home BBS");
  size_t brian = out.find("Do you mean Brian on Third BBS");
  size_t dan = out.find("Do you mean Dan on Home BBS");
  ASSERT_NE(anna, std::string::npos) << out;
  ASSERT_NE(brian, std::string::npos);
  ASSERT_NE(dan, std::string::npos);
  EXPECT_LT(anna, brian);
  EXPECT_LT(brian, dan);
}

TEST_F(SendMessageTest, EnterTakesTheFirstMatch) {
  int result = -1;
  with_keys(false, "\r", [&] { result = find_recipient(run_site(), "AN"); });
  EXPECT_EQ(result, 0);
  EXPECT_STREQ(recipient.handle, "Anna");
}

TEST_F(SendMessageTest, AnEmptyNameMatchesEveryPlayer) {
  int result = 0;
  // Five N keys refuse all five players, and x answers the pause after the error text.
  std::string out = with_keys(false, "NNNNNx", [&] { result = find_recipient(run_site(), ""); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(count_of(out, "Do you mean"), 5u);
  EXPECT_NE(out.find(" is an Invalid Name!  List the players for valid names."),
            std::string::npos);
}

TEST_F(SendMessageTest, ToAPlayerOfThisBbsGoesToTheMailbox) {
  with_keys(false, "Ndan\rYHello there\x1a" " ", [&] { send_message(run_site(), od_terminal(), caller, 0); });
  MailboxRecord record = only_record(read_file("1.MSG"), MAILBOX_HEADER_SIZE);
  EXPECT_STREQ(record.sender_handle, "Caller");
  EXPECT_STREQ(record.sender_real_name, "Carl Caller");
  EXPECT_EQ(record.sender_bbs, 1);
  EXPECT_EQ(record.text, "Hello there");
  EXPECT_FALSE(exists("OUT/QEL_ZR_M.3"));
}

// The sender written into the message is the caller handed in.
TEST_F(SendMessageTest, TheMessageIsSignedByTheCallerWhoSendsIt) {
  PlayerRecord sender = caller;
  std::strcpy(sender.handle, "Visitor");
  std::strcpy(sender.real_name, "Vera Visitor");
  // BBS 4 differs from the site's own number, yet the message still goes to 1.MSG: the route
  // depends on the addressee's BBS, not the sender's.
  sender.home_bbs = 4;
  with_keys(false, "Ndan\rYHi Dan\x1a" " ", [&] { send_message(run_site(), od_terminal(), sender, 0); });
  MailboxRecord record = only_record(read_file("1.MSG"), MAILBOX_HEADER_SIZE);
  EXPECT_STREQ(record.sender_handle, "Visitor");
  EXPECT_STREQ(record.sender_real_name, "Vera Visitor");
  EXPECT_EQ(record.sender_bbs, 4);
  EXPECT_EQ(record.text, "Hi Dan");
}

TEST_F(SendMessageTest, ToAPlayerOfBbsThreeGoesToItsLeagueFile) {
  std::string out = with_keys(false, "Nbri\rYHi Brian\x1a" " ", [&] { send_message(run_site(), od_terminal(), caller, 0); });
  EXPECT_NE(out.find("To: Brian on Third BBS"), std::string::npos);
  std::string bytes = read_file("OUT/QEL_ZR_M.3");
  ASSERT_GE(bytes.size(), LEAGUE_MESSAGE_HEADER_SIZE);
  // The explicit lengths count the terminating zero, so the comparison also proves where each name
  // ends. The real name starts at byte 21, after the handle's field.
  EXPECT_EQ(std::string(bytes.data(), 6), std::string("Brian\0", 6));
  EXPECT_EQ(std::string(bytes.data() + 21, 11), std::string("Brian Blue\0", 11));
  MailboxRecord record = only_record(bytes, LEAGUE_MESSAGE_HEADER_SIZE);
  EXPECT_STREQ(record.sender_handle, "Caller");
  EXPECT_EQ(record.text, "Hi Brian");
  // Brian's account is 3 as well, so a record wrongly put in a local mailbox would appear under
  // this name.
  EXPECT_FALSE(exists("3.MSG"));
}

TEST_F(SendMessageTest, MessagesAreAppended) {
  with_keys(false, "Ndan\rYone\x1a" " ", [&] { send_message(run_site(), od_terminal(), caller, 0); });
  with_keys(false, "Ndan\rYtwo\x1a" " ", [&] { send_message(run_site(), od_terminal(), caller, 0); });
  std::string bytes = read_file("1.MSG");
  // Two headers plus three bytes for each text, 6 in all.
  EXPECT_EQ(bytes.size(), 2 * MAILBOX_HEADER_SIZE + 6);
  EXPECT_EQ(bytes.substr(MAILBOX_HEADER_SIZE, 3), "one");
  EXPECT_EQ(bytes.substr(bytes.size() - 3), "two");
}

TEST_F(SendMessageTest, AnUnknownNameAsksAgainAndQuitLeaves) {
  // The first round finds nobody; the second finds Dan but refuses him. Both end in the same error
  // text and a pause that takes x, then the list question returns and Q leaves.
  std::string out = with_keys(false, "Nnobody\rxNdan\rNxQ", [&] { send_message(run_site(), od_terminal(), caller, 0); });
  EXPECT_EQ(count_of(out, "is an Invalid Name!"), 2u);
  EXPECT_FALSE(exists("1.MSG"));
}

TEST_F(SendMessageTest, CtrlCStoresNothing) {
  // No key follows Ctrl-C because an abort shows no closing message.
  with_keys(false, "Ndan\rYHello\x03", [&] { send_message(run_site(), od_terminal(), caller, 0); });
  EXPECT_FALSE(exists("1.MSG"));
}

TEST_F(SendMessageTest, CtrlZOnAnEmptyRowStoresCrLf) {
  // Ending at once still counts as a text to store, unlike Ctrl-C.
  with_keys(false, "Ndan\rY\x1a" " ", [&] { send_message(run_site(), od_terminal(), caller, 0); });
  EXPECT_EQ(only_record(read_file("1.MSG"), MAILBOX_HEADER_SIZE).text, "\r\n");
}

TEST_F(SendMessageTest, AReplyOnAPlainTerminalStartsEmpty) {
  recipient = PlayerEntry{};
  std::strcpy(recipient.handle, "Zed");
  recipient.account = 4;
  recipient.home_bbs = 1;
  std::strcpy(message_text, "Hi\r\nBye");
  // The line editor starts empty: no quote is offered that would not come.
  std::string out = with_keys(false, "new\x1a" " ", [&] { send_message(run_site(), od_terminal(), caller, 1); });
  EXPECT_EQ(out.find("quote"), std::string::npos) << out;
  EXPECT_EQ(only_record(read_file("4.MSG"), MAILBOX_HEADER_SIZE).text, "new");
}

TEST_F(SendMessageTest, AQuotedReplyOnAnAnsiTerminalKeepsTheQuote) {
  recipient = PlayerEntry{};
  std::strcpy(recipient.handle, "Zed");
  recipient.account = 4;
  recipient.home_bbs = 1;
  std::strcpy(message_text, "Hi\r\nBye");
  // Ctrl-Z opens the editor's menu, S saves.
  with_keys(true, "Y\x1aS" " ", [&] { send_message(run_site(), od_terminal(), caller, 1); });
  std::string text = only_record(read_file("4.MSG"), MAILBOX_HEADER_SIZE).text;
  EXPECT_EQ(text, ">Hi\r\n>Bye\r\n");
}

TEST_F(SendMessageTest, TheAnswerStartsOnALineAfterTheQuote) {
  recipient = PlayerEntry{};
  std::strcpy(recipient.handle, "Zed");
  recipient.account = 4;
  recipient.home_bbs = 1;
  std::strcpy(message_text, "Hi\r\nBye");  // saved in the middle of its last row
  with_keys(true, "YThanks\x1aS" " ", [&] { send_message(run_site(), od_terminal(), caller, 1); });
  // The line end after the quoted Bye comes from end_with_line_end, as message_text has none
  // there. The one after Thanks was not typed either; the plain terminal's editor stores its last
  // row without one.
  EXPECT_EQ(only_record(read_file("4.MSG"), MAILBOX_HEADER_SIZE).text, ">Hi\r\n>Bye\r\nThanks\r\n");
}

}  // namespace
