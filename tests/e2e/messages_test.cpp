// Two callers of one BBS leave each other messages: with the full-screen
// editor and with the line editor, read at login page by page, answered with
// a quote, and the answer found at the next main menu; and a message for a
// player of another BBS of the league lands in its outbound league file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/byte_order.h"
#include "records/player_dat_test_support.h"
#include "records/player_record.h"
#include "tests/e2e/door_steps.h"
#include "tests/harness/harness.h"

namespace harness {
namespace {

// Builds one PLAYER.DAT record as raw bytes, so that a test can join several into a whole file.
// The account given must match the record's place there, and it also names the mailbox: Bob,
// account 1, gets his mail in 1.MSG, and Alice, account 0, in 0.MSG. Both names must fit their
// record fields with the closing NUL.
std::string player_bytes(int16_t account, const char* handle, const char* real_name,
                         int16_t bbs, uint32_t wealth) {
  PlayerRecord record;
  record.account = account;
  std::strcpy(record.handle, handle);
  std::strcpy(record.real_name, real_name);
  record.home_bbs = bbs;
  record.wealth = wealth;
  for (auto& colour : record.board)
    for (auto& piece : colour) piece = PIECE_IN_START;
  return player_dat::record_bytes(record);
}

// The user is the real name from PLAYER.DAT, not the handle. The ansi flag also decides which
// message editor the caller gets: full-screen when true, line by line when false.
CallerOptions caller_options(const char* user, bool ansi) {
  CallerOptions o;
  o.user_name = user;
  o.ansi = ansi;
  o.mode = LinkMode::Stdio;
  return o;
}

// True once the main menu stands.
bool reach_main_menu(ScriptedCaller& caller) { return caller.wait_for_text(kMenuPrompt, 8000); }

// The texts of the records of a mailbox file.
std::vector<std::string> mailbox_texts(const std::string& bytes) {
  // A record is a 76-byte header, with the text length in its last two bytes, and then the text.
  // The next header follows at once: a text of 8 bytes at the start of the file puts it at 84. A
  // cut-off record ends the walk, and the texts before it are still returned.
  std::vector<std::string> texts;
  size_t at = 0;
  while (at + 76 <= bytes.size()) {
    int16_t length = get_le16_signed(bytes, at + 74);
    // The negative test must come first. Added to an unsigned offset, a length of -1 would pass
    // the bounds test, and -76 would leave the offset where it was and loop forever.
    if (length < 0 || at + 76 + length > bytes.size()) break;
    texts.push_back(bytes.substr(at + 76, length));
    at += 76 + length;
  }
  return texts;
}

class MessagesEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // Written before any caller starts. GoogleTest builds a new fixture for each test, so no
    // mailbox passes from one test to another.
    dir.write_file("PLAYER.DAT", player_bytes(0, "Alice", "Alice Able", 0, 100) +
                                     player_bytes(1, "Bob", "Bob Baker", 0, 50));
  }
  GameDir dir;
};

