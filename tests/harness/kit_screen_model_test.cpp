// The door kit keeps its own model of the caller's screen (for windows,
// saved screens and redraws).  Here that model is held against an
// independent terminal emulator fed with the very bytes the kit sent.
#include <gtest/gtest.h>

#include <cstdio>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "tests/harness/caller_screen.h"

namespace harness {
namespace {

std::string differences(const CallerScreen& screen) {
  std::string out;
  int shown = 0;
  for (int r = 1; r <= OD_SCREEN_ROWS; ++r) {
    for (int c = 1; c <= OD_SCREEN_COLUMNS; ++c) {
      OdCell kit = od_screen_cell(r, c);
      ScreenCell term = screen.cell(r, c);
      // A blank looks the same whatever its foreground.
      bool same_char = kit.ch == term.cp437() || (kit.ch == 0 && term.ch == U' ');
      bool blank = term.ch == U' ';
      bool same_attr = blank ? (kit.attr & 0xF0) == (term.attr() & 0xF0) : kit.attr == term.attr();
      if (same_char && same_attr) continue;
      if (++shown > 12) continue;
      char line[160];
      std::snprintf(line, sizeof line, "row %d col %d: kit '%c' %02X, terminal '%s' %02X\n", r, c,
                    kit.ch >= 32 && kit.ch < 127 ? kit.ch : '?', kit.attr, term.text().c_str(), term.attr());
      out += line;
    }
  }
  if (shown > 12) out += "... " + std::to_string(shown - 12) + " more\n";
  return out;
}

class KitScreenModel : public ::testing::Test {
 protected:
  void SetUp() override { od_test_begin(true); }
  void TearDown() override { od_test_end(); }
};

TEST_F(KitScreenModel, AgreesWithAnIndependentTerminalCellForCell) {
  od_clr_scr();
  od_printf("`bright white`Tournament Zarlo V1.10\n\r");
  od_printf("`dark cyan`  [`bright cyan`A`dark cyan`] %-30s`bright cyan`%s\n\r", "SysOp Name: ", "The Sysop");
  od_printf("`flashing red on blue`Alarm``plain\n\r");
  od_set_cursor(10, 20);
  od_printf("`yellow`Here");
  od_repeat(static_cast<char>(196), 10);
  od_set_cursor(24, 70);
  od_printf("`green`bottom");
  od_disp_emu("\x1b[12;5H\x1b[1;35mEmu\x1b[0;44m text\x1b[0m", true);
  od_set_cursor(14, 1);
  od_printf("`bright cyan`\xDA\xC4\xC4\xBF\n\r\xB3  \xB3\n\r\xC0\xC4\xC4\xD9");
  std::string sent = od_test_take_output();
  CallerScreen screen;
  screen.feed_cp437(sent);
  EXPECT_EQ("", differences(screen)) << screen.dump();
  EXPECT_EQ(screen.cursor().row, od_cursor_row());
  EXPECT_EQ(screen.cursor().column, od_cursor_column());
}

TEST_F(KitScreenModel, AgreesAfterScrollingAndClearingALine) {
  od_clr_scr();
  od_printf("`bright white`Top\n\r");
  for (int i = 1; i <= 30; ++i) od_printf("`cyan`line %d\n\r", i);
  od_set_cursor(3, 1);
  od_clr_line();
  od_printf("`bright red`cleared");
  std::string sent = od_test_take_output();
  CallerScreen screen;
  screen.feed_cp437(sent);
  EXPECT_EQ("", differences(screen)) << screen.dump();
}

}  // namespace
}  // namespace harness
