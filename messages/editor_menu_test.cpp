/*
 * Drives the message editor's menu, the colour help and the sending of a message through an
 * in-memory terminal. Each test opens a terminal, queues its keys before the call that reads them,
 * and checks return values, captured output, screen cells or the mailbox file. The flag given to
 * od_test_begin chooses between the windowed screen and plain output. When the queued keys run out
 * during a key wait, OdExitCalled is thrown, and some tests use that to look at a screen that is
 * still open.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "doorkit/testing/memory_link.h"
#include "messages/messages.h"
#include "messages/test_support.h"
#include "frame/run_state.h"

namespace {

// Joins one row's characters into a string. Screen columns count from 1 but find() counts from 0,
// so text found at offset 7 starts in column 8.
std::string screen_row(int row) {
  std::string text;
  for (int column = 1; column <= OD_SCREEN_COLUMNS; ++column)
    text += static_cast<char>(od_screen_cell(row, column).ch);
  return text;
}

bool screen_contains(const std::string& text) {
  for (int row = 1; row <= OD_SCREEN_ROWS; ++row)
    if (screen_row(row).find(text) != std::string::npos) return true;
  return false;
}

// The help prints its own colours between tildes; what the door prints
// after it must take back-quoted codes again.
bool back_quote_codes_work() {
  // Output left from earlier calls is dropped first, so the check sees just this one print. A code
  // that works leaves no back-quote behind, and the text after it ends with the x.
  od_test_take_output();
  od_printf("`red`x");
  std::string out = od_test_take_output();
  return out.find('`') == std::string::npos && out.back() == 'x';
}

TEST(EditorMenu, ItemsGiveTheirLetters) {
  struct Case {
    std::string keys;
    char expected;
  };
  const Case cases[] = {{"S", 'S'}, {"a", 'A'}, {"C", 'C'}, {"?", '?'}, {"\x1b", 0}};
  for (const Case& c : cases) {
    od_test_begin(true);
    od_test_feed_keys(c.keys);
    EXPECT_EQ(editor_menu(), c.expected) << c.keys;
    od_test_end();
  }
}

TEST(EditorMenu, PlainTerminalsGetNoMenu) {
  od_test_begin(false);
  // The S is queued to show that it isn't taken as a choice: the result is 0 and nothing is drawn.
  od_test_feed_keys("S");
  EXPECT_EQ(editor_menu(), 0);
  EXPECT_EQ(od_test_take_output(), "");
  od_test_end();
}

TEST(EditorMenuHandler, AbortClearsTheBufferAndEnds) {
  od_test_begin(true);
  std::strcpy(message_text, "something");
  od_test_feed_keys("A");
  EXPECT_TRUE(editor_menu_handler());
  EXPECT_EQ(message_text[0], '\0');
  od_test_feed_keys("S");
  EXPECT_TRUE(editor_menu_handler());
  // True means that editing is over, false that it goes on: here ? opens the help, x closes it and
  // the caller is back in the text.
  od_test_feed_keys("?x");
  EXPECT_FALSE(editor_menu_handler());
  od_test_end();
}

TEST(ColourHelp, PlainLayoutShowsTheBackQuotesLiterally) {
  od_test_begin(false);
  od_test_feed_keys("x");
  colour_help();
  // Taken before the colour check below, which discards whatever output is still pending.
  std::string out = od_test_take_output();
  EXPECT_TRUE(back_quote_codes_work());
  od_test_end();
  EXPECT_NE(out.find("Color Help Screen\n\r (Note: you may not be able to see colors, but others "
                     "will)\n\r"),
            std::string::npos);
  EXPECT_NE(out.find("(e.g. `red`) within your message."), std::string::npos);
  EXPECT_NE(out.find("`[Modifier] [Foreground] on [Modifier] [Background]`."), std::string::npos);
  EXPECT_NE(out.find("`Bright white on flashing red`"), std::string::npos);
  EXPECT_NE(out.find("Foreground Colors\n\r"), std::string::npos);
  EXPECT_NE(out.find("  Black     "), std::string::npos);
  EXPECT_NE(out.find("Press any key to continue"), std::string::npos);
}

TEST(ColourHelp, WindowLayoutLeavesTheScreenAsItWas) {
  od_test_begin(true);
  od_set_cursor(5, 10);
  od_printf("The text being edited");
  od_test_feed_keys("x");
  colour_help();
  EXPECT_NE(screen_row(5).find("The text being edited"), std::string::npos);
  EXPECT_FALSE(screen_contains("Color Help Screen"));
  EXPECT_TRUE(back_quote_codes_work());
  od_test_end();
}

TEST(ColourHelp, WindowLayoutPutsItsLinesInPlace) {
  od_test_begin(true);
  // The key wait happens inside; look at the screen from the key source.
  od_test_feed_keys("");
  try {
    colour_help();  // no key: the link ends, with the help on the screen
  } catch (const OdExitCalled&) {
  }
  EXPECT_NE(screen_row(2).find("Color Help Screen"), std::string::npos);
  EXPECT_EQ(screen_row(3).find("If you want to use COLORS in your messages"), 7u);
  EXPECT_EQ(screen_row(4).find("following color names in back-quotes (e.g. `red`)"), 5u);
  EXPECT_EQ(screen_row(9).find("Foreground Colors"), 11u);
  EXPECT_EQ(screen_row(9).find("Background Colors"), 46u);
  EXPECT_EQ(screen_row(15).find("`Blue on grey`"), 39u);
  EXPECT_EQ(screen_row(18).find("< Press any key to continue >"), 21u);
  EXPECT_TRUE(back_quote_codes_work());  // even though the help never ended
  od_test_end();
}

class FullScreenEditorTest : public MessagesTest {
 protected:
  void SetUp() override {
    MessagesTest::SetUp();
    recipient = PlayerEntry{};
    std::strcpy(recipient.handle, "Zed");
    recipient.account = 4;
    recipient.home_bbs = 1;
    // The buffer starts with leftover text, so an editor that kept it would store a message in the
    // empty-text test.
    std::strcpy(message_text, "Original");
  }
};

TEST_F(FullScreenEditorTest, AbortStoresNothing) {
  od_test_begin(true);
  // N is answered before the editor opens and isn't part of the text; Ctrl-Z then opens the menu
  // and A aborts. The literal is split because A is a hex digit and would otherwise be read into
  // the \x1a escape.
  od_test_feed_keys("NHello\x1a" "A");
  send_message(run_site(), od_terminal(), caller, 1);
  od_test_end();
  EXPECT_FALSE(exists("4.MSG"));
}

TEST_F(FullScreenEditorTest, AnEmptyTextStoresNothing) {
  od_test_begin(true);
  od_test_feed_keys("N\x1aS");
  send_message(run_site(), od_terminal(), caller, 1);
  od_test_end();
  EXPECT_FALSE(exists("4.MSG"));
}

TEST_F(FullScreenEditorTest, ColourHelpReturnsToTheEditor) {
  od_test_begin(true);
  // C opens the help, x closes it, and " more" goes on where Hello stopped. Ctrl-Z and S save, and
  // the last blank answers the key wait after sending.
  od_test_feed_keys("NHello\x1a" "Cx more\x1aS" " ");
  send_message(run_site(), od_terminal(), caller, 1);
  EXPECT_NE(screen_row(10).find("Hello more"), std::string::npos) << screen_row(10);
  EXPECT_FALSE(screen_contains("Color Help Screen"));
  od_test_end();
  std::string bytes = read_file("4.MSG");
  ASSERT_GT(bytes.size(), MAILBOX_HEADER_SIZE);
  EXPECT_EQ(bytes.substr(MAILBOX_HEADER_SIZE), "Hello more\r\n");
}

TEST_F(FullScreenEditorTest, DisplayHelpShowsTheKeysAndReturnsToTheEditor) {
  od_test_begin(true);
  od_test_feed_keys("NHello");
  // The menu's fourth item: Down three times and Enter.
  od_test_feed_keys("\x1a\x1b[B\x1b[B\x1b[B\r");
  try {
    send_message(run_site(), od_terminal(), caller, 1);  // the keys run out inside the help's key wait
  } catch (const OdExitCalled&) {
  }
  EXPECT_TRUE(screen_contains("Editor Help"));
  EXPECT_TRUE(screen_contains("erases the character left of the cursor"));
  od_test_end();

  od_test_begin(true);
  // The same help by its letter, closed by x this time. The exact comparison below also shows that
  // the first run, cut off inside the help, stored no record ahead of this one.
  od_test_feed_keys("NHello\x1a?x more\x1aS ");
  send_message(run_site(), od_terminal(), caller, 1);
  EXPECT_FALSE(screen_contains("Editor Help"));
  od_test_end();
  std::string bytes = read_file("4.MSG");
  ASSERT_GT(bytes.size(), MAILBOX_HEADER_SIZE);
  EXPECT_EQ(bytes.substr(MAILBOX_HEADER_SIZE), "Hello more\r\n");
}

TEST_F(FullScreenEditorTest, ASentMessageSaysSoAndAnAbortSaysNothing) {
  od_test_begin(true);
  // No key follows S, so the run stops at the wait after sending, with the notice still on the
  // screen.
  od_test_feed_keys("NHi\x1aS");
  try {
    send_message(run_site(), od_terminal(), caller, 1);
  } catch (const OdExitCalled&) {
  }
  EXPECT_TRUE(screen_contains("Message sent."));
  EXPECT_TRUE(screen_contains("Press Ctrl-Z or Esc for the menu: Save, Abort, Color Help, Display Help"))
      << "the way to the menu stands under the box";
  od_test_end();

  od_test_begin(true);
  od_test_feed_keys("NHi\x1a" "A");
  send_message(run_site(), od_terminal(), caller, 1);
  EXPECT_FALSE(screen_contains("Message sent."));
  od_test_end();
}

TEST_F(FullScreenEditorTest, TheToLineAndTheBoxStandInPlace) {
  od_test_begin(true);
  od_test_feed_keys("NHi\x1aS" " ");
  send_message(run_site(), od_terminal(), caller, 1);
  EXPECT_EQ(screen_row(7).find("To: Zed on Home BBS"), 6u) << screen_row(7);
  // The casts keep codes above 127 from comparing as negative numbers where char is signed.
  EXPECT_EQ(static_cast<unsigned char>(od_screen_cell(9, 4).ch), 218);
  EXPECT_EQ(static_cast<unsigned char>(od_screen_cell(23, 76).ch), 188);
  od_test_end();
}

}  // namespace