TEST_F(MessagesEndToEnd, TwoCallersWriteReadAndAnswer) {
  {  // Alice on an ANSI terminal, with the full-screen editor.
    ScriptedCaller alice(dir, caller_options("Alice Able", true));
    bool menu = reach_main_menu(alice);
    ASSERT_TRUE(menu) << alice.screen_dump();
    alice.send("S");
    STEP(alice, "view the list of players", "N");
    STEP(alice, "Enter the name", "bo\r");
    STEP(alice, "Do you mean Bob", "Y");
    STEP(alice, "To: Bob", "Hello Bob, from the full-screen editor.");
    alice.pump(200);
    alice.send("\x1a");  // the editor's menu
    STEP(alice, "Save Message", "S");
    STEP(alice, "Message sent.", " ");
    quit_door(alice);
  }
  ASSERT_EQ(mailbox_texts(dir.read_file("1.MSG")).size(), 1u);
  EXPECT_NE(mailbox_texts(dir.read_file("1.MSG"))[0].find("Hello Bob, from the full-screen"),
            std::string::npos);

  {  // Alice on a plain terminal, with the line editor: 15 rows, 30 shown lines.
    ScriptedCaller alice(dir, caller_options("Alice Able", false));
    STEP(alice, kMenuPrompt, "S");
    STEP(alice, "view the list of players", "N");
    STEP(alice, "Enter the name", "bob\r");
    STEP(alice, "Do you mean Bob", "Y");
    ASSERT_TRUE(alice.wait_for_text("Use Ctrl-Z, Ctrl-K, or Escape to save message"));
    for (int row = 1; row <= 15; ++row) alice.send("Row number " + std::to_string(row) + "\r");
    STEP(alice, "Message sent.", " ");
    quit_door(alice);
  }
  std::vector<std::string> texts = mailbox_texts(dir.read_file("1.MSG"));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1].substr(0, 14), "Row number 1\r\n");

  {  // Bob sees both at login, page by page, and answers the second with a quote.
    ScriptedCaller bob(dir, caller_options("Bob Baker", true));
    STEP(bob, "From: Alice", "");
    STEP(bob, "Hello Bob, from the full-screen editor.", "");
    STEP(bob, "Press any key to continue", " ");
    STEP(bob, "Do you want to reply", "N");
    // Each row one line: the 15 rows fill one page, and no empty page follows.
    ASSERT_TRUE(bob.wait_for_text("Row number 1")) << bob.screen_dump();
    EXPECT_TRUE(bob.wait_for_text("Row number 15")) << bob.screen_dump();  // the page may still be coming
    EXPECT_EQ(bob.screen_row(8), "Row number 1") << bob.screen_dump();
    EXPECT_EQ(bob.screen_row(9), "Row number 2") << bob.screen_dump();
    bob.send(" ");
    STEP(bob, "Do you want to reply", "Y");
    EXPECT_FALSE(bob.screen().ever_showed("<Continued>"));
    STEP(bob, "Do you want to quote the original message", "Y");
    STEP(bob, "To: Alice", "");
    STEP(bob, ">Row number 1", "Thanks!");
    bob.pump(200);
    bob.send("\x1a");
    STEP(bob, "Save Message", "S");
    STEP(bob, "Message sent.", " ");
    quit_door(bob);
  }
  EXPECT_FALSE(dir.exists("1.MSG"));
  EXPECT_FALSE(dir.exists("1.TMP"));
  std::vector<std::string> replies = mailbox_texts(dir.read_file("0.MSG"));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].substr(0, 15), ">Row number 1\r\n");
  EXPECT_NE(replies[0].find("Thanks!"), std::string::npos);

  {  // Alice finds the answer when she comes back.
    ScriptedCaller alice(dir, caller_options("Alice Able", false));
    STEP(alice, "From: Bob", "");
    STEP(alice, ">Row number 1", "");
    bool shown = false;
    for (int page = 0; page < 4 && !shown; ++page) {
      alice.pump(200);
      shown = alice.screen().ever_showed("Thanks!");
      alice.send(" ");
    }
    EXPECT_TRUE(shown) << alice.screen_dump();
    STEP(alice, "Do you want to reply", "N");
    quit_door(alice);
  }
  EXPECT_FALSE(dir.exists("0.MSG"));
}

