/*
 * Checks the board game's rules with a scripted caller: single moves through move_piece, the
 * computer players' choice through computer_move, and turns up to the end of a game through
 * play_game. The tests place pieces in a player record, queue answers and random numbers, and
 * compare what is left in the record with what was asked. Both queues are used up in call order,
 * so a script must match the exact sequence of rolls and questions. A question beyond the script
 * throws, while a random number beyond it comes from a seeded generator.
 */
#include "board/board_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board_test_caller.h"
#include "doorkit/testing/memory_link.h"

namespace {

// The tests compare these texts character by character, double spaces included. LANDED tells of a
// capture by a move, LANDED_OUT of one by bringing a piece out.
const char* const EXACT = "You must have an exact number to enter home.";
const char* const PASS_OWN = "You can not pass one of your own pieces!";
const char* const ONTO_OWN = "You can not move a piece onto your other piece!";
const char* const LAND_OWN = "You can not land on one of your own pieces!";
const char* const NOT_FROM_START = "You can not move a piece out of start unless you roll a 1 or 6!";
const char* const NOT_FROM_CENTRE = "You can not move a piece out of the center unless you roll a 1!";
const char* const LANDED = "EXCELLENT! You landed on a piece and gained 25 points.";
const char* const LANDED_OUT = "EXCELLENT!  You landed on another piece and gained 25 points.";
const char* const SENT_BACK = "BUMMER!  You were sent back to start.";
const char* const CENTRE_Q =
    "Do you want to move your piece to the center (`bright cyan`Y`cyan`/`bright cyan`n`cyan`)?";
const char* const CORNER_Q = "Move to which corner (`bright cyan`A`cyan`-`bright cyan`D`cyan`)?";

// The second line that goes with each message's first.
std::string second_line(const std::string& line1) {
  static const std::pair<const char*, const char*> LINES[] = {
      {EXACT, "Press any key to continue."},     {PASS_OWN, "Press any key to continue."},
      {ONTO_OWN, "Press any key to continue"},   {LAND_OWN, "Press any key to continue."},
      {NOT_FROM_START, "Press any key to continue"}, {NOT_FROM_CENTRE, "Press any key to continue"},
      {LANDED, "Press any key to continue."},    {LANDED_OUT, "Press any key to continue"},
      {SENT_BACK, "Press any key to continue"},  {CENTRE_Q, ""},
      {CORNER_Q, ""},
  };
  for (const auto& [first, second] : LINES)
    if (line1 == first) return second;
  // A message without an entry gets a question mark, so the line2 check in FollowsTheRules fails
  // and shows it.
  return "?";
}

// A piece and its place: {colour, piece, position}.
struct Placed {
  // Colours and pieces count from 0, the colours being blue, green, red and yellow. Position 255
  // is the start area, 0 to 47 the shared track, 49 to 52 a colour's home slots and 53 the centre.
  int colour, piece, position;
};

// One move: the caller's colour and the pieces out before it, the move
// (`colour`'s `piece` by `die`), the caller's answers to the questions it
// asks; then move_piece's result, the places after it, the questions asked
// and the caller's points.  A case leaves out the answers, questions and
// points when there are none.
struct MoveCase {
  // Becomes part of the test's name, so GoogleTest needs it unique in the table and made of
  // letters, digits and underscores only.
  const char* name;
  int caller_colour;
  std::vector<Placed> board;
  int colour, piece, die;
  std::string answers = "";
  int result;
  // Pieces not listed are not compared, so a refused case has to name the piece at its old place
  // to check that it went back.
  std::vector<Placed> after;  // places expected after the move
  std::vector<std::string> asked = {};
  uint32_t wealth = 0;
};

// A colour leaves the track after square 12 * colour + 2, and its next step is slot 49. Blue on 46
// with a 6 therefore goes 47, 0, 1, 2, 49, 50, while on 2 with a 5 it would need a slot after 52
// and is refused. The corners are 8, 20, 32 and 44, from which a 1 may enter the centre. A refusal
// is told to the caller for its own colour; a computer's refusal is silent.
const MoveCase MOVE_CASES[] = {
    // The home gate and exact entry.
    {.name = "blue_gate_one", .caller_colour = 0, .board = {{0, 0, 2}}, .colour = 0, .piece = 0,
     .die = 1, .result = 1, .after = {{0, 0, 49}}},
    {.name = "blue_gate_four", .caller_colour = 0, .board = {{0, 0, 2}}, .colour = 0, .piece = 0,
     .die = 4, .result = 1, .after = {{0, 0, 52}}},
    {.name = "blue_gate_five", .caller_colour = 0, .board = {{0, 0, 2}}, .colour = 0, .piece = 0,
     .die = 5, .answers = " ", .result = 0, .after = {{0, 0, 2}}, .asked = {EXACT}},
    {.name = "green_gate", .caller_colour = 0, .board = {{1, 2, 14}}, .colour = 1, .piece = 2, .die = 1,
     .result = 1, .after = {{1, 2, 49}}},
    {.name = "red_gate", .caller_colour = 2, .board = {{2, 0, 26}}, .colour = 2, .piece = 0, .die = 3,
     .result = 1, .after = {{2, 0, 51}}},
    {.name = "yellow_gate", .caller_colour = 0, .board = {{3, 3, 38}}, .colour = 3, .piece = 3,
     .die = 4, .result = 1, .after = {{3, 3, 52}}},
    {.name = "yellow_gate_refused_silently", .caller_colour = 0, .board = {{3, 3, 38}}, .colour = 3,
     .piece = 3, .die = 6, .result = 0, .after = {{3, 3, 38}}},
    {.name = "blue_passes_other_gates", .caller_colour = 0, .board = {{0, 0, 13}}, .colour = 0,
     .piece = 0, .die = 4, .result = 1, .after = {{0, 0, 17}}},
    {.name = "wrap_from_47", .caller_colour = 1, .board = {{1, 0, 47}}, .colour = 1, .piece = 0,
     .die = 2, .result = 1, .after = {{1, 0, 1}}},
    {.name = "blue_wraps_into_home", .caller_colour = 0, .board = {{0, 0, 46}}, .colour = 0, .piece = 0,
     .die = 6, .result = 1, .after = {{0, 0, 50}}},
    {.name = "home_step_in_slots", .caller_colour = 0, .board = {{0, 0, 50}}, .colour = 0, .piece = 0,
     .die = 2, .result = 1, .after = {{0, 0, 52}}},
    {.name = "home_beyond_last_slot", .caller_colour = 0, .board = {{0, 0, 52}}, .colour = 0,
     .piece = 0, .die = 1, .answers = " ", .result = 0, .after = {{0, 0, 52}}, .asked = {EXACT}},
    // Own pieces are neither passed nor landed on, in home slots too.
    {.name = "pass_own_in_home", .caller_colour = 0, .board = {{0, 0, 50}, {0, 1, 51}}, .colour = 0,
     .piece = 0, .die = 2, .answers = " ", .result = 0, .after = {{0, 0, 50}, {0, 1, 51}},
     .asked = {PASS_OWN}},
    {.name = "land_own_in_home", .caller_colour = 0, .board = {{0, 0, 50}, {0, 1, 51}}, .colour = 0,
     .piece = 0, .die = 1, .answers = " ", .result = 0, .after = {{0, 0, 50}}, .asked = {PASS_OWN}},
    {.name = "pass_own_on_track", .caller_colour = 2, .board = {{2, 0, 10}, {2, 1, 12}}, .colour = 2,
     .piece = 0, .die = 5, .answers = " ", .result = 0, .after = {{2, 0, 10}}, .asked = {PASS_OWN}},
    {.name = "pass_own_into_home", .caller_colour = 0, .board = {{0, 0, 1}, {0, 1, 49}}, .colour = 0,
     .piece = 0, .die = 3, .answers = " ", .result = 0, .after = {{0, 0, 1}}, .asked = {PASS_OWN}},
    // Other colours: passed over they stay, landed on they go back.
    {.name = "pass_other", .caller_colour = 0, .board = {{0, 0, 10}, {1, 0, 12}}, .colour = 0,
     .piece = 0, .die = 3, .result = 1, .after = {{0, 0, 13}, {1, 0, 12}}},
    {.name = "land_other", .caller_colour = 0, .board = {{0, 0, 10}, {1, 0, 12}}, .colour = 0,
     .piece = 0, .die = 2, .answers = " ", .result = 1, .after = {{0, 0, 12}, {1, 0, 255}},
     .asked = {LANDED}, .wealth = 25},
    {.name = "computer_lands_on_caller", .caller_colour = 2, .board = {{1, 0, 30}, {2, 3, 33}},
     .colour = 1, .piece = 0, .die = 3, .answers = " ", .result = 1, .after = {{1, 0, 33}, {2, 3, 255}},
     .asked = {SENT_BACK}},
    {.name = "computer_lands_on_computer", .caller_colour = 0, .board = {{1, 0, 30}, {2, 3, 33}},
     .colour = 1, .piece = 0, .die = 3, .result = 1, .after = {{1, 0, 33}, {2, 3, 255}}},
    // Bringing out.
    {.name = "bring_out", .caller_colour = 0, .board = {}, .colour = 0, .piece = 0, .die = BRING_OUT,
     .result = 1, .after = {{0, 0, 4}}},
    {.name = "bring_out_red", .caller_colour = 0, .board = {}, .colour = 2, .piece = 1,
     .die = BRING_OUT, .result = 1, .after = {{2, 1, 28}}},
    {.name = "bring_out_captures", .caller_colour = 0, .board = {{1, 2, 4}}, .colour = 0, .piece = 0,
     .die = BRING_OUT, .answers = " ", .result = 1, .after = {{0, 0, 4}, {1, 2, 255}},
     .asked = {LANDED_OUT}, .wealth = 25},
    {.name = "bring_out_onto_own", .caller_colour = 0, .board = {{0, 1, 4}}, .colour = 0, .piece = 0,
     .die = BRING_OUT, .answers = " ", .result = 0, .after = {{0, 0, 255}, {0, 1, 4}},
     .asked = {ONTO_OWN}},
    {.name = "computer_brings_out_onto_caller", .caller_colour = 3, .board = {{3, 0, 16}}, .colour = 1,
     .piece = 0, .die = BRING_OUT, .answers = " ", .result = 1, .after = {{1, 0, 16}, {3, 0, 255}},
     .asked = {SENT_BACK}},
    {.name = "start_needs_one_or_six", .caller_colour = 0, .board = {}, .colour = 0, .piece = 0,
     .die = 3, .answers = " ", .result = 0, .after = {{0, 0, 255}}, .asked = {NOT_FROM_START}},
    {.name = "computer_start_refused_silently", .caller_colour = 0, .board = {}, .colour = 1,
     .piece = 0, .die = 3, .result = 0, .after = {{1, 0, 255}}},
    // Corners and the centre, the caller choosing.
    {.name = "corner_b_declines_centre", .caller_colour = 0, .board = {{0, 0, 20}}, .colour = 0,
     .piece = 0, .die = 1, .answers = "N", .result = 1, .after = {{0, 0, 21}}, .asked = {CENTRE_Q}},
    {.name = "corner_b_enter_centre", .caller_colour = 0, .board = {{0, 0, 20}}, .colour = 0,
     .piece = 0, .die = 1, .answers = "Y", .result = 1, .after = {{0, 0, 53}}, .asked = {CENTRE_Q}},
    {.name = "corner_enter_centre_on_enter", .caller_colour = 0, .board = {{0, 0, 8}}, .colour = 0,
     .piece = 0, .die = 1, .answers = "\r", .result = 1, .after = {{0, 0, 53}}, .asked = {CENTRE_Q}},
    {.name = "corner_no_question_on_two", .caller_colour = 0, .board = {{0, 0, 20}}, .colour = 0,
     .piece = 0, .die = 2, .result = 1, .after = {{0, 0, 22}}},
    {.name = "centre_taken_by_own", .caller_colour = 0, .board = {{0, 0, 20}, {0, 1, 53}}, .colour = 0,
     .piece = 0, .die = 1, .answers = "Y ", .result = 0, .after = {{0, 0, 20}, {0, 1, 53}},
     .asked = {CENTRE_Q, LAND_OWN}},
    {.name = "two_colours_in_centre", .caller_colour = 0, .board = {{0, 0, 32}, {1, 0, 53}},
     .colour = 0, .piece = 0, .die = 1, .answers = "Y", .result = 1, .after = {{0, 0, 53}, {1, 0, 53}},
     .asked = {CENTRE_Q}},
    {.name = "centre_needs_one", .caller_colour = 0, .board = {{0, 0, 53}}, .colour = 0, .piece = 0,
     .die = 3, .answers = " ", .result = 0, .after = {{0, 0, 53}}, .asked = {NOT_FROM_CENTRE}},
    {.name = "centre_to_corner_c", .caller_colour = 0, .board = {{0, 0, 53}}, .colour = 0, .piece = 0,
     .die = 1, .answers = "C", .result = 1, .after = {{0, 0, 32}}, .asked = {CORNER_Q}},
    {.name = "centre_to_corner_a", .caller_colour = 1, .board = {{1, 0, 53}}, .colour = 1, .piece = 0,
     .die = 1, .answers = "A", .result = 1, .after = {{1, 0, 8}}, .asked = {CORNER_Q}},
    {.name = "centre_to_occupied_corner", .caller_colour = 0, .board = {{0, 0, 53}, {3, 1, 44}},
     .colour = 0, .piece = 0, .die = 1, .answers = "D ", .result = 1,
     .after = {{0, 0, 44}, {3, 1, 255}}, .asked = {CORNER_Q, LANDED}, .wealth = 25},
    {.name = "centre_to_own_corner", .caller_colour = 0, .board = {{0, 0, 53}, {0, 2, 20}}, .colour = 0,
     .piece = 0, .die = 1, .answers = "B ", .result = 0, .after = {{0, 0, 53}, {0, 2, 20}},
     .asked = {CORNER_Q, LAND_OWN}},
    // Corners and the centre, the computer choosing.
    {.name = "green_leaves_centre_to_a", .caller_colour = 0, .board = {{1, 0, 53}}, .colour = 1,
     .piece = 0, .die = 1, .result = 1, .after = {{1, 0, 8}}},
    {.name = "green_stays_while_own_on_b", .caller_colour = 0, .board = {{1, 0, 53}, {1, 1, 20}},
     .colour = 1, .piece = 0, .die = 1, .result = 0, .after = {{1, 0, 53}, {1, 1, 20}}},
    {.name = "green_refused_own_on_a", .caller_colour = 0, .board = {{1, 0, 53}, {1, 1, 8}},
     .colour = 1, .piece = 0, .die = 1, .result = 0, .after = {{1, 0, 53}}},
    {.name = "blue_computer_leaves_to_d", .caller_colour = 1, .board = {{0, 0, 53}}, .colour = 0,
     .piece = 0, .die = 1, .result = 1, .after = {{0, 0, 44}}},
    {.name = "red_computer_leaves_to_b_capturing", .caller_colour = 0,
     .board = {{2, 0, 53}, {0, 3, 20}}, .colour = 2, .piece = 0, .die = 1, .answers = " ", .result = 1,
     .after = {{2, 0, 20}, {0, 3, 255}}, .asked = {SENT_BACK}},
    {.name = "yellow_computer_leaves_to_c", .caller_colour = 0, .board = {{3, 0, 53}}, .colour = 3,
     .piece = 0, .die = 1, .result = 1, .after = {{3, 0, 32}}},
    {.name = "yellow_skips_centre_from_c", .caller_colour = 0, .board = {{3, 0, 32}}, .colour = 3,
     .piece = 0, .die = 1, .result = 1, .after = {{3, 0, 33}}},
    {.name = "yellow_enters_centre_from_a", .caller_colour = 0, .board = {{3, 0, 8}}, .colour = 3,
     .piece = 0, .die = 1, .result = 1, .after = {{3, 0, 53}}},
    {.name = "computer_centre_needs_one", .caller_colour = 0, .board = {{2, 0, 53}}, .colour = 2,
     .piece = 0, .die = 4, .result = 0, .after = {{2, 0, 53}}},
    {.name = "computer_centre_taken_by_own", .caller_colour = 0, .board = {{1, 0, 32}, {1, 1, 53}},
     .colour = 1, .piece = 0, .die = 1, .result = 0, .after = {{1, 0, 32}}},
};

class MovePieceTest : public BoardTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MovePieceTest, FollowsTheRules) {
  const MoveCase& c = GetParam();
  // The caller's colour decides between a question and a silent choice, so it is set before the
  // move: the same refused 3 asks in start_needs_one_or_six and says nothing in
  // computer_start_refused_silently.
  player.colour = static_cast<uint8_t>(c.caller_colour);
  for (const Placed& p : c.board) place(p.colour, p.piece, p.position);
  caller.answers.assign(c.answers.begin(), c.answers.end());

