/*
 * Checks boxes, windows and whole-screen saves against the kit's model of the screen, over a
 * memory link whose output can be read back. A test begins a link with the terminal it wants,
 * draws through the public calls, compares cells, cursor and attribute, then ends the link. Boxes
 * and windows take left, top, right, bottom, while cells and the cursor take row before column, so
 * the numbers swap places between a call and its check.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"

namespace {

std::vector<OdCell> all_cells() {
  std::vector<OdCell> v;
  for (int r = 1; r <= OD_SCREEN_ROWS; ++r)
    for (int c = 1; c <= OD_SCREEN_COLUMNS; ++c) v.push_back(od_screen_cell(r, c));
  return v;
}

bool same_cells(const std::vector<OdCell>& a, const std::vector<OdCell>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].ch != b[i].ch || a[i].attr != b[i].attr) return false;
  return true;
}

// A screen with something everywhere the windows go.
void paint_background() {
  for (int r = 1; r <= 24; ++r) {
    od_set_cursor(r, 1);
    od_printf("`%s`%02d ........................................................................",
              r % 2 ? "cyan" : "bright red on blue", r);
  }
  // Row 24 is even, so bright red on blue stays the current attribute; with this cursor position
  // it gives removal and restore a state worth checking.
  od_set_cursor(7, 9);
}

TEST(Windows, BoxUsesTheBoxCharacters) {
  od_test_begin(true);
  EXPECT_TRUE(od_draw_box(4, 9, 76, 23));
  EXPECT_EQ(od_screen_cell(9, 4).ch, 218);
  EXPECT_EQ(od_screen_cell(9, 5).ch, 196);
  EXPECT_EQ(od_screen_cell(9, 76).ch, 183);
  EXPECT_EQ(od_screen_cell(10, 4).ch, 179);
  EXPECT_EQ(od_screen_cell(23, 4).ch, 212);
  EXPECT_EQ(od_screen_cell(23, 76).ch, 188);
  EXPECT_EQ(od_screen_cell(23, 40).ch, 205);
  EXPECT_EQ(od_screen_cell(22, 76).ch, 186);
  EXPECT_EQ(od_screen_cell(15, 40).ch, ' ');  // the inside is left alone
  // A box needs more than one column, and columns 0 and 81 lie off the screen.
  EXPECT_FALSE(od_draw_box(10, 10, 10, 12));
  EXPECT_FALSE(od_draw_box(0, 1, 10, 5));
  EXPECT_FALSE(od_draw_box(1, 1, 81, 5));
  od_test_end();

  od_test_begin(false);
  EXPECT_FALSE(od_draw_box(4, 9, 76, 23));
  EXPECT_EQ(od_test_take_output(), "");
  od_test_end();
}

TEST(Windows, WindowIsRemovedWithoutTrace) {
  for (bool avatar : {false, true}) {
    od_test_begin(!avatar, avatar);
    paint_background();
    std::vector<OdCell> before = all_cells();
    int attr = od_current_attrib();
    OdWindow* w = od_window_create(5, 10, 75, 13, "Make your choice", 9, 11, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(od_screen_cell(10, 5).attr, 9);
    std::string title;
    for (int c = 5; c <= 75; ++c) title += static_cast<char>(od_screen_cell(10, c).ch);
    EXPECT_NE(title.find(" Make your choice "), std::string::npos);
    // With its blanks the title has 18 characters; centred in the 71 columns from 5 to 75 it
    // starts at 31, so column 32 holds the M.
    EXPECT_EQ(od_screen_cell(10, 32).attr, 11);
    EXPECT_EQ(od_screen_cell(11, 6).ch, ' ');
    EXPECT_EQ(od_screen_cell(11, 6).attr, 0);
    EXPECT_EQ(od_cursor_row(), 11);
    EXPECT_EQ(od_cursor_column(), 6);
    // Changes the attribute, the cursor and the inside, so that removal has more to undo than the
    // border.
    od_set_attrib(3);
    od_set_cursor(11, 7);
    od_printf("Some question");
    EXPECT_TRUE(od_window_remove(w));
    EXPECT_TRUE(same_cells(all_cells(), before));
    EXPECT_EQ(od_cursor_row(), 7);
    EXPECT_EQ(od_cursor_column(), 9);
    EXPECT_EQ(od_current_attrib(), attr);
    od_test_end();
  }
}

TEST(Windows, WindowRefusedOnPlainOrOffScreen) {
  od_test_begin(false);
  EXPECT_EQ(od_window_create(5, 10, 75, 13, "x", 9, 11, 0), nullptr);
  od_test_end();
  od_test_begin(true);
  EXPECT_EQ(od_window_create(5, 20, 75, 26, "x", 9, 11, 0), nullptr);
  EXPECT_EQ(od_window_create(75, 10, 5, 13, "x", 9, 11, 0), nullptr);
  EXPECT_FALSE(od_window_remove(nullptr));
  // A 3 by 3 box has a single inside column, so nearly the whole title must be cut.
  OdWindow* tiny = od_window_create(1, 1, 3, 3, "A very long title for a tiny box", 9, 11, 0);
  ASSERT_NE(tiny, nullptr);
  EXPECT_EQ(od_screen_cell(1, 4).ch, ' ');  // the title stayed inside its border
  EXPECT_TRUE(od_window_remove(tiny));
  od_test_end();
}

TEST(Windows, SaveAndRestoreScreen) {
  od_test_begin(true);
  paint_background();
  std::vector<OdCell> before = all_cells();
  std::vector<unsigned char> buffer(OD_SCREEN_BUFFER_SIZE);
  EXPECT_TRUE(od_save_screen(buffer.data()));
  od_clr_scr();
  od_printf("`bright white on flashing red`Colour help");
  od_test_take_output();
  EXPECT_TRUE(od_restore_screen(buffer.data()));
  EXPECT_TRUE(same_cells(all_cells(), before));
  EXPECT_EQ(od_cursor_row(), 7);
  EXPECT_EQ(od_cursor_column(), 9);

  // Nothing changed since: nothing to send.
  od_test_take_output();
  EXPECT_TRUE(od_restore_screen(buffer.data()));
  EXPECT_EQ(od_test_take_output(), "");

  // The size is right but the bytes were never saved from a screen, so the restore has to look at
  // the contents.
  std::vector<unsigned char> junk(OD_SCREEN_BUFFER_SIZE, 0xEE);
  EXPECT_FALSE(od_restore_screen(junk.data()));
  od_test_end();

  od_test_begin(false);
  // Saving only reads the model and works on a plain terminal too; painting back needs cursor
  // control, so it is refused with nothing sent.
  EXPECT_TRUE(od_save_screen(buffer.data()));
  EXPECT_FALSE(od_restore_screen(buffer.data()));
  EXPECT_EQ(od_test_take_output(), "");
  od_test_end();
}

}  // namespace