// The line editor's most, 15 lines, fills one page of the reader.
TEST_F(MessagesEndToEnd, ALineEditorMessageIsReadOnOnePageOnAnsi) {
  std::string foreign = std::string("Mallory") + std::string(14, '\0') + "Mal" +
                        std::string(48, '\0') + std::string("\x07\x00", 2);
  std::string text = "Look \x1b[2J here\r\n";
  foreign += static_cast<char>(text.size());
  foreign += '\0';
  dir.write_file("1.MSG", foreign + text);
  {
    ScriptedCaller alice(dir, caller_options("Alice Able", false));
    bool menu = reach_main_menu(alice);
    ASSERT_TRUE(menu) << alice.screen_dump();
    alice.send("S");
    STEP(alice, "view the list of players", "N");
    STEP(alice, "Enter the name", "b\r");
    STEP(alice, "Do you mean Bob", "Y");
    ASSERT_TRUE(alice.wait_for_text("Use Ctrl-Z, Ctrl-K, or Escape to save message"));
    alice.send("A `bright red`red word\r");
    for (int row = 2; row <= 14; ++row) alice.send("Row number " + std::to_string(row) + "\r");
    alice.send("Last row, saved with Ctrl-Z\x1a");
    STEP(alice, "Message sent.", " ");
    quit_door(alice);
  }
  ASSERT_EQ(mailbox_texts(dir.read_file("1.MSG")).size(), 2u);
  ScriptedCaller bob(dir, caller_options("Bob Baker", true));
  // First the message that came from elsewhere, with an escape sequence in it.
  ASSERT_TRUE(bob.wait_for_text("From: Mallory")) << bob.screen_dump();
  STEP(bob, "[2J here", " ");
  STEP(bob, "Do you want to reply", "N");
  ASSERT_TRUE(bob.wait_for_text("From: Alice on Zarlo Test BBS")) << bob.screen_dump();
  ASSERT_TRUE(bob.wait_for_text("Last row, saved with Ctrl-Z")) << bob.screen_dump();
  EXPECT_EQ(bob.screen_row(6).find("From: Alice"), 6u) << bob.screen_dump();
  EXPECT_EQ(bob.screen_row(9), "Row number 2") << bob.screen_dump();
  EXPECT_EQ(bob.screen_row(22), "Last row, saved with Ctrl-Z") << bob.screen_dump();
  // The colour code works: the word stands in bright red.
  bool coloured = false;
  for (int row = 1; row <= 25 && !coloured; ++row) {
    size_t at = bob.screen_row(row).find("A red word");
    if (at == std::string::npos) continue;
    coloured = true;
    for (int i = 2; i < 5; ++i) EXPECT_EQ(12, bob.cell(row, static_cast<int>(at) + 1 + i).fg) << bob.screen_dump();
  }
  EXPECT_TRUE(coloured) << bob.screen_dump();
  bob.send(" ");
  STEP(bob, "Do you want to reply", "N");
  EXPECT_FALSE(bob.screen().ever_showed("<Continued>"));
  ASSERT_TRUE(bob.wait_for_text(kMenuPrompt)) << bob.screen_dump();
  // The escape sequence of the text does not work; the colour code is no text.
  std::string raw = bob.raw_output();
  EXPECT_EQ(raw.find("\x1b[2J here"), std::string::npos);
  EXPECT_NE(raw.find(" [2J here"), std::string::npos);
  EXPECT_EQ(raw.find("`bright red`"), std::string::npos);
  quit_door(bob);
  EXPECT_FALSE(dir.exists("1.MSG"));
  EXPECT_FALSE(dir.exists("1.TMP"));
}

TEST_F(MessagesEndToEnd, AMessageForAPlayerOfBbsThreeGoesToItsLeagueFile) {
  dir.config.league = "ZR";
  dir.config.this_bbs_address = "1:100/1";
  dir.write_config();
  InterBbsFile league;
  // The address of node 1 is this BBS's own, which makes Alice a local player and Carol, with home
  // BBS 3, a remote one.
  league.nodes = {{"1:100/1", 1, "Home BBS", "", ""}, {"1:100/3", 3, "Third BBS", "", ""}};
  dir.write_interbbs(league);
  dir.write_file("PLAYER.DAT", player_bytes(0, "Alice", "Alice Able", 1, 100) +
                                   player_bytes(1, "Carol", "Carol Cook", 3, 70));
  ScriptedCaller alice(dir, caller_options("Alice Able", false));
  bool menu = reach_main_menu(alice);
  ASSERT_TRUE(menu) << alice.screen_dump();
  alice.send("S");
  STEP(alice, "view the list of players", "N");
  STEP(alice, "Enter the name", "car\r");
  STEP(alice, "Do you mean Carol", "Y");
  STEP(alice, "To: Carol on Third BBS", "Hi Carol\x1a");
  STEP(alice, "Message sent.", " ");
  quit_door(alice);
  std::string bytes = dir.read_file("OUT/QEL_ZR_M.3");
  // The league header is 148 bytes: the addressee's handle at 0 and real name at 21, the sender's
  // at 72 and 93, the sender's BBS number at 144 and the text length at 146. The text is 8 bytes,
  // as Ctrl-Z came without Enter.
  ASSERT_EQ(bytes.size(), 148u + 8u);
  // The NUL is compared too, which proves that the name ends there.
  EXPECT_EQ(bytes.substr(0, 6), std::string("Carol\0", 6));
  EXPECT_EQ(bytes.substr(21, 11), std::string("Carol Cook\0", 11));
  EXPECT_EQ(bytes.substr(72, 6), std::string("Alice\0", 6));
  EXPECT_EQ(bytes.substr(93, 11), std::string("Alice Able\0", 11));
  EXPECT_EQ(get_le16_signed(bytes, 144), 1);
  EXPECT_EQ(get_le16_signed(bytes, 146), 8);
  EXPECT_EQ(bytes.substr(148), "Hi Carol");
  // Carol has account 1 in the local PLAYER.DAT, yet no local mailbox may appear for her.
  EXPECT_FALSE(dir.exists("1.MSG"));
}

}  // namespace
}  // namespace harness