  EXPECT_EQ(move_piece(player, c.colour, c.piece, c.die), c.result);

  for (const Placed& p : c.after)
    EXPECT_EQ(at(p.colour, p.piece), p.position) << "colour " << p.colour << " piece " << p.piece;
  EXPECT_EQ(questions(), c.asked);
  EXPECT_EQ(player.wealth, c.wealth);
  // An answer left over means that an expected question never came; the opposite, a question with
  // no answer left, throws in test_caller_ask.
  EXPECT_TRUE(caller.answers.empty()) << "questions not asked";
  // Pieces of different colours may share the centre, as in two_colours_in_centre, but not a track
  // square.
  EXPECT_TRUE(board_is_sound(player.board));
  for (const AskedQuestion& q : caller.asked) {
    EXPECT_EQ(q.low, 1) << q.line1;
    EXPECT_EQ(q.line2, second_line(q.line1)) << q.line1;
    // Only the two real choices limit the keys, and the centre question also takes Enter, which
    // corner_enter_centre_on_enter shows to mean yes.
    bool any_key = q.line1 != CENTRE_Q && q.line1 != CORNER_Q;
    EXPECT_EQ(q.keys, any_key ? "ANY" : q.line1 == CENTRE_Q ? "YN\n\r" : "ABCD") << q.line1;
  }
}

