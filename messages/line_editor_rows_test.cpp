/*
 * Checks the row editing without a terminal, from two sides: the text that results and the screen
 * changes that are reported. The edit helper plays a string of keys into a fresh LineEditorRows
 * and returns its text, its line count and how many keys it took. The later tests call the rows
 * directly and compare the queued changes, emptying the queue first where the opening row would
 * get in the way. Most cases use width 12, where a row is full at 7 characters.
 */
#include "messages/line_editor_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keys as the editor's tests write them: Enter, Backspace and Tab as
// themselves, Ctrl-U for the Delete key's erase of the row, Ctrl-Z for save;
// every other character is typed.
constexpr char ERASE_ROW = '\x15';
constexpr char SAVE = '\x1a';

struct Edited {
  std::string text;
  int lines;
  size_t keys_taken;  // keys given before editing ended
};

// Plays the keys until they run out or editing ends, whichever comes first. Keys after the end are
// left alone, so keys_taken tells which key ended it.
Edited edit(const std::string& keys, int width, int max_rows) {
  LineEditorRows rows(width, max_rows);
  size_t taken = 0;
  for (; taken < keys.size() && !rows.ended(); ++taken) {
    char key = keys[taken];
    if (key == '\r')
      rows.end_row();
    else if (key == '\b')
      rows.backspace();
    else if (key == '\t')
      rows.tab();
    else if (key == ERASE_ROW)
      rows.erase_row();
    else if (key == SAVE)
      rows.save();
    else
      rows.type(key);
  }
  return {rows.text(), rows.line_count(), taken};
}

// Width 12 leaves 7 characters to a row: the 7th that is typed wraps.
TEST(LineEditorRows, EditsGiveTheseTexts) {
  // Cases that leave out width or max_rows get 12 and 5.
  struct Case {
    const char* name;
    std::string keys;
    int width = 12;
    int max_rows = 5;
    std::string text;
    int lines;
  };
  // Two cases traced: in "abcdefghij" the g is the 7th character and no text stands before the
  // word, so row 1 becomes one blank, abcdefg fills row 2 and hij opens row 3. In "ab" and Tab, 6
  // blanks are due; four stay on row 1, the fifth is the 7th character and moves down, and the
  // sixth follows it. The Tab cases at width 20 need the room, since a row of width 12 is full
  // before it reaches position 8.
  const Case cases[] = {
      {.name = "six characters stay on the row", .keys = "abc de" + std::string(1, SAVE),
       .text = "abc de", .lines = 1},
      {.name = "the seventh moves the last word to the next row", .keys = "abc defg",
       .text = "abc \r\ndefg", .lines = 2},
      {.name = "a separator moves with its word", .keys = "ab cde,f", .text = "ab \r\ncde,f",
       .lines = 2},
      {.name = "a semicolon ends a word too", .keys = "ab;cdefg", .text = "ab;\r\ncdefg", .lines = 2},
      {.name = "a word that fills a row alone ends that row too", .keys = "abcdefghij",
       .text = " \r\nabcdefg\r\nhij", .lines = 3},
      {.name = "a blank wraps with the word it ends", .keys = "abc de f", .text = "abc \r\nde f",
       .lines = 2},
      {.name = "Enter ends the row where it stands", .keys = "ab\rcd", .text = "ab\r\ncd", .lines = 2},
      {.name = "Enter on an empty row gives an empty line", .keys = "\r\rx", .text = "\r\n\r\nx",
       .lines = 3},
      {.name = "a row still empty at the end is an empty line", .keys = "ab\r", .text = "ab\r\n\r\n",
       .lines = 2},
      {.name = "nothing typed is one empty line", .keys = "", .text = "\r\n", .lines = 1},
      {.name = "Backspace takes back the word's last character", .keys = "abd\bc", .text = "abc",
       .lines = 1},
      {.name = "Backspace reaches into the row before the word", .keys = "ab \b\bc", .text = "ac",
       .lines = 1},
      {.name = "Backspace at a row's start leaves the row above", .keys = "ab\r\b\bc",
       .text = "ab\r\nc", .lines = 2},
      {.name = "Backspace takes back a carried word but not the row above",
       .keys = "abc defg\b\b\b\b\bx", .text = "abc \r\nx", .lines = 2},
      {.name = "after Backspace the row takes characters again", .keys = "abcdef\b\bgh",
       .text = "abcdgh", .lines = 1},
      {.name = "the erase takes the whole row", .keys = "ab cd" + std::string(1, ERASE_ROW) + "x",
       .text = "x", .lines = 1},
      {.name = "the erase stops at the row's start", .keys = "abc defg" + std::string(1, ERASE_ROW) + "x",
       .text = "abc \r\nx", .lines = 2},
      {.name = "Tab blanks to the next multiple of 8", .keys = "abc\tx", .width = 20,
       .text = "abc     x", .lines = 1},
      {.name = "Tab at a multiple of 8 gives 8 blanks", .keys = "\tx", .width = 20,
       .text = "        x", .lines = 1},
      {.name = "Tab's blanks go on across the wrap", .keys = "ab\tx", .text = "ab    \r\n  x",
       .lines = 2},
      {.name = "the last row's Enter ends editing", .keys = "a\rb\rc", .max_rows = 2,
       .text = "a\r\nb\r\n", .lines = 2},
      {.name = "a wrap on the last row drops the word", .keys = "abc defg", .max_rows = 1,
       .text = "abc \r\n", .lines = 1},
      {.name = "a row too narrow for a character ends at once, blank", .keys = "ab", .width = 5,
       .max_rows = 3, .text = " \r\n \r\n \r\n", .lines = 3},
      {.name = "a width above 80 counts as 80", .keys = std::string(74, 'a'), .width = 81,
       .text = std::string(74, 'a'), .lines = 1},
      {.name = "a width below 2 counts as 80", .keys = std::string(74, 'a'), .width = 1,
       .text = std::string(74, 'a'), .lines = 1},
  };
  for (const Case& c : cases) {
    Edited edited = edit(c.keys, c.width, c.max_rows);
    EXPECT_EQ(edited.text, c.text) << c.name;
    EXPECT_EQ(edited.lines, c.lines) << c.name;
  }
}

