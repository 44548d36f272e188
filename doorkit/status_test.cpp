// The local status line on the screen model: row 25 kept, drawn again
// after output that covers it, F1 and F10, and the console given back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "doorkit/door_kit.h"
#include "doorkit/kit_internal.h"
#include "doorkit/testing/memory_link.h"

namespace {

// Rows count from 1 here. Trailing blanks are cut, so a row without text reads as "".
std::string row_text(int row) {
  std::string text;
  for (int column = 1; column <= OD_SCREEN_COLUMNS; ++column)
    text += static_cast<char>(od_screen_cell(row, column).ch);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Puts the line on a simulated local console. od_control is a global, so the whole of it is saved
// before the changes and put back at the end.
class StatusLine : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = od_control;
    od_test_begin(true);
    // The console of a local door run, on the memory link.
    od_control.link = OdLink::Local;
    // statusline_begin starts the line only for a local link without force_local; with either one
    // different it returns at once and nothing is drawn.
    od_control.force_local = false;
    od_control.statusline_enabled = true;
    od_set_statusline(STATUS_NORMAL);
    std::strcpy(od_control.user_name, "Sysop Sam");
    od_control.node = 3;
    od_control.user_timelimit = 45;
    od_control.statusline_help = "F1 User information   F10 Status line off";
    // Comes last because it draws the line straight away from the fields set above.
    kit::statusline_begin();
  }
  void TearDown() override {
    // Must run while the memory link is still open, since it sends the sequence that gives row 25
    // back. A second call after a test has ended the line itself does nothing.
    kit::statusline_end();
    od_test_end();
    od_control = saved_;
  }
  OdControl saved_;
};

TEST_F(StatusLine, TheBottomRowIsKeptForTheLine) {
  std::string out = od_test_take_output();
  EXPECT_NE(out.find("\x1b[1;24r"), std::string::npos) << "the console scrolls rows 1 to 24";
  // The left part is 33 characters and the help text 41 plus a closing blank, so 80 - 42 - 33
  // leaves the gap of 5.
  EXPECT_EQ(row_text(25), " Sysop Sam   Node 3   45 min left" + std::string(5, ' ') +
                              "F1 User information   F10 Status line off");
  EXPECT_EQ(od_screen_cell(25, 1).attr, 0x70);
  EXPECT_EQ(od_cursor_row(), 1) << "the cursor stays where the game has it";

  // A listing of 30 lines scrolls above the line; a clear screen, a line
  // written on row 25 and a restored screen all leave it standing.
  for (int i = 1; i <= 30; ++i) od_printf("line %d\r\n", i);
  EXPECT_EQ(row_text(24), "");
  EXPECT_EQ(row_text(23), "line 30");
  EXPECT_EQ(row_text(25).substr(0, 10), " Sysop Sam");
  od_clr_scr();
  EXPECT_EQ(row_text(25).substr(0, 10), " Sysop Sam");
  od_set_cursor(25, 1);
  od_printf("over the line");
  // After the output, row 25 of the model no longer matches the line's text, and that difference
  // is what makes the kit paint it again.
  EXPECT_EQ(row_text(25).substr(0, 10), " Sysop Sam");
}

TEST_F(StatusLine, F1ShowsTheCallersInformationAndF10TurnsItOff) {
  // The letter after the F1 sequence gives the waiting od_get_key something to return, as the
  // function key itself is used up by the status line.
  od_test_feed_keys("\x1bOPa");
  EXPECT_EQ(od_get_key(true), 'a') << "F1 is the kit's key, not the game's";
  EXPECT_EQ(row_text(25).find(" Sysop Sam   ANSI   Time limit 45 min, 0 used"), 0u) << row_text(25);
  EXPECT_NE(row_text(25).find("F1 back"), std::string::npos);
  od_test_feed_keys("\x1b[11~b");
  EXPECT_EQ(od_get_key(true), 'b');
  EXPECT_EQ(row_text(25).substr(0, 10), " Sysop Sam");
  EXPECT_NE(row_text(25).find("45 min left"), std::string::npos);

  // Empties the output so far, so that the search below finds only a region reset caused by F10.
  od_test_take_output();
  od_test_feed_keys("\x1b[21~c");
  EXPECT_EQ(od_get_key(true), 'c');
  EXPECT_EQ(row_text(25), "");
  EXPECT_NE(od_test_take_output().find("\x1b[r"), std::string::npos) << "the whole screen scrolls again";
  for (int i = 1; i <= 30; ++i) od_printf("line %d\r\n", i);
  EXPECT_EQ(row_text(24), "line 30");
  od_test_feed_keys("\x1b[21~d");
  EXPECT_EQ(od_get_key(true), 'd');
  EXPECT_EQ(row_text(25).substr(0, 10), " Sysop Sam");
}

TEST_F(StatusLine, TheEndGivesTheConsoleBack) {
  od_test_take_output();
  kit::statusline_end();
  EXPECT_NE(od_test_take_output().find("\x1b[r"), std::string::npos);
  EXPECT_EQ(row_text(25), "");
  od_test_feed_keys("\x1b[21~");
  // Once the line has ended, statusline_key refuses every key, and F10 reaches the caller of
  // od_get_key.
  EXPECT_EQ(od_get_key(true), OD_KEY_F10) << "without a line F10 is an ordinary key";
}

// Works without the fixture, so it saves and restores od_control itself.
TEST(StatusLineWhere, NeverForARemoteCallerOrABatchJob) {
  OdControl saved = od_control;
  for (OdLink link : {OdLink::Socket, OdLink::Stdio, OdLink::Local}) {
    od_test_begin(true);
    od_control.link = link;
    // The local link is the only one that could have a line, so it is the only one that needs the
    // flag to be refused.
    od_control.force_local = link == OdLink::Local;  // a batch job
    kit::statusline_begin();
    // Any output is a chance for the line to be drawn, so one character is sent before looking at
    // row 25.
    od_printf("x");
    EXPECT_EQ(od_test_take_output().find("\x1b[1;24r"), std::string::npos);
    EXPECT_EQ(od_screen_cell(25, 1).ch, ' ');
    kit::statusline_end();
    od_test_end();
  }
  od_control = saved;
}

}  // namespace