INSTANTIATE_TEST_SUITE_P(Board, MovePieceTest, ::testing::ValuesIn(MOVE_CASES),
                         [](const ::testing::TestParamInfo<MoveCase>& info) {
                           return std::string(info.param.name);
                         });

class RulesTest : public BoardTest {};

// The last squares are 2, 14, 26 and 38, and a 1 from each leads to slot 49. The pieces stay there
// as the loop goes on: slots are numbered alike for all colours, but each colour has its own.
TEST_F(RulesTest, EveryColourTurnsHomeAfterItsLastSquare) {
  for (int c = 0; c < 4; ++c) {
    place(c, 0, 12 * c + 2);
    EXPECT_EQ(move_piece(player, c, 0, 1), 1);
    EXPECT_EQ(at(c, 0), 49) << "colour " << c;
    EXPECT_EQ(start_square(c), 12 * c + 4);
  }
}

TEST_F(RulesTest, EachStepPausesAndARefusedStepStopsThere) {
  place(0, 0, 10);
  EXPECT_EQ(move_piece(player, 0, 0, 4), 1);
  EXPECT_EQ(caller.pauses, (std::vector<int>{300, 300, 300, 300}));
  caller.pauses.clear();
  place(0, 1, 16);
  caller.answers = {' '};
  // From 13 the steps to 14 and 15 are made, each with its pause; 16 holds the own piece 1, so the
  // third is refused before it can pause.
  EXPECT_EQ(move_piece(player, 0, 0, 3), 0);
  EXPECT_EQ(caller.pauses, (std::vector<int>{300, 300})) << "the third step was never taken";
}

