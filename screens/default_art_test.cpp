// The default screens the build packs into QEL_ANS.ART and QEL_ASC.ART: every
// named screen is there in both forms, and each leaves free the rows the game
// writes on afterwards.
#include <gtest/gtest.h>

#include <string>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "core/game.h"
#include "frame/program_state.h"
#include "platform/platform.h"
#include "screens/screen_files.h"

namespace {

struct Area {
  int top, left, bottom, right;
};

struct ScreenCase {
  const char* name;
  int cursor_row;  // where the art leaves the cursor (0: the game places it itself)
  Area free1, free2;  // rows and columns the game writes on (empty: 0)
};

// What the game prints over each screen decides what the art may cover.
const ScreenCase SCREENS[] = {
    {"QEL_1", 0, {8, 5, 13, 75}, {}},          // the login box
    {"QEL_3", 6, {6, 1, 24, 79}, {}},          // the BBS list below the header
    {"QEL_4", 6, {6, 1, 24, 79}, {}},          // headings, rule, 15 rows
    {"QEL_10", 6, {6, 1, 24, 79}, {}},
    {"QEL_12", 6, {6, 1, 24, 79}, {}},
    {"QEL_13", 6, {6, 1, 24, 79}, {}},
    {"QEL_6", 6, {6, 1, 19, 65}, {}},          // the score menu
    {"QEL_14", 6, {6, 1, 24, 79}, {}},         // To line, windows, editor box
    {"QEL_15", 6, {6, 1, 24, 79}, {}},         // From line and the text
    {"QEL_ZR_1", 0, {1, 1, 12, 56}, {}},       // title and menu items
    {"QEL_ZR_7", 0, {}, {}},
    {"QEL_ZR_8", 0, {10, 1, 10, 79}, {}},      // "Press any key" on row 10
    {"QEL_ZR_9", 6, {6, 1, 14, 65}, {}},       // the information menu
    {"QEL_KEYS", 1, {2, 1, 24, 79}, {}},       // one row, then two blank lines
};

class DefaultArtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string build = ZR_BUILD_DIR "/";
    if (!plat::is_regular_file(build + "QEL_ANS.ART") || !plat::is_regular_file(build + "QEL_ASC.ART"))
      GTEST_SKIP() << "the art libraries are not built";
    reset_program_state();
    dir_ = plat::make_temp_directory(::testing::TempDir(), "art");
    if (dir_.back() != '/') dir_ += '/';
    for (const char* lib : {"QEL_ANS.ART", "QEL_ASC.ART"})
      ASSERT_TRUE(plat::copy_file(build + lib, dir_ + lib, true));
    game_dir = dir_;
  }
  void TearDown() override {
    od_test_end();
    if (!dir_.empty()) {
      reset_program_state();
      plat::remove_tree(dir_);
    }
  }
  std::string dir_;
};

bool blank(const Area& a) {
  for (int row = a.top; row && row <= a.bottom; ++row)
    for (int column = a.left; column <= a.right; ++column)
      if (od_screen_cell(row, column).ch != ' ') return false;
  return true;
}

TEST_F(DefaultArtTest, EveryScreenInBothFormsLeavesTheGamesRowsFree) {
  for (const auto& c : SCREENS) {
    od_test_begin(true);
    od_clr_scr();
    ASSERT_NE(show_screen(od_terminal(), c.name), 0) << c.name;
    std::string out = od_test_take_output();
    EXPECT_NE(out.find('\x1b'), std::string::npos) << c.name << ": the ANSI form";
    bool drawn = false;
    for (int column = 1; column <= 80; ++column) drawn |= od_screen_cell(1, column).ch != ' ';
    EXPECT_TRUE(drawn) << c.name << ": row 1 is empty (did the art scroll?)";
    for (int row = 1; row <= 25; ++row)
      EXPECT_EQ(od_screen_cell(row, 80).ch, ' ') << c.name << " row " << row << " column 80";
    EXPECT_EQ(od_screen_cell(25, 1).ch, ' ') << c.name;
    if (c.cursor_row) {
      EXPECT_EQ(od_cursor_row(), c.cursor_row) << c.name;
    }
    EXPECT_TRUE(blank(c.free1)) << c.name;
    EXPECT_TRUE(blank(c.free2)) << c.name;
    od_test_end();

    od_test_begin(false);
    ASSERT_NE(show_screen(od_terminal(), c.name), 0) << c.name << ": the plain form";
    std::string plain = od_test_take_output();
    EXPECT_EQ(plain.find('\x1b'), std::string::npos) << c.name;
    for (unsigned char ch : plain) EXPECT_TRUE(ch == '\r' || ch == '\n' || (ch >= 32 && ch < 127)) << c.name;
    od_test_end();
  }
}

TEST_F(DefaultArtTest, TheLastTournamentsBulletinsAreNotShipped) {
  for (bool ansi : {true, false}) {
    od_test_begin(ansi);
    EXPECT_EQ(show_screen(od_terminal(), "LST15BBS"), 0);
    EXPECT_EQ(show_screen(od_terminal(), "LST15PLY"), 0);
    od_test_end();
  }
}

}  // namespace