TEST(LineEditorRows, NoRowHoldsMoreThanWidthLessFiveCharacters) {
  // Width 6 is the tightest that still takes a character: its rows hold at most one.
  for (int width : {6, 12, 75, 80}) {
    // The inputs are one endless word, blanks alone, and a long word after a short one, so the
    // wrap is met with and without text before the word.
    for (const std::string& keys : {std::string(200, 'w'), std::string(100, '\t') + "x",
                                    std::string("a ") + std::string(150, 'b')}) {
      std::string text = edit(keys, width, 40).text;
      size_t start = 0;
      for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, static_cast<size_t>(width - 5)) << width << " at " << start;
      // What follows the last CR LF is the row still open, which the loop above doesn't reach.
      EXPECT_LE(text.size() - start, static_cast<size_t>(width - 5)) << width;
    }
  }
}

TEST(LineEditorRows, EndedEditingTakesNoMoreKeys) {
  struct Case {
    const char* name;
    std::string keys;
    int max_rows;
    size_t taken;
  };
  // In the last case 5 characters are typed and Tab owes 3 blanks. The second blank is the 7th
  // character and ends the only row, so the third is dropped; Tab still counts as one key taken,
  // which makes 6.
  const Case cases[] = {
      {"save", "ab\x1a" "cd", 5, 3},
      {"the last row's Enter", "a\rb\rcd", 2, 4},
      {"a wrap on the last row", "abc defgh", 1, 7},
      {"a Tab whose blanks end the last row", "abcde\tx", 1, 6},
  };
  for (const Case& c : cases) EXPECT_EQ(edit(c.keys, 12, c.max_rows).keys_taken, c.taken) << c.name;

  // The helper has no key for abandoning, so this part calls the rows directly. The text typed
  // before it can still be read.
  LineEditorRows rows(12, 5);
  rows.type('a');
  rows.abandon();
  EXPECT_TRUE(rows.ended());
  EXPECT_TRUE(rows.abandoned());
  rows.type('b');
  rows.end_row();
  EXPECT_EQ(rows.text(), "a");
}