// The record holds the finished move before the caller reads about it, so a
// line dropped at that question keeps a sound board and the points.
TEST_F(RulesTest, ACaptureIsInTheRecordBeforeTheCallerIsTold) {
  place(0, 0, 10);
  place(2, 1, 13);
  caller.answers = {' '};
  ASSERT_EQ(move_piece(player, 0, 0, 3), 1);
  ASSERT_EQ(caller.asked.size(), 1u);
  const AskedQuestion& q = caller.asked[0];
  EXPECT_EQ(q.board[0][0], 13);
  EXPECT_EQ(q.board[2][1], PIECE_IN_START);
  EXPECT_EQ(q.wealth, 25u);
  EXPECT_TRUE(board_is_sound(q.board));
}

// Blue goes from 0 over 1, where a green piece stands, to 2, and its third step meets its own
// piece on 49. The refusal must undo the steps made and leave green in place, so the whole board
// is compared.
TEST_F(RulesTest, ARefusedMoveLeavesTheRecordAsItWas) {
  place(0, 0, 0);
  place(0, 1, 49);
  place(1, 0, 1);
  PlayerRecord before = player;
  caller.answers = {' '};
  EXPECT_EQ(move_piece(player, 0, 0, 4), 0);
  EXPECT_EQ(0, std::memcmp(before.board, player.board, sizeof before.board));
  EXPECT_EQ(caller.asked[0].board[0][0], 0) << "the piece is back before the caller is told";
}

