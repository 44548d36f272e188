/*
 * Drives read_messages from scripted keystrokes and checks two things: what the caller saw and
 * which files are left. A test writes mailbox bytes to "<account>.MSG" or a leftover
 * "<account>.TMP", feeds the keys, then looks at the output and at the .MSG, .TMP, .BAD and OUT
 * files. The key string has to match the prompts in order: one key for each page shown, then Y or
 * N for the reply question, then whatever an answer asks for. Damaged input is made by altering or
 * cutting the bytes of a well-formed record.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "doorkit/testing/memory_link.h"
#include "messages/messages.h"
#include "messages/test_support.h"
#include "frame/run_state.h"

namespace {

// Two players exist before each test. Account 0 is the caller whose mailbox is read, and account
// 1, "Dan", is the local sender an answer can be resolved to.
class ReadMessagesTest : public MessagesTest {
 protected:
  void SetUp() override {
    MessagesTest::SetUp();
    add_player(0, "Caller", "Carl Caller", 1, 10);
    add_player(1, "Dan", "Dan Dare", 1, 100);
    caller.account = 0;
  }
  // Builds the file bytes of one record through the program's own encoder. The handle is copied
  // without a bound, so it may have at most 20 characters. The fields start zeroed, so equal
  // arguments give equal bytes, which lets a test compare a whole file with a freshly built
  // record.
  static std::string record(const char* handle, int16_t bbs, const std::string& text) {
    MailboxRecord r;
    std::strcpy(r.sender_handle, handle);
    std::strcpy(r.sender_real_name, "Real Name");
    r.sender_bbs = bbs;
    r.text = text;
    return encode_mailbox_record(r);
  }
  // The text of the output without its ANSI sequences.
  static std::string without_escapes(const std::string& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] != '\x1b') {
        text += bytes[i];
        continue;
      }
      // A sequence runs from ESC [ to its final byte in 0x40..0x7e. The inner loop stops on that
      // byte and the outer ++i steps over it: for ESC [ 2 J, i goes from ESC to '2', stops at 'J',
      // and copying resumes after it. An ESC without '[' is dropped alone.
      if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
        i += 2;
        while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7e)) ++i;
      }
    }
    return text;
  }
  std::string read_with_keys(bool ansi, const std::string& keys) {
    od_test_begin(ansi);
    od_test_feed_keys(keys);
    read_messages(run_site(), od_terminal(), caller);
    std::string out = od_test_take_output();
    // Collected while the test session is still open, and replaced on each call, so a test must
    // look at waited_ before it reads again.
    waited_ = od_test_waited_screens();
    od_test_end();
    return out;
  }
  std::vector<std::string> waited_;  // the screens of the last read_with_keys
};

TEST_F(ReadMessagesTest, NoMailboxShowsNothingAndMakesNoFile) {
  std::string out = read_with_keys(false, "");
  EXPECT_EQ(out, "");
  EXPECT_FALSE(exists("0.MSG"));
  EXPECT_FALSE(exists("0.TMP"));
}

TEST_F(ReadMessagesTest, EachMessageIsShownOnceAndTheFilesGo) {
  write_file("0.MSG", record("Dan", 1, "First\r\n") + record("Zed", 4, "Second"));
  // Two keys for each record: x leaves the page, N declines to answer.
  std::string out = read_with_keys(false, "xNxN");
  size_t first = out.find("From: Dan on Home BBS");
  size_t second = out.find("From: Zed on Fourth BBS");
  ASSERT_NE(first, std::string::npos) << out;
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_NE(out.find("First\r\n"), std::string::npos);
  EXPECT_EQ(out.find("First\r\n\r\n"), std::string::npos) << "one line, not a line and an empty one";
  EXPECT_NE(out.find("Second\r\n"), std::string::npos);  // the unfinished last line
  EXPECT_EQ(count_of(out, "Do you want to reply to this message"), 2u);
  EXPECT_FALSE(exists("0.MSG"));
  EXPECT_FALSE(exists("0.TMP"));
  // The working copy was removed after its last record, so a second read has nothing to show and
  // needs no keys.
  EXPECT_EQ(read_with_keys(false, ""), "");
}

TEST_F(ReadMessagesTest, LinesFillPagesOfFifteen) {
  struct Case {
    int lines;
    size_t pages;
  };
  // A key after each page and the reply question; a page that the text
  // fills exactly has no empty page after it.
  for (Case c : {Case{40, 3}, Case{15, 1}, Case{16, 2}, Case{30, 2}}) {
    std::string text;
    for (int i = 0; i < c.lines; ++i) text += "line " + std::to_string(i) + "\r\n";
    write_file("0.MSG", record("Dan", 1, text));
    std::string out = without_escapes(read_with_keys(true, std::string(c.pages, 'x') + "N"));
    // Each page as the caller waits on it, with its header.
    size_t continued = 0, headers = 0;
    for (const std::string& screen : waited_) {
      continued += screen.find("From: Dan on Home BBS <Continued>") != std::string::npos;
      headers += screen.find("From: ") != std::string::npos;
    }
    EXPECT_EQ(continued, c.pages - 1) << c.lines;
    EXPECT_EQ(headers, c.pages) << c.lines;
    EXPECT_NE(waited_.at(0).find("line " + std::to_string(std::min(c.lines, 15) - 1)), std::string::npos)
        << waited_.at(0);
    EXPECT_EQ(waited_.at(0).find("line 15"), std::string::npos) << waited_.at(0);
    EXPECT_EQ(count_of(out, "line " + std::to_string(c.lines - 1)), 1u);
    EXPECT_FALSE(exists("0.TMP"));
  }
}

// The question of an answer stands below the text: a short message stays
// whole on the screen beside it.
TEST_F(ReadMessagesTest, TheReplyQuestionLeavesTheMessageInSight) {
  std::string text;
  // The text starts on row 8, so twelve lines fill rows 8 to 19 and end just above the question,
  // which begins on row 20.
  for (int i = 0; i < 12; ++i) text += "line " + std::to_string(i) + "\r\n";
  write_file("0.MSG", record("Dan", 1, text));
  od_test_begin(true);
  od_test_feed_keys("x");  // then the call ends at the question, as it waits
  // The one key leaves the page; with no input left, the question ends the call by throwing. The
  // session is therefore run by hand here, since read_with_keys would be left before it collected
  // the screens.
  EXPECT_THROW(read_messages(run_site(), od_terminal(), caller), OdExitCalled);
  const std::string asked = od_test_waited_screens().back();
  od_test_end();
  ASSERT_NE(asked.find("Do you want to reply"), std::string::npos) << asked;
  for (int i = 0; i < 12; ++i)
    EXPECT_NE(asked.find("line " + std::to_string(i)), std::string::npos) << "line " << i << "\n" << asked;
}

// The editors end lines with CR LF; a message from elsewhere may end them
// with CR or LF alone.  Each ends one line; LF CR is two line ends.
TEST_F(ReadMessagesTest, EachLineEndGivesOneLine) {
  struct Case {
    const char* text;
    const char* shown;
  };
  // In "one\r\r\ntwo" the first CR has no LF after it and ends "one"; the following CR LF is a
  // pair and ends an empty line. In "one\n\rtwo" LF and CR each end a line, which gives the same
  // result.
  const Case cases[] = {
      {"one\r\ntwo\r\n", "one\r\ntwo\r\n"},
      {"one\rtwo\r", "one\r\ntwo\r\n"},
      {"one\ntwo", "one\r\ntwo\r\n"},
      {"one\r\n\r\ntwo", "one\r\n\r\ntwo\r\n"},  // an empty line the writer typed
      {"one\n\rtwo", "one\r\n\r\ntwo\r\n"},
      {"one\r\r\ntwo", "one\r\n\r\ntwo\r\n"},
  };
  for (const Case& c : cases) {
    write_file("0.MSG", record("Dan", 1, c.text));
    const std::string out = read_with_keys(false, "xN");
    const std::string header = "From: Dan on Home BBS\n\r\n\r";
    const size_t from = out.find(header);
    ASSERT_NE(from, std::string::npos) << out;
    const size_t text_at = from + header.size();
    // The text is taken as what lies between the header and the first run of 25 blanks, so no case
    // may contain such a run itself.
    const size_t end = out.find(std::string(25, ' '), text_at);  // the key prompt's blanks
    ASSERT_NE(end, std::string::npos) << out;
    EXPECT_EQ(out.substr(text_at, end - text_at), c.shown) << c.text;
  }
}

TEST_F(ReadMessagesTest, PlainTerminalsRepeatTheFirstHeader) {
  std::string text;
  // Twenty lines give pages of 15 and 5, hence two headers and two page keys before the N. The
  // "Continued" form is used on ANSI terminals only.
  for (int i = 0; i < 20; ++i) text += "row\r\n";
  write_file("0.MSG", record("Dan", 1, text));
  std::string out = read_with_keys(false, "xxN");
  EXPECT_EQ(count_of(out, "From: Dan on Home BBS\r\n"), 0u);  // "\n\r" ends it
  EXPECT_EQ(count_of(out, "From: Dan on Home BBS"), 2u);
  EXPECT_EQ(count_of(out, "Continued"), 0u);
}

TEST_F(ReadMessagesTest, TextIsCutAfter1126Characters) {
  // The a's fill the 1126 shown characters exactly, so the b is the first one dropped. The line
  // has no line end and is printed by the final flush.
  write_file("0.MSG", record("Dan", 1, std::string(1126, 'a') + "bcdef"));
  std::string out = read_with_keys(false, "xN");
  EXPECT_NE(out.find(std::string(1126, 'a')), std::string::npos);
  EXPECT_EQ(out.find('b'), out.find("bright") == std::string::npos ? std::string::npos
                                                                    : out.find('b'));
  EXPECT_EQ(out.find("abcdef"), std::string::npos);
  EXPECT_EQ(out.find("aab"), std::string::npos);
}

TEST_F(ReadMessagesTest, ControlCharactersNeverReachTheTerminal) {
  // The session is plain, so an ESC in the output could only have come from the record. The handle
  // and the text are cleaned by different functions, so both carry one.
  write_file("0.MSG", record("Da\x1bn", 1, "evil\x1b[2J\x07\x7f text\r\n"));
  std::string out = read_with_keys(false, "xN");
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_EQ(out.find('\x07'), std::string::npos);
  EXPECT_EQ(out.find('\x7f'), std::string::npos);
  // ESC becomes the blank before "[2J"; BEL and DEL become two blanks which, with the blank
  // already there, make three.
  EXPECT_NE(out.find("evil [2J   text"), std::string::npos);
}

TEST_F(ReadMessagesTest, ALeftoverWorkingCopyIsShownFirst) {
  write_file("0.TMP", record("Dan", 1, "older"));
  write_file("0.MSG", record("Dan", 1, "newer"));
  std::string out = read_with_keys(false, "xNxN");
  size_t older = out.find("older");
  size_t newer = out.find("newer");
  ASSERT_NE(older, std::string::npos) << out;
  ASSERT_NE(newer, std::string::npos);
  EXPECT_LT(older, newer);
  EXPECT_FALSE(exists("0.MSG"));
  EXPECT_FALSE(exists("0.TMP"));
}

TEST_F(ReadMessagesTest, ADamagedRecordEndsTheReadingAndIsKept) {
  std::string bad = record("Zed", 1, "lost");
  // Offset 74 holds the length, low byte first: 0x13 * 256 + 0x88 = 5000, above the limit of 3750.
  bad[74] = static_cast<char>(0x88);  // length 5000
  bad[75] = static_cast<char>(0x13);
  // The 5000 z's supply as many bytes as the length claims, so the record is refused for its
  // length and not because the file ends early.
  write_file("0.MSG", record("Dan", 1, "good") + bad + std::string(5000, 'z'));
  std::string out = read_with_keys(false, "xN");
  EXPECT_NE(out.find("good"), std::string::npos);
  EXPECT_EQ(out.find("zzzz"), std::string::npos);
  EXPECT_EQ(count_of(out, "From: "), 1u);
  EXPECT_FALSE(exists("0.TMP"));
  EXPECT_TRUE(exists("0.BAD"));
}

// The mailbox is the one of the caller handed in, and so is the name a
// damaged copy is kept under; another player's mailbox is left alone.
TEST_F(ReadMessagesTest, OnlyTheGivenCallersMailboxIsRead) {
  write_file("0.MSG", record("Dan", 1, "for account zero"));
  std::string bad = record("Zed", 1, "lost");
  bad[74] = static_cast<char>(0x88);  // length 5000
  bad[75] = static_cast<char>(0x13);
  write_file("1.MSG", record("Dan", 1, "for account one") + bad + std::string(5000, 'z'));
  // Account 1 now reads; account 0's file must keep its exact bytes.
  caller.account = 1;
  std::string out = read_with_keys(false, "xN");
  EXPECT_NE(out.find("for account one"), std::string::npos) << out;
  EXPECT_EQ(out.find("for account zero"), std::string::npos);
  EXPECT_TRUE(exists("1.BAD"));
  EXPECT_FALSE(exists("1.MSG"));
  EXPECT_FALSE(exists("1.TMP"));
  EXPECT_FALSE(exists("0.BAD"));
  EXPECT_EQ(read_file("0.MSG"), record("Dan", 1, "for account zero"));
}

TEST_F(ReadMessagesTest, ARecordCutShortShowsWhatIsThere) {
  std::string cut = record("Dan", 1, "the whole story");
  // Six of the 15 text bytes are missing while the header still says 15. The read comes back Short
  // with "the whole", which is shown like any other message and so takes its own x and N.
  write_file("0.MSG", record("Dan", 1, "first") + cut.substr(0, cut.size() - 6));
  std::string out = read_with_keys(false, "xNxN");
  EXPECT_NE(out.find("first"), std::string::npos);
  EXPECT_NE(out.find("the whole"), std::string::npos);
  EXPECT_FALSE(exists("0.TMP"));
}

TEST_F(ReadMessagesTest, AnswerToAnotherBbsGoesToItsLeagueFile) {
  write_file("0.MSG", record("Far", 4, "Hello from four"));
  // BBS 4 is not this one, so the answer skips the player directory, and "Far" need not be a known
  // player.
  read_with_keys(false, "xYreply\x1a" " ");  // a plain terminal: no quote offered
  std::string bytes = read_file("OUT/QEL_ZR_M.4");
  ASSERT_GE(bytes.size(), LEAGUE_MESSAGE_HEADER_SIZE);
  // The explicit lengths include the NUL, so these checks also prove that the handle ends there.
  // Offset 72 is where the embedded mailbox record starts, with its sender.
  EXPECT_EQ(std::string(bytes.data(), 4), std::string("Far\0", 4));
  EXPECT_EQ(bytes.substr(72, 7), std::string("Caller\0", 7));
  EXPECT_EQ(bytes.substr(LEAGUE_MESSAGE_HEADER_SIZE), "reply");
}

TEST_F(ReadMessagesTest, AnswerToThisBbsFindsTheSenderByHandle) {
  // "DAN" differs in case from the stored "Dan". The match ignores case and takes over the
  // directory entry, whose account 1 decides that the answer lands in 1.MSG.
  write_file("0.MSG", record("DAN", 1, "Hello"));
  read_with_keys(false, "xYback\x1a" " ");
  std::string bytes = read_file("1.MSG");
  ASSERT_EQ(bytes.size(), MAILBOX_HEADER_SIZE + 4);
  EXPECT_EQ(bytes.substr(MAILBOX_HEADER_SIZE), "back");
}

TEST_F(ReadMessagesTest, AnswerToAPlayerWhoIsGone) {
  write_file("0.MSG", record("Gone", 1, "Hello"));
  // The last x answers the "not found" notice, which takes the place of the editor.
  std::string out = read_with_keys(false, "xYx");
  EXPECT_NE(out.find("The user was not found in the database, unable to respond."),
            std::string::npos);
  EXPECT_FALSE(exists("0.TMP"));
}

TEST_F(ReadMessagesTest, AMessageThatArrivesWhileReadingWaitsForTheNextRead) {
  // The caller answers a note to himself: the answer starts a new mailbox.
  write_file("0.MSG", record("Caller", 1, "note to self"));
  // The mailbox was renamed to 0.TMP before it was shown, so the answer creates a fresh 0.MSG.
  // Removing 0.TMP at the end leaves that new file alone.
  std::string out = read_with_keys(false, "xYNagain\x1a" " ");
  EXPECT_EQ(count_of(out, "note to self"), 1u);
  EXPECT_EQ(count_of(out, "again"), 1u) << "typed, not yet read back";
  EXPECT_FALSE(exists("0.TMP"));
  ASSERT_TRUE(exists("0.MSG"));
  out = read_with_keys(false, "xN");
  EXPECT_NE(out.find("again"), std::string::npos);
  EXPECT_FALSE(exists("0.MSG"));
}

}  // namespace