using Kind = RowChange::Kind;

RowChange started(int row, const std::string& carried) {
  return {.kind = Kind::row_started, .row = row, .text = carried};
}
RowChange echoed(char key) { return {.kind = Kind::echoed, .text = std::string(1, key)}; }
RowChange moved(int count) { return {.kind = Kind::word_moved, .count = count}; }
const RowChange TAKEN_BACK = {.kind = Kind::taken_back};

// Returns everything queued since the last take, not just what these characters caused, so callers
// empty the queue beforehand.
std::vector<RowChange> changes_of(LineEditorRows& rows, const std::string& typed) {
  for (char key : typed) rows.type(key);
  return rows.take_changes();
}

TEST(LineEditorRows, AWrapTakesTheWordOffTheRowAndStartsTheNextWithIt) {
  LineEditorRows rows(12, 5);
  EXPECT_EQ(rows.take_changes(), std::vector<RowChange>{started(1, "")});
  // The f is echoed before the wrap is reported: the screen shows it on the old row first, and the
  // count of 3 then covers it along with d and e.
  EXPECT_EQ(changes_of(rows, "abc def"),
            (std::vector<RowChange>{echoed('a'), echoed('b'), echoed('c'), echoed(' '), echoed('d'),
                                    echoed('e'), echoed('f'), moved(3), started(2, "def")}));
  EXPECT_TRUE(rows.take_changes().empty()) << "changes are taken once";
}

TEST(LineEditorRows, AWordThatFillsARowStartsTheNextRowEmpty) {
  LineEditorRows rows(12, 5);
  rows.take_changes();
  // There is one move of 7 although two rows end. Row 2 is filled by the carried word itself, so
  // it ends with no word to move and row 3 starts empty.
  EXPECT_EQ(changes_of(rows, "abcdefg"),
            (std::vector<RowChange>{echoed('a'), echoed('b'), echoed('c'), echoed('d'), echoed('e'),
                                    echoed('f'), echoed('g'), moved(7), started(2, "abcdefg"),
                                    started(3, "")}));
}

TEST(LineEditorRows, OnlyWhatIsTakenBackIsShownTakenBack) {
  LineEditorRows rows(12, 5);
  rows.type('a');
  rows.end_row();
  // Drops the changes from the first row, so that an empty result below means the Backspace itself
  // reported nothing.
  rows.take_changes();
  rows.backspace();
  EXPECT_TRUE(rows.take_changes().empty()) << "nothing to take back at a row's start";
  rows.type('b');
  rows.erase_row();
  EXPECT_EQ(rows.take_changes(), (std::vector<RowChange>{echoed('b'), TAKEN_BACK}));
}

TEST(LineEditorRows, TheLastRowEndsWithoutANewRowShown) {
  LineEditorRows rows(12, 1);
  rows.take_changes();
  // Enter ends the only row allowed, and start_row returns before it reports another.
  rows.end_row();
  EXPECT_TRUE(rows.take_changes().empty());
  EXPECT_TRUE(rows.ended());
}

TEST(LineEditorRows, ATooNarrowRowShowsEveryRowAtOnce) {
  // With width 5 even an empty row doesn't fit, as 0 + 5 is not less than 5. The constructor
  // therefore starts and ends both rows by itself, before a key is typed.
  LineEditorRows rows(5, 2);
  EXPECT_TRUE(rows.ended());
  EXPECT_EQ(rows.take_changes(), (std::vector<RowChange>{started(1, ""), started(2, "")}));
}

}  // namespace