// The rules hold no record of their own: a move, its capture and its points
// go into the record they are handed, and no other record is touched.
TEST_F(RulesTest, AMoveIsMadeInTheRecordItIsGiven) {
  PlayerRecord other = player;
  other.board[0][0] = 10;
  other.board[2][1] = 13;
  caller.record = &other;
  caller.answers = {' '};
  ASSERT_EQ(move_piece(other, 0, 0, 3), 1);
  EXPECT_EQ(other.board[0][0], 13);
  EXPECT_EQ(other.board[2][1], PIECE_IN_START);
  EXPECT_EQ(other.wealth, 25u);
  EXPECT_EQ(questions(), (std::vector<std::string>{LANDED}));
  for (int c = 0; c < 4; ++c)
    for (int p = 0; p < 4; ++p) EXPECT_EQ(at(c, p), PIECE_IN_START) << c << "," << p;
  EXPECT_EQ(player.wealth, 0u);
}

// Colours and pieces run from 0 to 3 and a die from 1 to 6, so each of the first four calls lies
// just outside one limit. No answer is scripted, so a question would throw.
TEST_F(RulesTest, NonsenseArgumentsMoveNothing) {
  place(0, 0, 10);
  EXPECT_EQ(move_piece(player, 4, 0, 1), 0);
  EXPECT_EQ(move_piece(player, 0, 4, 1), 0);
  EXPECT_EQ(move_piece(player, 0, 0, 0), 0);
  EXPECT_EQ(move_piece(player, 0, 0, 7), 0);
  EXPECT_EQ(move_piece(player, 0, 0, BRING_OUT), 0) << "only a piece in the start area comes out";
  EXPECT_EQ(at(0, 0), 10);
  EXPECT_TRUE(caller.asked.empty());
}

// ---- The computer players' choice of move.

class ComputerTest : public BoardTest {};

