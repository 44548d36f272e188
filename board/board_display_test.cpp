/*
 * Checks the board's position table against hand-written coordinates and the plain art file, then
 * checks what the drawing functions send to a terminal. The output tests set pieces in the record,
 * empty the captured output, make one call and compare what it wrote, so text left from earlier
 * steps can't mix in. Tests of cursor-placed pieces first switch to a graphic terminal with
 * od_test_begin(true); the plain-terminal tests rely on the mode they start in.
 */
#include "board/board_display.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "board/board_test_caller.h"
#include "doorkit/testing/memory_link.h"

namespace {

using Cell = std::pair<int, int>;  // row, column

// ScreenPlace holds the column first, while a Cell is row first like od_set_cursor, so the two
// swap here.
Cell cell(const ScreenPlace& p) { return {p.row, p.column}; }

// Gathers 48 track squares, 16 home slots, 16 start slots and the centre, 81 places in all.
std::vector<Cell> every_place() {
  std::vector<Cell> cells;
  for (const ScreenPlace& p : board_positions.track) cells.push_back(cell(p));
  for (auto& colour : board_positions.home)
    for (const ScreenPlace& p : colour) cells.push_back(cell(p));
  for (auto& colour : board_positions.start)
    for (const ScreenPlace& p : colour) cells.push_back(cell(p));
  cells.push_back(cell(board_positions.centre));
  return cells;
}

// The text of the output with the terminal's escape sequences and cursor
// moves taken out.
std::string visible_text(const std::string& out) {
  std::string text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\b' || out[i] == '\r') continue;
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      // Skips the escape and its bracket, then the parameters up to the closing letter; the outer
      // loop's own step passes the letter. "\x1b[3;39H2" leaves just "2".
      i += 2;
      while (i < out.size() && !isalpha(static_cast<unsigned char>(out[i]))) ++i;
      continue;
    }
    text += out[i];
  }
  return text;
}

class DisplayTest : public BoardTest {};

TEST_F(DisplayTest, TheTrackFollowsTheCross) {
  struct Square {
    int square, row, column;
  };
  // Both ends of each straight run in set_board_positions, so a wrong loop bound or offset shows
  // up. Square 16, for example, is at column 105 - 3 * 16 = 57.
  const Square squares[] = {
      {0, 1, 33},   {4, 1, 45},   {5, 3, 45},   {7, 5, 45},   {8, 7, 45},   {12, 7, 57},
      {13, 9, 57},  {15, 11, 57}, {16, 13, 57}, {20, 13, 45}, {21, 15, 45}, {23, 17, 45},
      {24, 19, 45}, {28, 19, 33}, {29, 17, 33}, {31, 15, 33}, {32, 13, 33}, {36, 13, 21},
      {37, 11, 21}, {39, 9, 21},  {40, 7, 21},  {44, 7, 33},  {45, 5, 33},  {47, 3, 33},
  };
  for (const Square& s : squares) {
    EXPECT_EQ(board_positions.track[s.square].row, s.row) << "square " << s.square;
    EXPECT_EQ(board_positions.track[s.square].column, s.column) << "square " << s.square;
  }
  EXPECT_EQ(cell(board_positions.centre), Cell(10, 39));
}

TEST_F(DisplayTest, HomeAndStartSlotsSitWhereEachColourLooksForThem) {
  // Home slots count inwards: slot 0 is at the outer end of the arm and slot 3 nearest the centre.
  const Cell home_first[4] = {{3, 39}, {10, 55}, {17, 39}, {10, 23}};
  const Cell home_last[4] = {{6, 39}, {10, 52}, {14, 39}, {10, 26}};
  const Cell start_first[4] = {{3, 50}, {17, 50}, {17, 25}, {3, 25}};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(cell(board_positions.home[c][0]), home_first[c]) << c;
    EXPECT_EQ(cell(board_positions.home[c][3]), home_last[c]) << c;
    EXPECT_EQ(cell(board_positions.start[c][0]), start_first[c]) << c;
    EXPECT_EQ(cell(board_positions.start[c][3]),
              Cell(start_first[c].first, start_first[c].second + 3)) << c;
  }
}

// Nothing of the board may fall under the score line, the die, the question
// window below the board, or another place.
TEST_F(DisplayTest, EveryPlaceIsItsOwnAndClearOfDieScoreAndQuestions) {
  std::set<Cell> seen;
  for (const Cell& c : every_place()) {
    // insert reports false for a cell already in the set, which catches two places sharing one
    // screen position.
    EXPECT_TRUE(seen.insert(c).second) << "twice: " << c.first << "," << c.second;
    EXPECT_GE(c.first, 1);
    EXPECT_LE(c.first, 19) << "the question window takes rows 20 to 23";
    // The die box starts at column 14 at most and is five columns wide, so it ends at 18; the
    // score line also fills 18 columns for a score of up to seven digits.
    EXPECT_GT(c.second, 18) << "the die and the score line take columns 1 to 18";
    EXPECT_LT(c.second, 80);
  }
  // These repeat the corners in YOU_MARKER, which is private to the display code, so a moved
  // marker has to be changed in both. The text " You " takes five cells.
  const Cell markers[4] = {{2, 50}, {16, 50}, {16, 25}, {2, 25}};
  for (const Cell& m : markers)
    for (int i = 0; i < 5; ++i) EXPECT_EQ(seen.count({m.first, m.second + i}), 0u);
}

