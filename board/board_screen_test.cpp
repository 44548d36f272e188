// What an ANSI caller sees of a game, read back from the kit's screen model:
// the board art from the built art library with the pieces drawn over it.
#include <gtest/gtest.h>

#include <string>

#include "board/board_display.h"
#include "board/board_rules.h"
#include "board/board_test_caller.h"
#include "core/game.h"
#include "doorkit/testing/memory_link.h"
#include "platform/platform.h"

namespace {

// The high four bits of an attribute are the background and the low four the foreground: 0x31 is
// blue (1) on cyan (3), how an empty track square or centre looks.
constexpr int BLUE_ON_CYAN = 0x31;
const int PLAIN_ATTR[4] = {0x09, 0x0A, 0x0C, 0x0E};
// PLAIN_ATTR with cyan behind it, so that red's 0x0C becomes 0x3C. Both tables are indexed by
// colour number: 0 blue, 1 green, 2 red, 3 yellow.
const int TRACK_ATTR[4] = {0x39, 0x3A, 0x3C, 0x3E};

class BoardScreenTest : public BoardTest {
 protected:
  std::string dir_;

  void SetUp() override {
    BoardTest::SetUp();
    // The base class opens the link with ANSI off, so it is closed and opened again with ANSI on
    // before anything is drawn.
    od_test_end();
    od_test_begin(true);
    dir_ = plat::make_temp_directory(::testing::TempDir(), "board");
    if (dir_.back() != '/') dir_ += '/';
    game_dir = dir_;
    const std::string library = ZR_BUILD_DIR "/QEL_ANS.ART";
    ASSERT_TRUE(plat::copy_file(library, dir_ + "QEL_ANS.ART", true)) << library;
  }
  void TearDown() override {
    if (!dir_.empty()) plat::remove_tree(dir_);
    BoardTest::TearDown();
  }

