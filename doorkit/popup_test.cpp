#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"

namespace {

const char* kTitle = "Editor Help (Use NumPad or Arrows)";
const char* kItems = " /^S Save Message | /^A Abort Message | /^C Color Help | /^? Display Help ";

std::vector<OdCell> all_cells() {
  std::vector<OdCell> v;
  for (int r = 1; r <= OD_SCREEN_ROWS; ++r)
    for (int c = 1; c <= OD_SCREEN_COLUMNS; ++c) v.push_back(od_screen_cell(r, c));
  return v;
}

bool same_cells(const std::vector<OdCell>& a, const std::vector<OdCell>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].ch != b[i].ch || a[i].attr != b[i].attr) return false;
  return a.size() == b.size();
}

struct MenuCase {
  std::string keys;
  int chosen;
};

TEST(Popup, KeysChooseItems) {
  const MenuCase cases[] = {
      {"\r", 1},
      {"\x1b[B\x1b[B\r", 3},
      {"\x1b[A\r", 4},            // Up from the first wraps to the last
      {"\x1b[B\x1b[B\x1b[B\x1b[B\r", 1},
      {"a", 2},                   // hot key, any case
      {"?", 4},
      {"x\x1b[Bq\r", 2},          // other keys do nothing
      {"\x1b[B\x1b", 0},          // Escape (lone, after the wait)
      {"2\r", 2},                 // numeric pad Down
      {"\x1b[F\r", 4},
  };
  for (const MenuCase& c : cases) {
    od_test_begin(true);
    od_printf("`bright green`background text");
    std::vector<OdCell> before = all_cells();
    int row = od_cursor_row(), column = od_cursor_column(), attr = od_current_attrib();
    od_test_feed_keys(c.keys);
    EXPECT_EQ(od_popup_menu(kTitle, kItems, 1, 1, 1), c.chosen) << testing::PrintToString(c.keys);
    EXPECT_TRUE(same_cells(all_cells(), before)) << testing::PrintToString(c.keys);
    EXPECT_EQ(od_cursor_row(), row);
    EXPECT_EQ(od_cursor_column(), column);
    EXPECT_EQ(od_current_attrib(), attr);
    od_test_end();
  }
}

// Shows the menu, looks at the screen while it stands, then answers it.
TEST(Popup, HotKeysAreHighlightedNotPrinted) {
  od_test_begin(true);
  od_test_feed_keys("");
  // With no key left the wait ends through od_exit, with the menu standing.
  EXPECT_THROW(od_popup_menu(kTitle, kItems, 1, 1, 1), OdExitCalled);
  std::string row2;
  for (int c = 2; c <= 19; ++c) row2 += static_cast<char>(od_screen_cell(2, c).ch);
  EXPECT_EQ(row2, " /S Save Message  ");
  EXPECT_EQ(od_screen_cell(1, 1).ch, 218);
  EXPECT_EQ(od_screen_cell(2, 4).attr, 0x3F);  // the barred item's hot key
  EXPECT_EQ(od_screen_cell(2, 5).attr, 0x30);
  EXPECT_EQ(od_screen_cell(3, 4).attr, 0x0F);  // another item's hot key
  EXPECT_EQ(od_screen_cell(3, 5).attr, 0x03);
  EXPECT_EQ(od_screen_cell(6, 1).ch, 212);     // four items, then the bottom border
  od_test_end();
}

TEST(Popup, MovedInsideTheScreen) {
  od_test_begin(true);
  od_test_feed_keys("c");
  EXPECT_EQ(od_popup_menu("T", "^one|^two|^c three", 78, 24, 1), 3);
  od_test_end();
  od_test_begin(true);
  EXPECT_EQ(od_popup_menu("T", "", 1, 1, 1), 0);
  EXPECT_EQ(od_popup_menu("T", nullptr, 1, 1, 1), 0);
  od_test_end();
}

TEST(Popup, PlainTerminalGetsAList) {
  od_test_begin(false);
  od_test_feed_keys("x\x1b[Bc");
  EXPECT_EQ(od_popup_menu("Menu", "^Save|^Abort|^Colour|no key", 1, 1, 1), 3);
  EXPECT_EQ(od_test_take_output(), "\r\nMenu\r\n  S) Save\r\n  A) Abort\r\n  C) Colour\r\n  4) no key\r\n");
  od_test_feed_keys("4");
  EXPECT_EQ(od_popup_menu("Menu", "^Save|^Abort|^Colour|no key", 1, 1, 1), 4);
  od_test_feed_keys("\x1b");
  EXPECT_EQ(od_popup_menu("Menu", "^Save|^Abort", 1, 1, 1), 0);
  od_test_end();
}

}  // namespace