TEST_F(DisplayTest, ThePlainBoardArtHasAnOAtEveryPlace) {
  std::ifstream file(std::string(ZR_SOURCE_DIR) + "/art/asc/ZARLOBD.ASC", std::ios::binary);
  ASSERT_TRUE(file) << "art/asc/ZARLOBD.ASC";
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(file, line)) {
    // The file is read in binary, so a carriage return before the line feed would otherwise count
    // as a column.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    rows.push_back(line);
  }
  for (const Cell& c : every_place()) {
    ASSERT_LE(c.first, static_cast<int>(rows.size()));
    // Screen places are 1-based and strings 0-based: the centre at row 10, column 39 is
    // rows[9][38]. Bytes count as columns, so a colour code inside a row would shift the places
    // after it.
    const std::string& row = rows[c.first - 1];
    ASSERT_LE(c.second, static_cast<int>(row.size())) << "row " << c.first;
    EXPECT_EQ(row[c.second - 1], 'O') << "row " << c.first << " column " << c.second;
  }
}

TEST_F(DisplayTest, APlainTerminalSeesTheDieAsALine) {
  od_test_take_output();
  player.colour = 2;
  // Colour 1 is not the caller's, so the line has no "(You)"; the box position 4, 6 goes unused on
  // a plain terminal.
  draw_die(player, 1, 5, 4, 6);
  EXPECT_EQ(od_test_take_output(), "Green Die Roll: 5\n\r\n\r");
  draw_die(player, 2, 3, 4, 6);
  EXPECT_EQ(od_test_take_output(), "Red (You) Die Roll: 3\n\r\n\r");
  erase_die(4, 6);
  EXPECT_EQ(od_test_take_output(), "") << "no box was drawn, none is blanked";
}

TEST_F(DisplayTest, ErasingAPieceOnASharedSquareShowsTheOtherPiece) {
  od_test_begin(true);  // pieces are placed with the cursor
  place(0, 0, 10);
  place(1, 2, 10);  // green piece 3, passed over
  od_test_take_output();
  // The record still has blue on square 10, but the search for a piece to show skips the erased
  // colour and finds green's index 2, printed as 3.
  erase_piece(player, 0, 0);
  EXPECT_EQ(visible_text(od_test_take_output()), "3");
  place(1, 2, 11);
  erase_piece(player, 0, 0);
  EXPECT_EQ(visible_text(od_test_take_output()), "O");
}

TEST_F(DisplayTest, PiecesShowTheirNumbersAndEmptySlotsAnO) {
  od_test_begin(true);  // pieces are placed with the cursor
  place(3, 1, 52);
  od_test_take_output();
  draw_piece(player, 3, 1);
  EXPECT_EQ(visible_text(od_test_take_output()), "2");
  erase_piece(player, 3, 1);
  EXPECT_EQ(visible_text(od_test_take_output()), "O");
  // Start and home slots belong to one colour, so erasing there writes the "O" without looking for
  // other pieces.
  erase_piece(player, 2, 0);  // in its start slot
  EXPECT_EQ(visible_text(od_test_take_output()), "O");
}

TEST_F(DisplayTest, APlainTerminalIsToldWhereThePiecesStandInWords) {
  player.colour = 2;  // red: its start square 28 is square 1
  place(2, 0, 28);
  place(2, 1, 50);
  place(0, 3, 53);
  // Counted from red's start, square 31 is 31 - 28 + 1 = 4, although the piece is green: all
  // colours are numbered from the caller's start.
  place(1, 2, 31);
  od_test_take_output();
  draw_piece(player, 2, 0);
  EXPECT_EQ(od_test_take_output(), "") << "a plain terminal gets no stray digits";
  print_plain_board(player);
  std::string text = visible_text(od_test_take_output());
  // The spacing matters: names are padded to 7 characters and places to 11.
  EXPECT_NE(text.find("Red    (You) 1 square 1   2 home"), std::string::npos) << text;
  EXPECT_NE(text.find("4 centre"), std::string::npos) << text;
  EXPECT_NE(text.find("Green        1 start      2 start      3 square 4"), std::string::npos) << text;
  od_test_begin(true);
  print_plain_board(player);
  EXPECT_EQ(od_test_take_output(), "") << "the board itself shows it";
}

TEST_F(DisplayTest, APieceOnAnImpossiblePlaceIsNotDrawn) {
  place(1, 1, 48);
  od_test_take_output();
  draw_piece(player, 1, 1);
  erase_piece(player, 1, 1);
  // Colour 5 has to be refused before it is used as an index into the record.
  draw_piece(player, 5, 0);
  EXPECT_EQ(visible_text(od_test_take_output()), "");
}

TEST_F(DisplayTest, ANewBoardDealsAColourAndMarksTheGameInProgress) {
  place(2, 2, 30);
  // The single queued number becomes the colour of the new game.
  caller.randoms = {2};
  draw_board(player);
  EXPECT_EQ(player.colour, 2);
  EXPECT_EQ(player.game_saved, 1);
  EXPECT_EQ(at(2, 2), PIECE_IN_START);

  // The first draw set game_saved to 1, so this one must neither reset the pieces nor deal another
  // colour.
  place(2, 2, 30);
  draw_board(player);  // a redraw keeps the game
  EXPECT_EQ(player.colour, 2);
  EXPECT_EQ(at(2, 2), 30);
  EXPECT_TRUE(caller.randoms.empty());
}

TEST(BoardPlaces, OnlyRealPlacesAreValid) {
  for (int p = 0; p < 256; ++p) {
    // 255 is the start area and 53 the centre; 48 is the gap between the last track square and
    // home slot 1.
    bool expected = p == 255 || p < 48 || (p >= 49 && p <= 53);
    EXPECT_EQ(valid_position(p), expected) << p;
  }
}

}  // namespace