  void expect_cell(const ScreenPlace& p, char ch, int attr, const std::string& what) {
    OdCell c = od_screen_cell(p.row, p.column);
    EXPECT_EQ(c.ch, static_cast<unsigned char>(ch)) << what << " at " << int(p.row) << "," << int(p.column);
    EXPECT_EQ(c.attr, attr) << what << " at " << int(p.row) << "," << int(p.column);
  }
  // Replaces any scripted random numbers with a single one, the colour the new game gives the
  // caller; draw_board draws it because the record holds no saved game.
  void new_game(int colour) {
    caller.randoms = {colour};
    draw_board(player);
  }
};

TEST_F(BoardScreenTest, ANewGameShowsEveryPieceInItsStartSlotAndTheEmptyBoard) {
  new_game(2);
  const BoardPositions& t = board_positions;
  for (int c = 0; c < 4; ++c)
    for (int p = 0; p < 4; ++p) {
      expect_cell(t.start[c][p], static_cast<char>('1' + p), PLAIN_ATTR[c], "start slot");
      expect_cell(t.home[c][p], 'O', PLAIN_ATTR[c], "empty home slot");
    }
  for (int s = 0; s < TRACK_SQUARES; ++s)
    expect_cell(t.track[s], 'O', BLUE_ON_CYAN, "track square " + std::to_string(s));
  expect_cell(t.centre, 'O', BLUE_ON_CYAN, "centre");
  const char* you = " You ";
  for (int i = 0; i < 5; ++i) {
    OdCell c = od_screen_cell(16, 25 + i);
    EXPECT_EQ(c.ch, static_cast<unsigned char>(you[i]));
    EXPECT_EQ(c.attr, PLAIN_ATTR[2]);
  }
  // Drawing a new game already marks it as saved, so a record stored in mid-game holds a game to
  // continue; play_games clears the mark when the game is over.
  EXPECT_EQ(player.game_saved, 1);
}

TEST_F(BoardScreenTest, TheCornerLettersStandByTheirCorners) {
  new_game(0);
  EXPECT_EQ(od_screen_cell(8, 44).ch, 'A');
  EXPECT_EQ(od_screen_cell(12, 44).ch, 'B');
  EXPECT_EQ(od_screen_cell(12, 34).ch, 'C');
  EXPECT_EQ(od_screen_cell(8, 34).ch, 'D');
}

TEST_F(BoardScreenTest, ThePlacesOfTheDieAndTheScoreAreLeftFree) {
  new_game(1);
  for (int row = 1; row <= 19; ++row)
    for (int column = 1; column <= 19; ++column)
      EXPECT_EQ(od_screen_cell(row, column).ch, ' ') << row << "," << column;
  for (int row = 20; row <= 24; ++row)
    for (int column = 1; column <= 79; ++column)
      EXPECT_EQ(od_screen_cell(row, column).ch, ' ') << row << "," << column;
}

TEST_F(BoardScreenTest, TheScoreLineAndTheDieBox) {
  new_game(0);
  player.wealth = 1234;
  print_score_line(player);
  std::string score;
  // The label and colon take 9 columns, then come 4 blanks, 4 digits and a closing blank, which
  // puts the first digit in column 14.
  for (int column = 1; column <= 18; ++column) score += static_cast<char>(od_screen_cell(1, column).ch);
  EXPECT_EQ(score, "Score   :    1234 ");
  EXPECT_EQ(od_screen_cell(1, 1).attr, 0x1F);
  EXPECT_EQ(od_screen_cell(1, 14).attr, 0x0C) << "each colour code starts again from grey on black";

  // The box starts at column 6, row 8 and covers 5 columns by 4 rows, ending at row 11, column 10.
  // Inside it, two marks above and three below make the 5.
  draw_die(player, 0, 5, 6, 8);
  EXPECT_EQ(od_screen_cell(8, 6).ch, 218);
  EXPECT_EQ(od_screen_cell(8, 6).attr, 4);
  EXPECT_EQ(od_screen_cell(11, 10).ch, 188);
  std::string top, bottom;
  for (int i = 0; i < 3; ++i) {
    top += static_cast<char>(od_screen_cell(9, 7 + i).ch);
    bottom += static_cast<char>(od_screen_cell(10, 7 + i).ch);
    EXPECT_EQ(od_screen_cell(9, 7 + i).attr, 79);
  }
  EXPECT_EQ(top, "' '");
  EXPECT_EQ(bottom, ",',");
  erase_die(6, 8);
  for (int row = 8; row <= 11; ++row)
    for (int column = 6; column <= 10; ++column) {
      OdCell c = od_screen_cell(row, column);
      EXPECT_EQ(c.ch, ' ') << row << "," << column;
      EXPECT_EQ(c.attr, 7) << "a blank in the normal colours at " << row << "," << column;
    }
}

TEST_F(BoardScreenTest, APieceBroughtOutShowsOnItsStartSquareAndMovesOn) {
  new_game(2);
  ASSERT_EQ(move_piece(player, 2, 0, BRING_OUT), 1);
  expect_cell(board_positions.track[28], '1', TRACK_ATTR[2], "red's start square");
  EXPECT_EQ(board_positions.track[28].row, 19);
  EXPECT_EQ(board_positions.track[28].column, 33);
  expect_cell(board_positions.start[2][0], 'O', PLAIN_ATTR[2], "the start slot left");

  ASSERT_EQ(move_piece(player, 2, 0, 2), 1);
  expect_cell(board_positions.track[28], 'O', BLUE_ON_CYAN, "square left behind");
  expect_cell(board_positions.track[30], '1', TRACK_ATTR[2], "square 30");
}

// place changes only the record, so draw_piece follows to bring the screen into line. Moving 3
// from square 10 crosses 11 and 12 and ends on 13; square 12 must get its green piece back, not
// the empty 'O'.
TEST_F(BoardScreenTest, PassingOverAPieceRedrawsIt) {
  new_game(0);
  place(1, 3, 12);
  draw_piece(player, 1, 3);
  place(0, 1, 10);
  draw_piece(player, 0, 1);
  ASSERT_EQ(move_piece(player, 0, 1, 3), 1);
  expect_cell(board_positions.track[12], '4', TRACK_ATTR[1], "the green piece passed over");
  expect_cell(board_positions.track[13], '2', TRACK_ATTR[0], "the blue piece");
  expect_cell(board_positions.track[10], 'O', BLUE_ON_CYAN, "where it came from");
}

TEST_F(BoardScreenTest, ACaptureSendsThePieceBackToItsStartSlot) {
  new_game(0);
  place(3, 2, 13);
  draw_piece(player, 3, 2);
  place(0, 0, 11);
  draw_piece(player, 0, 0);
  caller.answers = {' '};
  ASSERT_EQ(move_piece(player, 0, 0, 2), 1);
  expect_cell(board_positions.track[13], '1', TRACK_ATTR[0], "the capturer");
  expect_cell(board_positions.start[3][2], '3', PLAIN_ATTR[3], "the captured piece at home");
  // The record starts at 0, and a capture by the caller's own colour, blue here, earns 25.
  EXPECT_EQ(player.wealth, 25u);
}

// The centre, position 53, can hold pieces of several colours but has one screen cell. When blue
// leaves by corner B for square 20, that cell must show the green piece instead of turning empty.
TEST_F(BoardScreenTest, TwoColoursInTheCentreAndOneLeaves) {
  new_game(0);
  place(0, 0, 53);
  place(1, 1, 53);
  draw_piece(player, 0, 0);
  draw_piece(player, 1, 1);
  caller.answers = {'B'};
  ASSERT_EQ(move_piece(player, 0, 0, 1), 1);
  expect_cell(board_positions.centre, '2', TRACK_ATTR[1], "the green piece still in the centre");
  expect_cell(board_positions.track[20], '1', TRACK_ATTR[0], "corner B");
}

TEST_F(BoardScreenTest, AHomeSlotShowsThePieceInItsColour) {
  new_game(0);
  // Square 26 is the last one red uses before its home row, so a move of 2 ends in the second
  // slot, home[2][1]. Home slots use the plain colours, without cyan.
  place(2, 3, 26);
  draw_piece(player, 2, 3);
  ASSERT_EQ(move_piece(player, 2, 3, 2), 1);
  expect_cell(board_positions.home[2][1], '4', PLAIN_ATTR[2], "red home slot 2");
  EXPECT_EQ(board_positions.home[2][1].row, 16);
  EXPECT_EQ(board_positions.home[2][1].column, 39);
}

}  // namespace