// Green's sums are 20 + 3 = 23, which is empty, and 30 + 3 = 33, where the caller's blue piece
// stands. The capture decides the move, so piece 1 goes although piece 0 could move too.
TEST_F(ComputerTest, TakesTheFirstCaptureItsSumFinds) {
  place(1, 0, 20);
  place(1, 1, 30);
  place(0, 2, 33);
  caller.answers = {' '};
  computer_move(player, 1, 3);
  EXPECT_EQ(at(1, 0), 20);
  EXPECT_EQ(at(1, 1), 33);
  EXPECT_EQ(at(0, 2), PIECE_IN_START);
  EXPECT_EQ(questions(), (std::vector<std::string>{SENT_BACK}));
  EXPECT_TRUE(caller.randoms.empty());
}

// The start area counts as -1 in the capture search, so green piece 0 with a 3 seems to hit blue
// on 2. A 3 cannot bring it out, the search ends there, and the random pick moves piece 1 from 10
// to 13.
TEST_F(ComputerTest, ASumFromTheStartAreaEndsTheSearchWithARefusal) {
  place(1, 1, 10);
  place(0, 0, 2);  // -1 + 3 for green piece 0, still in its start area
  caller.randoms = {0, 1};  // pick at random, and the pick is piece 1
  computer_move(player, 1, 3);
  EXPECT_EQ(at(1, 0), PIECE_IN_START);
  EXPECT_EQ(at(1, 1), 13);
  EXPECT_EQ(at(0, 0), 2);
  EXPECT_TRUE(caller.asked.empty());
  EXPECT_TRUE(caller.randoms.empty());
}

// The first number, 1, is below 2 and so calls for a random pick; the second names piece 1, which
// has no slot left after 52. The ordered try then moves piece 0 from 10 to 12 and stops at that
// one move.
TEST_F(ComputerTest, AFailedRandomPickIsSkippedInTheOrderedTry) {
  place(1, 0, 10);
  place(1, 1, 52);
  place(1, 2, 20);
  place(1, 3, 30);
  caller.randoms = {1, 1};  // pick at random: piece 1, which cannot move
  computer_move(player, 1, 2);
  EXPECT_EQ(at(1, 0), 12);
  EXPECT_EQ(at(1, 1), 52);
  EXPECT_EQ(at(1, 2), 20);
  EXPECT_TRUE(caller.randoms.empty());
}

TEST_F(ComputerTest, WithoutARandomPickThePiecesAreTriedInOrder) {
  place(1, 0, 52);
  place(1, 1, 10);
  place(1, 2, 20);
  caller.randoms = {2};  // not below 2: no pick
  computer_move(player, 1, 2);
  EXPECT_EQ(at(1, 1), 12);
  EXPECT_EQ(at(1, 2), 20);
  EXPECT_TRUE(caller.randoms.empty());
}

// On a 6 bringing out comes before moving: piece 0 stays on 10, and piece 1, the lowest still in
// start, goes to green's start square, 12 * 1 + 4 = 16.
TEST_F(ComputerTest, BringsOutTheLowestPieceOnASix) {
  place(1, 0, 10);
  computer_move(player, 1, 6);
  EXPECT_EQ(at(1, 0), 10);
  EXPECT_EQ(at(1, 1), 16);
  EXPECT_EQ(at(1, 2), PIECE_IN_START);
}

// Piece 0 stands on green's start square 16, so the 1 cannot bring piece 1 out. The scripted 3 is
// not below 2, so the ordered try follows and moves piece 0 to 17.
TEST_F(ComputerTest, ARefusedBringingOutFallsBackToAMove) {
  place(1, 0, 16);
  caller.randoms = {3};
  computer_move(player, 1, 1);
  EXPECT_EQ(at(1, 0), 17);
  EXPECT_EQ(at(1, 1), PIECE_IN_START);
}

TEST_F(ComputerTest, AllInStartWithoutOneOrSixPasses) {
  computer_move(player, 1, 3);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(at(1, p), PIECE_IN_START);
  EXPECT_TRUE(caller.asked.empty());
  EXPECT_TRUE(caller.pauses.empty());
}

// ---- Turns.

const char* const TAKE_OUT_Q =
    "Do you want to take a piece out of the start (`bright cyan`Y`cyan`/`bright cyan`n`cyan`)?";
const char* const NEED_ONE_OR_SIX = "You need a 1 or 6 to take a piece out of start.";
const char* const MOVE_Q =
    "Move which piece (`bright cyan`1`cyan`-`bright cyan`4`cyan`), `bright cyan`s`cyan`)kip this "
    "turn,`bright cyan`r`cyan`)edraw the screen";
const char* const LEAVE_Q =
    "`bright cyan`G`cyan`)o back to the game, `bright cyan`s`cyan`)ave or `bright cyan`f`cyan`)orfiet?";

