// What the kit sends, replayed into a terminal of its own, must give the
// screen the kit believes the caller sees: windows, pop-ups, the editor and
// screen restores all paint changes only, so any slip shows here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "doorkit/screen_model.h"
#include "tests/harness/caller_screen.h"

namespace {

bool keep_editing() { return false; }

void session() {
  od_clr_scr();
  for (int r = 1; r <= 24; ++r)
    od_printf("`%s`row %02d %s\r\n", r % 3 ? "cyan" : "bright white on blue", r,
              std::string(static_cast<size_t>(r * 3), r % 2 ? '#' : '.').c_str());
  std::vector<unsigned char> saved(OD_SCREEN_BUFFER_SIZE);
  od_save_screen(saved.data());
  OdWindow* w = od_window_create(5, 10, 75, 13, "Make your choice", 9, 11, 0);
  od_set_attrib(3);
  od_set_cursor(11, 7);
  od_printf("Question?");
  od_window_remove(w);
  od_test_feed_keys("\x1b[B\x1b[Bx\r");
  od_popup_menu("Menu", "^One|^Two|^Three", 30, 5, 1);
  od_draw_box(4, 9, 76, 23);
  od_printf("`cyan`");
  od_test_feed_keys("Hello there, a long line of words that will wrap around the edge of the area"
                    "\r\rmore\x1b[A\x1b[A\x1b[Cxy\x7f\x1b[3~\x1a");
  try {
    od_multiline_edit("", 5, 10, 75, 22, 3750, keep_editing);
  } catch (const OdExitCalled&) {
  }
  od_clr_scr();
  od_printf("`bright red`gone");
  od_restore_screen(saved.data());
  od_disp_emu("\x1b[3;3H\x1b[1;33mart\x1b[0m", true);
}

// A blank looks the same whatever its foreground.
std::string differences(const harness::CallerScreen& screen) {
  std::string out;
  for (int r = 1; r <= OD_SCREEN_ROWS; ++r)
    for (int c = 1; c <= OD_SCREEN_COLUMNS; ++c) {
      OdCell kit_cell = od_screen_cell(r, c);
      harness::ScreenCell term = screen.cell(r, c);
      bool blank = term.ch == U' ';
      bool same = kit_cell.ch == term.cp437() &&
                  (blank ? (kit_cell.attr & 0xF0) == (term.attr() & 0xF0) : kit_cell.attr == term.attr());
      if (!same && out.size() < 400)
        out += "row " + std::to_string(r) + " col " + std::to_string(c) + ": kit " +
               std::to_string(kit_cell.ch) + "/" + std::to_string(kit_cell.attr) + ", terminal " +
               term.text() + "/" + std::to_string(term.attr()) + "\n";
    }
  return out;
}

TEST(TerminalReplay, AnIndependentTerminalSeesWhatTheModelHolds) {
  od_test_begin(true);
  od_control.user_attribute = OD_ATTRIB_CLEAR_SCREEN;
  session();
  harness::CallerScreen screen;
  screen.feed_cp437(od_test_take_output());
  EXPECT_EQ(differences(screen), "") << screen.dump();
  EXPECT_TRUE(screen.contains("row 20 ....")) << screen.dump();  // the restored screen
  EXPECT_TRUE(screen.ever_showed("more"));
  EXPECT_EQ(screen.cell(3, 3).cp437(), 'a');
  EXPECT_EQ(od_cursor_row(), screen.cursor().row);
  EXPECT_EQ(od_cursor_column(), screen.cursor().column);
  od_test_end();
}

// No independent AVATAR terminal is at hand: a fresh model fed the bytes must
// at least agree (nothing may be painted behind the model's back).
TEST(TerminalReplay, AvatarBytesRebuildTheModel) {
  od_test_begin(false, true);
  od_control.user_attribute = OD_ATTRIB_CLEAR_SCREEN;
  session();
  kit::ScreenModel replay;
  replay.feed(od_test_take_output(), true);
  for (int r = 1; r <= OD_SCREEN_ROWS; ++r)
    for (int c = 1; c <= OD_SCREEN_COLUMNS; ++c) {
      ASSERT_EQ(od_screen_cell(r, c).ch, replay.cell(r - 1, c - 1).ch) << r << "," << c;
      ASSERT_EQ(od_screen_cell(r, c).attr, replay.cell(r - 1, c - 1).attr) << r << "," << c;
    }
  EXPECT_EQ(od_cursor_row(), replay.row() + 1);
  EXPECT_EQ(od_cursor_column(), replay.column() + 1);
  EXPECT_EQ(od_current_attrib(), replay.attrib());
  od_test_end();
}

}  // namespace
