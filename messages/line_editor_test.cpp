/*
 * Runs the whole line editor on a plain in-memory terminal, from the keys fed in to the text left
 * in message_text and the characters printed. run_line_editor does one complete session and copies
 * the results out, while tests that ask which keys were left unread open the terminal themselves.
 * The wrapping rules have their own tests on LineEditorRows; here it is the key mapping, the
 * drawing and the limits that count.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "messages/messages.h"

namespace {

struct LineEditorRun {
  int lines;
  std::string text;
  std::string output;
};

LineEditorRun run_line_editor(const std::string& keys, int width = 75, int max_lines = 15) {
  od_test_begin(false);
  od_test_feed_keys(keys);
  LineEditorRun run;
  run.lines = line_editor(width, max_lines);
  // Copied out because message_text is shared and the next run clears it.
  run.text = message_text;
  run.output = od_test_take_output();
  od_test_end();
  return run;
}

TEST(LineEditor, EditsGiveTheseTexts) {
  struct Case {
    const char* name;
    std::string keys;
    int lines;
    std::string text;
  };
  // Escape on its own saves, while the sequence ESC [ 3 ~ arrives as the Delete key and erases the
  // row. Literals such as "\x7f" "c" are split because c is a hex digit and would be read into the
  // escape.
  const Case cases[] = {
      {"Ctrl-Z on an empty first row", "\x1a", 1, "\r\n"},
      {"Ctrl-K saves too", "ab\x0b", 1, "ab"},
      {"Escape saves too", "ab\x1b", 1, "ab"},
      {"Ctrl-Z inside the last line keeps it", "Hello\rWorld\x1a", 2, "Hello\r\nWorld"},
      {"Ctrl-Z after Enter ends with an empty row", "Hi\r\x1a", 2, "Hi\r\n\r\n"},
      {"Tab at position 3 gives 5 blanks", "abc\tX\x1a", 1, "abc     X"},
      {"Tab at position 0 gives 8 blanks", "\tX\x1a", 1, "        X"},
      {"Delete erases the whole row", "abc def\x1b[3~xy\x1a", 1, "xy"},
      {"DEL (the Backspace key of most terminals) takes back one character", "abd\x7f" "c\x1a", 1, "abc"},
      {"DEL takes back a character of the row", "ab \x7f\x7f\x7f" "c\x1a", 1, "c"},
      {"Backspace takes back the word's last character", "abd\bc\x1a", 1, "abc"},
      {"Backspace takes back a character of the row", "ab \b\bc\x1a", 1, "ac"},
      {"Backspace at the start of a row does nothing", "\b\bab\x1a", 1, "ab"},
      {"Other control keys are ignored", "a\x01\x02\x05\x7b\x1a", 1, "a{"},
      {"Separators stay with their word", "a,b;c d\x1a", 1, "a,b;c d"},
  };
  for (const Case& c : cases) {
    LineEditorRun run = run_line_editor(c.keys);
    EXPECT_EQ(run.lines, c.lines) << c.name;
    EXPECT_EQ(run.text, c.text) << c.name;
  }
}

TEST(LineEditor, CtrlCAbortsAtOnce) {
  od_test_begin(false);
  od_test_feed_keys("Hello\r\x03more");
  EXPECT_EQ(line_editor(75, 15), 0);
  EXPECT_EQ(od_get_key(false), 'm');  // nothing after Ctrl-C was taken
  od_test_end();
}

TEST(LineEditor, ALongWordIsCarriedWhole) {
  std::string word(72, 'w');
  LineEditorRun run = run_line_editor(word + "\x1a");
  // 70 characters fill a row of width 75; the word moves to row 2, which is
  // then full, and the last two characters start row 3.
  EXPECT_EQ(run.lines, 3);
  EXPECT_EQ(run.text, " \r\n" + word.substr(0, 70) + "\r\nww");
  // The moved word is wiped from the old row by 70 backspaces and then 70 blanks, before the next
  // row is drawn with it.
  std::string erased = std::string(70, '\b') + std::string(70, ' ');
  EXPECT_NE(run.output.find(erased), std::string::npos);
  EXPECT_NE(run.output.find("\r\n 2: " + std::string(70, 'w')), std::string::npos);
  EXPECT_NE(run.output.find("\r\n 3: ww"), std::string::npos);
}

TEST(LineEditor, WordsWrapToTheNextRow) {
  std::string typed;
  for (int i = 0; i < 20; ++i) typed += "word ";
  // The 14th word's letters bring the row to 69 characters and its blank to 70, which is full at
  // width 75. The word and its blank move together, leaving 65 characters on row 1 and 35 on row
  // 2.
  LineEditorRun run = run_line_editor(typed + "\x1a");
  EXPECT_EQ(run.lines, 2);
  // 13 words (65 characters) fit in the first row, which ends where it
  // wrapped.
  EXPECT_EQ(run.text, typed.substr(0, 65) + "\r\n" + typed.substr(65));
  EXPECT_NE(run.output.find("\r\n 2: word "), std::string::npos);
  EXPECT_EQ(run.output.find("\r\n 2: word word word word word word word"),
            run.output.find("\r\n 2: "));
}

TEST(LineEditor, StopsAfterTheLastRow) {
  std::string keys;
  for (int i = 0; i < 16; ++i) keys += "x\r";
  od_test_begin(false);
  od_test_feed_keys(keys);
  EXPECT_EQ(line_editor(75, 15), 15);
  std::string expected;
  for (int i = 0; i < 15; ++i) expected += "x\r\n";
  EXPECT_EQ(std::string(message_text), expected);
  // 15 rows use up 30 keys, so the next unread key is the x of the 16th pair.
  EXPECT_EQ(od_get_key(false), 'x');  // the 16th row was never started
  od_test_end();
}

TEST(LineEditor, RowsAreNumberedAndBackspaceIsShown) {
  LineEditorRun run = run_line_editor("a\rb\b\x1a");
  EXPECT_EQ(run.output.substr(0, 6), "\r\n 1: ");
  // Taking back the b prints backspace, blank, backspace: the blank wipes the letter and the last
  // backspace returns the cursor to its place.
  EXPECT_NE(run.output.find("\r\n 2: b\b \b"), std::string::npos);
}

TEST(LineEditor, WidthOutsideTwoToEightyMeansEighty) {
  // 74 is the most that a width of 80 holds without wrapping (74 + 5 < 80), so any smaller width
  // in effect would give more than one line.
  std::string word(74, 'a');
  for (int width : {1, 81}) {
    LineEditorRun run = run_line_editor(word + "\x1a", width, 15);
    EXPECT_EQ(run.lines, 1) << width;
    EXPECT_EQ(run.text, word) << width;
  }
}

// A row of 2 to 5 bytes has no room for a character: every row is one blank
// and the editor ends without a key, the text inside the message buffer.
TEST(LineEditor, RowsTooNarrowForACharacterAreBlank) {
  for (int width : {2, 3, 5}) {
    od_test_begin(false);
    od_test_feed_keys("x");
    EXPECT_EQ(line_editor(width, 15), 15) << width;
    std::string expected;
    for (int i = 0; i < 15; ++i) expected += " \r\n";
    EXPECT_EQ(std::string(message_text), expected) << width;
    EXPECT_EQ(od_get_key(false), 'x') << width;
    od_test_end();
  }
}

TEST(EraseChars, BackspacesThenBlanks) {
  od_test_begin(false);
  erase_chars(3);
  // The cursor ends after the blanks, where it stood before the call; a caller that wants it at
  // the erased place has to move it back.
  EXPECT_EQ(od_test_take_output(), "\b\b\b   ");
  od_test_end();
}

}  // namespace