// Games here run until play_game returns, so each script has to end one: with Q and then F or S at
// the leave question, or with a last piece coming home.
class TurnTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    // Makes play_game take up the board and colour in the record. It has to follow
    // BoardTest::SetUp, which overwrites the whole record.
    player.game_saved = 1;
  }
  // Each roll takes three random numbers. A 2 gives a computer with all its pieces in start
  // nothing to do, so it draws no more than these; a further draw would shift the numbers meant
  // for later rolls.
  void computers_roll(int value, int count) {
    for (int i = 0; i < count; ++i) script_roll(value);
  }
};

// Blue's 6 brings piece 0 out to 4 and gives a second roll in the same turn, the skipped 3. The
// three computers roll 2 and pass, then blue's next 3 is met with Q and F.
TEST_F(TurnTest, ASixRollsAgainAlsoAfterBringingOut) {
  script_roll(6);  // blue: out
  script_roll(3);  // blue again: skip
  computers_roll(2, 3);
  script_roll(3);  // blue: forfeit
  caller.answers = {'Y', 'S', 'Q', 'F'};
  EXPECT_EQ(play_game(player), OUTCOME_LOST);
  EXPECT_EQ(questions(), (std::vector<std::string>{TAKE_OUT_Q, MOVE_Q, MOVE_Q, LEAVE_Q}));
  EXPECT_EQ(at(0, 0), 4);
  EXPECT_EQ(caller.pauses, (std::vector<int>{500, 500, 500})) << "each computer turn waits first";
  EXPECT_TRUE(caller.randoms.empty());
}

TEST_F(TurnTest, TheTurnsQuestionsCarryTheirSecondLinesAndKeys) {
  script_roll(6);
  caller.answers = {'Y', 'Q', 'F'};
  script_roll(2);
  player.colour = 0;
  place(0, 1, 10);
  EXPECT_EQ(play_game(player), OUTCOME_LOST);
  ASSERT_EQ(caller.asked.size(), 3u);
  EXPECT_EQ(caller.asked[0].line2, "");
  EXPECT_EQ(caller.asked[0].keys, "YN\n\r");
  EXPECT_EQ(caller.asked[1].line2, "or `bright cyan`q`cyan`)uit)?");
  EXPECT_EQ(caller.asked[1].keys, "1234SRQ");
  EXPECT_EQ(caller.asked[2].line2, "");
  EXPECT_EQ(caller.asked[2].keys, "SGF\n\r");
  for (const AskedQuestion& q : caller.asked) EXPECT_EQ(q.low, 1);

  // Cleared so that asked[0] is the second game's first question. With all pieces in start the
  // rolls are 3 for blue, 3 for green, 2 for red and yellow, and 2 for blue again, whose notice is
  // answered with Q.
  caller.asked.clear();
  for (auto& colour : player.board)
    for (auto& position : colour) position = PIECE_IN_START;
  script_roll(3);
  caller.answers = {' ', 'Q', 'F'};
  script_roll(3);
  computers_roll(2, 3);
  EXPECT_EQ(play_game(player), OUTCOME_LOST);
  ASSERT_GE(caller.asked.size(), 1u);
  EXPECT_EQ(caller.asked[0].line1, NEED_ONE_OR_SIX);
  EXPECT_EQ(caller.asked[0].line2, "Press any key to continue or `bright cyan`q`cyan`)uit.");
  EXPECT_EQ(caller.asked[0].keys, "ANY");
}

// Colour 0 plays first, so the blue computer's roll comes before the caller's. Declining to take a
// piece out leaves nothing to move, which brings the notice about a 1 or 6 even on a 6; the extra
// roll still follows.
TEST_F(TurnTest, ASixWithNoMoveStillRollsAgain) {
  player.colour = 1;
  script_roll(2);  // blue computer: nothing to do
  script_roll(6);
  script_roll(6);
  caller.answers = {'N', ' ', 'N', 'Q', 'S'};
  EXPECT_EQ(play_game(player), OUTCOME_SAVED);
  EXPECT_EQ(questions(),
            (std::vector<std::string>{TAKE_OUT_Q, NEED_ONE_OR_SIX, TAKE_OUT_Q, NEED_ONE_OR_SIX, LEAVE_Q}));
  for (int p = 0; p < 4; ++p) EXPECT_EQ(at(1, p), PIECE_IN_START);
  EXPECT_EQ(player.game_saved, 1);
}

// With every piece in start there is no move to return to, so G passes the turn on: the computers
// roll, and blue's next notice is for the 5.
TEST_F(TurnTest, GoingBackFromTheLeaveQuestionEndsTheTurnWhenAllAreInStart) {
  script_roll(4);
  computers_roll(2, 3);
  script_roll(5);
  caller.answers = {'Q', 'G', 'Q', 'F'};
  EXPECT_EQ(play_game(player), OUTCOME_LOST);
  EXPECT_EQ(questions(), (std::vector<std::string>{NEED_ONE_OR_SIX, LEAVE_Q, NEED_ONE_OR_SIX, LEAVE_Q}));
}

// Keys count pieces from 1. Piece 0 would land on its own piece on 11 and is refused; piece 1 then
// goes from 11 to 12 by the same 1, as the next scripted roll belongs to a computer.
TEST_F(TurnTest, ARefusedMoveAsksAgainWithTheSameDie) {
  place(0, 0, 10);
  place(0, 1, 11);
  script_roll(1);
  computers_roll(2, 3);
  script_roll(2);
  caller.answers = {'N', '1', ' ', '2', 'Q', 'F'};
  EXPECT_EQ(play_game(player), OUTCOME_LOST);
  EXPECT_EQ(questions(), (std::vector<std::string>{TAKE_OUT_Q, MOVE_Q,
                                                   "You can not pass one of your own pieces!", MOVE_Q,
                                                   MOVE_Q, LEAVE_Q}));
  EXPECT_EQ(at(0, 0), 10);
  EXPECT_EQ(at(0, 1), 12);
}

// R, and later Q with G, both come back to the move question with the 3 still unplayed, so key 1
// takes the piece from 10 to 13. The 2 belongs to blue's next turn.
TEST_F(TurnTest, RedrawKeepsTheGameAndGoBackAsksAgain) {
  place(0, 0, 10);
  player.colour = 0;
  script_roll(3);
  computers_roll(2, 3);
  script_roll(2);
  caller.answers = {'R', 'Q', 'G', '1', 'Q', 'F'};
  EXPECT_EQ(play_game(player), OUTCOME_LOST);
  EXPECT_EQ(questions(), (std::vector<std::string>{MOVE_Q, MOVE_Q, LEAVE_Q, MOVE_Q, MOVE_Q, LEAVE_Q}));
  EXPECT_EQ(at(0, 0), 13);
  EXPECT_EQ(player.colour, 0);
  EXPECT_EQ(player.game_saved, 1);
  EXPECT_TRUE(caller.randoms.empty()) << "a redraw deals no new game";
}

TEST_F(TurnTest, ForfeitLeavesTheBoardAsItIs) {
  place(0, 0, 10);
  place(2, 3, 30);
  script_roll(2);
  caller.answers = {'Q', 'F'};
  EXPECT_EQ(play_game(player), OUTCOME_LOST);
  EXPECT_EQ(at(0, 0), 10);
  EXPECT_EQ(at(2, 3), 30);
}

TEST_F(TurnTest, TheCallerWinsWithItsLastPieceHome) {
  place(0, 0, 50);
  place(0, 1, 51);
  place(0, 2, 52);
  place(0, 3, 2);
  script_roll(1);
  caller.answers = {'4'};
  EXPECT_EQ(play_game(player), OUTCOME_WON);
  EXPECT_EQ(at(0, 3), 49);
}

// From 45 a 6 goes 46, 47, 0, 1, 2, 49 and fills the last slot needed. The win is found before the
// extra roll that a 6 otherwise gives, so one question is all there is.
TEST_F(TurnTest, AWinningSixEndsTheTurn) {
  place(0, 0, 50);
  place(0, 1, 51);
  place(0, 2, 52);
  place(0, 3, 45);
  script_roll(6);
  caller.answers = {'4'};
  EXPECT_EQ(play_game(player), OUTCOME_WON);
  EXPECT_EQ(questions(), (std::vector<std::string>{MOVE_Q}));
}

// Blue plays first, so the game is over before the red caller has a turn. Pieces 0 and 1 are
// blocked by their own neighbours and piece 2 by the end of the slots, so the ordered try reaches
// piece 3.
TEST_F(TurnTest, AComputerWithAllFourHomeEndsTheGameAsALoss) {
  player.colour = 2;
  place(0, 0, 50);
  place(0, 1, 51);
  place(0, 2, 52);
  place(0, 3, 2);
  script_roll(1);
  caller.randoms.push_back(3);  // no random pick: the pieces in order
  EXPECT_EQ(play_game(player), OUTCOME_LOST);
  EXPECT_EQ(at(0, 3), 49);
  EXPECT_TRUE(caller.asked.empty());
}

TEST_F(TurnTest, APlainTerminalSeesTheDieAsALine) {
  caller.randoms = {3, 11, 11};  // a 4 at column 13, row 14
  caller.answers = {'Q', 'F'};
  // Drops what was sent before the game, so that the search below sees only the game's own output.
  od_test_take_output();
  EXPECT_EQ(play_game(player), OUTCOME_LOST);
  std::string out = od_test_take_output();
  EXPECT_NE(out.find("Die Roll: 4\n\r\n\r"), std::string::npos) << out;
}

}  // namespace
