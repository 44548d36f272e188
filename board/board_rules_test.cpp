/*
 * Runs the race rules against a scripted caller and compares what they leave behind: piece
 * positions, messages, points and pauses. Tests lay out pieces in a player record, queue the keys,
 * random numbers and rolls the rules will consume, then call one rule. Single moves are checked
 * first through a table of cases, then the computer players' choice of move, then whole games run
 * by play_game. The queues are consumed in order, so a script has to follow the exact sequence of
 * turns and questions.
 */
#include "board/board_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board_test_caller.h"
#include "doorkit/testing/memory_link.h"

namespace {

// These texts are compared in full, so spacing and punctuation count. LANDED has one space after
// the exclamation mark and goes with a capture by moving; LANDED_OUT has two and goes with a
// capture while bringing a piece out.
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
  // Some second lines end in a full stop and some do not, and the comparison is exact, so each
  // first line is paired with its own form.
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
  // The two real questions have an empty second line, so an unknown message returns "?" instead;
  // that matches none of the listed lines and makes the comparison fail.
  return "?";
}

// Serves both to set up a board and to state what is expected of it. Positions use the numbering
// of board_rules.h, with 255 for the start area.
struct Placed {
  int colour, piece, position;
};

// One call of move_piece: the board before it, its arguments, the keys the caller will press and
// the results to expect.
struct MoveCase {
  const char* name;
  // Decides whether the moving colour is the caller or a computer player. The same refused move
  // gives a message in the first case and silence in the second.
  int caller_colour;
  // Pieces not listed here are in their start area, which is why the bring_out case can leave this
  // empty.
  std::vector<Placed> board;
  int colour, piece, die;
  // One key for each question in order, counting messages that wait for any key; those take a
  // space.
  std::string answers;
  int result;
  // Compares the listed pieces and no others, so a capture case names the captured piece too, with
  // 255.
  std::vector<Placed> after;  // places expected after the move
  // First lines of the questions and messages in the order shown; empty means the move must pass
  // in silence.
  std::vector<std::string> asked;
  // The caller's points after the move: 25 where the caller captured, 0 where a computer player
  // did.
  uint32_t wealth;
};

// Walks are counted square by square. Blue on 46 with a 6 goes 47, 0, 1, 2, then leaves the track
// for 49 and 50. From gate square 2, a 4 ends on slot 52, while a 5 would need a slot beyond it
// and is refused. Own pieces block a walk in the slots as on the track, but two colours may share
// the centre. In the computer cases, green leaves the centre for A, but not while a green piece
// stands on A or B.
const MoveCase MOVE_CASES[] = {
    // The home gate and exact entry.
    {"blue_gate_one", 0, {{0, 0, 2}}, 0, 0, 1, "", 1, {{0, 0, 49}}, {}, 0},
    {"blue_gate_four", 0, {{0, 0, 2}}, 0, 0, 4, "", 1, {{0, 0, 52}}, {}, 0},
    {"blue_gate_five", 0, {{0, 0, 2}}, 0, 0, 5, " ", 0, {{0, 0, 2}}, {EXACT}, 0},
    {"green_gate", 0, {{1, 2, 14}}, 1, 2, 1, "", 1, {{1, 2, 49}}, {}, 0},
    {"red_gate", 2, {{2, 0, 26}}, 2, 0, 3, "", 1, {{2, 0, 51}}, {}, 0},
    {"yellow_gate", 0, {{3, 3, 38}}, 3, 3, 4, "", 1, {{3, 3, 52}}, {}, 0},
    {"yellow_gate_refused_silently", 0, {{3, 3, 38}}, 3, 3, 6, "", 0, {{3, 3, 38}}, {}, 0},
    {"blue_passes_other_gates", 0, {{0, 0, 13}}, 0, 0, 4, "", 1, {{0, 0, 17}}, {}, 0},
    {"wrap_from_47", 1, {{1, 0, 47}}, 1, 0, 2, "", 1, {{1, 0, 1}}, {}, 0},
    {"blue_wraps_into_home", 0, {{0, 0, 46}}, 0, 0, 6, "", 1, {{0, 0, 50}}, {}, 0},
    {"home_step_in_slots", 0, {{0, 0, 50}}, 0, 0, 2, "", 1, {{0, 0, 52}}, {}, 0},
    {"home_beyond_last_slot", 0, {{0, 0, 52}}, 0, 0, 1, " ", 0, {{0, 0, 52}}, {EXACT}, 0},
    // Own pieces are neither passed nor landed on, in home slots too.
    {"pass_own_in_home", 0, {{0, 0, 50}, {0, 1, 51}}, 0, 0, 2, " ", 0, {{0, 0, 50}, {0, 1, 51}},
     {PASS_OWN}, 0},
    {"land_own_in_home", 0, {{0, 0, 50}, {0, 1, 51}}, 0, 0, 1, " ", 0, {{0, 0, 50}}, {PASS_OWN}, 0},
    {"pass_own_on_track", 2, {{2, 0, 10}, {2, 1, 12}}, 2, 0, 5, " ", 0, {{2, 0, 10}}, {PASS_OWN}, 0},
    {"pass_own_into_home", 0, {{0, 0, 1}, {0, 1, 49}}, 0, 0, 3, " ", 0, {{0, 0, 1}}, {PASS_OWN}, 0},
    // Other colours: passed over they stay, landed on they go back.
    {"pass_other", 0, {{0, 0, 10}, {1, 0, 12}}, 0, 0, 3, "", 1, {{0, 0, 13}, {1, 0, 12}}, {}, 0},
    {"land_other", 0, {{0, 0, 10}, {1, 0, 12}}, 0, 0, 2, " ", 1, {{0, 0, 12}, {1, 0, 255}},
     {LANDED}, 25},
    {"computer_lands_on_caller", 2, {{1, 0, 30}, {2, 3, 33}}, 1, 0, 3, " ", 1,
     {{1, 0, 33}, {2, 3, 255}}, {SENT_BACK}, 0},
    {"computer_lands_on_computer", 0, {{1, 0, 30}, {2, 3, 33}}, 1, 0, 3, "", 1,
     {{1, 0, 33}, {2, 3, 255}}, {}, 0},
    // Bringing out.
    {"bring_out", 0, {}, 0, 0, BRING_OUT, "", 1, {{0, 0, 4}}, {}, 0},
    {"bring_out_red", 0, {}, 2, 1, BRING_OUT, "", 1, {{2, 1, 28}}, {}, 0},
    {"bring_out_captures", 0, {{1, 2, 4}}, 0, 0, BRING_OUT, " ", 1, {{0, 0, 4}, {1, 2, 255}},
     {LANDED_OUT}, 25},
    {"bring_out_onto_own", 0, {{0, 1, 4}}, 0, 0, BRING_OUT, " ", 0, {{0, 0, 255}, {0, 1, 4}},
     {ONTO_OWN}, 0},
    {"computer_brings_out_onto_caller", 3, {{3, 0, 16}}, 1, 0, BRING_OUT, " ", 1,
     {{1, 0, 16}, {3, 0, 255}}, {SENT_BACK}, 0},
    {"start_needs_one_or_six", 0, {}, 0, 0, 3, " ", 0, {{0, 0, 255}}, {NOT_FROM_START}, 0},
    {"computer_start_refused_silently", 0, {}, 1, 0, 3, "", 0, {{1, 0, 255}}, {}, 0},
    // Corners and the centre, the caller choosing.
    {"corner_b_declines_centre", 0, {{0, 0, 20}}, 0, 0, 1, "N", 1, {{0, 0, 21}}, {CENTRE_Q}, 0},
    {"corner_b_enter_centre", 0, {{0, 0, 20}}, 0, 0, 1, "Y", 1, {{0, 0, 53}}, {CENTRE_Q}, 0},
    {"corner_enter_centre_on_enter", 0, {{0, 0, 8}}, 0, 0, 1, "\r", 1, {{0, 0, 53}}, {CENTRE_Q}, 0},
    {"corner_no_question_on_two", 0, {{0, 0, 20}}, 0, 0, 2, "", 1, {{0, 0, 22}}, {}, 0},
    {"centre_taken_by_own", 0, {{0, 0, 20}, {0, 1, 53}}, 0, 0, 1, "Y ", 0, {{0, 0, 20}, {0, 1, 53}},
     {CENTRE_Q, LAND_OWN}, 0},
    {"two_colours_in_centre", 0, {{0, 0, 32}, {1, 0, 53}}, 0, 0, 1, "Y", 1, {{0, 0, 53}, {1, 0, 53}},
     {CENTRE_Q}, 0},
    {"centre_needs_one", 0, {{0, 0, 53}}, 0, 0, 3, " ", 0, {{0, 0, 53}}, {NOT_FROM_CENTRE}, 0},
    {"centre_to_corner_c", 0, {{0, 0, 53}}, 0, 0, 1, "C", 1, {{0, 0, 32}}, {CORNER_Q}, 0},
    {"centre_to_corner_a", 1, {{1, 0, 53}}, 1, 0, 1, "A", 1, {{1, 0, 8}}, {CORNER_Q}, 0},
    {"centre_to_occupied_corner", 0, {{0, 0, 53}, {3, 1, 44}}, 0, 0, 1, "D ", 1,
     {{0, 0, 44}, {3, 1, 255}}, {CORNER_Q, LANDED}, 25},
    {"centre_to_own_corner", 0, {{0, 0, 53}, {0, 2, 20}}, 0, 0, 1, "B ", 0, {{0, 0, 53}, {0, 2, 20}},
     {CORNER_Q, LAND_OWN}, 0},
    // Corners and the centre, the computer choosing.
    {"green_leaves_centre_to_a", 0, {{1, 0, 53}}, 1, 0, 1, "", 1, {{1, 0, 8}}, {}, 0},
    {"green_stays_while_own_on_b", 0, {{1, 0, 53}, {1, 1, 20}}, 1, 0, 1, "", 0,
     {{1, 0, 53}, {1, 1, 20}}, {}, 0},
    {"green_refused_own_on_a", 0, {{1, 0, 53}, {1, 1, 8}}, 1, 0, 1, "", 0, {{1, 0, 53}}, {}, 0},
    {"blue_computer_leaves_to_d", 1, {{0, 0, 53}}, 0, 0, 1, "", 1, {{0, 0, 44}}, {}, 0},
    {"red_computer_leaves_to_b_capturing", 0, {{2, 0, 53}, {0, 3, 20}}, 2, 0, 1, " ", 1,
     {{2, 0, 20}, {0, 3, 255}}, {SENT_BACK}, 0},
    {"yellow_computer_leaves_to_c", 0, {{3, 0, 53}}, 3, 0, 1, "", 1, {{3, 0, 32}}, {}, 0},
    {"yellow_skips_centre_from_c", 0, {{3, 0, 32}}, 3, 0, 1, "", 1, {{3, 0, 33}}, {}, 0},
    {"yellow_enters_centre_from_a", 0, {{3, 0, 8}}, 3, 0, 1, "", 1, {{3, 0, 53}}, {}, 0},
    {"computer_centre_needs_one", 0, {{2, 0, 53}}, 2, 0, 4, "", 0, {{2, 0, 53}}, {}, 0},
    {"computer_centre_taken_by_own", 0, {{1, 0, 32}, {1, 1, 53}}, 1, 0, 1, "", 0, {{1, 0, 32}}, {},
     0},
};

class MovePieceTest : public BoardTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MovePieceTest, FollowsTheRules) {
  const MoveCase& c = GetParam();
  // Set before the move because it settles who is told of a refusal and who earns points for a
  // capture.
  player.colour = static_cast<uint8_t>(c.caller_colour);
  for (const Placed& p : c.board) place(p.colour, p.piece, p.position);
  caller.answers.assign(c.answers.begin(), c.answers.end());

  EXPECT_EQ(move_piece(player, c.colour, c.piece, c.die), c.result);

  for (const Placed& p : c.after)
    EXPECT_EQ(at(p.colour, p.piece), p.position) << "colour " << p.colour << " piece " << p.piece;
  EXPECT_EQ(questions(), c.asked);
  EXPECT_EQ(player.wealth, c.wealth);
  // A key left over means the rules asked fewer questions than the case foresaw.
  EXPECT_TRUE(caller.answers.empty()) << "questions not asked";
  // Looks at the whole board, so it also covers pieces the case does not list in `after`.
  EXPECT_TRUE(board_is_sound(player.board));
  for (const AskedQuestion& q : caller.asked) {
    EXPECT_EQ(q.low, 1) << q.line1;
    EXPECT_EQ(q.line2, second_line(q.line1)) << q.line1;
    // Apart from the centre and corner questions, what move_piece shows is a message that any key
    // dismisses.
    bool any_key = q.line1 != CENTRE_Q && q.line1 != CORNER_Q;
    // The centre question takes Enter in both its forms, and Enter there means yes, as
    // corner_enter_centre_on_enter shows. The corner question takes a letter and has no Enter.
    EXPECT_EQ(q.keys, any_key ? "ANY" : q.line1 == CENTRE_Q ? "YN\n\r" : "ABCD") << q.line1;
  }
}

INSTANTIATE_TEST_SUITE_P(Board, MovePieceTest, ::testing::ValuesIn(MOVE_CASES),
                         [](const ::testing::TestParamInfo<MoveCase>& info) {
                           // The name becomes part of the test's name, so it must be unique in the
                           // table and made of letters, digits and underscores.
                           return std::string(info.param.name);
                         });

class RulesTest : public BoardTest {};

TEST_F(RulesTest, EveryColourTurnsHomeAfterItsLastSquare) {
  // The pieces of earlier colours stay on 49 while later ones arrive there. That is no clash,
  // since slot numbers belong to each colour separately.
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
  // One pause of 300 for each square walked, here 11 to 14.
  EXPECT_EQ(caller.pauses, (std::vector<int>{300, 300, 300, 300}));
  caller.pauses.clear();
  // From 14 a 3 would pass 15 and 16 to reach 17. The step to 16 meets the caller's own piece, and
  // its pause has already been taken, hence two pauses and not one.
  place(0, 1, 16);
  caller.answers = {' '};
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
  // The question carries a copy of the board and points from the moment it was asked. Checking
  // `player` here would show just the final state and miss a late write.
  const AskedQuestion& q = caller.asked[0];
  EXPECT_EQ(q.board[0][0], 13);
  EXPECT_EQ(q.board[2][1], PIECE_IN_START);
  EXPECT_EQ(q.wealth, 25u);
  EXPECT_TRUE(board_is_sound(q.board));
}

// Blue walks from 0 over green on 1, then 2, and is stopped at slot 49 by its own piece. The
// refusal comes late in the walk, so it shows that the steps already taken are undone and that the
// green piece passed over is not sent back.
TEST_F(RulesTest, ARefusedMoveLeavesTheRecordAsItWas) {
  place(0, 0, 0);
  place(0, 1, 49);
  place(1, 0, 1);
  PlayerRecord before = player;
  caller.answers = {' '};
  EXPECT_EQ(move_piece(player, 0, 0, 4), 0);
  // The size is that of the whole array, so all 16 positions are compared at once.
  EXPECT_EQ(0, std::memcmp(before.board, player.board, sizeof before.board));
  EXPECT_EQ(caller.asked[0].board[0][0], 0) << "the piece is back before the caller is told";
}

// The rules hold no record of their own: a move, its capture and its points
// go into the record they are handed, and no other record is touched.
TEST_F(RulesTest, AMoveIsMadeInTheRecordItIsGiven) {
  PlayerRecord other = player;
  other.board[0][0] = 10;
  other.board[2][1] = 13;
  // Points the scripted caller at the same record the move is made in, so both sides look at one
  // game.
  caller.record = &other;
  caller.answers = {' '};
  ASSERT_EQ(move_piece(other, 0, 0, 3), 1);
  EXPECT_EQ(other.board[0][0], 13);
  EXPECT_EQ(other.board[2][1], PIECE_IN_START);
  EXPECT_EQ(other.wealth, 25u);
  EXPECT_EQ(questions(), (std::vector<std::string>{LANDED}));
  // at() reads the fixture's own `player`, so this loop checks the record that was not handed to
  // move_piece.
  for (int c = 0; c < 4; ++c)
    for (int p = 0; p < 4; ++p) EXPECT_EQ(at(c, p), PIECE_IN_START) << c << "," << p;
  EXPECT_EQ(player.wealth, 0u);
}

// A colour or piece of 4 is one past the last, and a die of 0 or 7 lies just outside 1-6. These
// are refused without a message, unlike a move that breaks a rule of the game.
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

// Green piece 0 would reach 23, which is empty; piece 1 reaches 33, where the caller's piece
// stands, so piece 1 moves.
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

// A piece in the start area counts as -1 in the capture sum, so piece 0 seems to reach 2 and hit
// blue. A 3 cannot bring it out, so that move is refused and the choice falls through to the
// random pick, which takes piece 1 from 10 to 13.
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

TEST_F(ComputerTest, AFailedRandomPickIsSkippedInTheOrderedTry) {
  place(1, 0, 10);
  place(1, 1, 52);
  place(1, 2, 20);
  place(1, 3, 30);
  // The first number decides whether to pick at random, which happens below 2; the second is the
  // piece, counted from 0.
  caller.randoms = {1, 1};  // pick at random: piece 1, which cannot move
  computer_move(player, 1, 2);
  EXPECT_EQ(at(1, 0), 12);
  EXPECT_EQ(at(1, 1), 52);
  EXPECT_EQ(at(1, 2), 20);
  EXPECT_TRUE(caller.randoms.empty());
}

// Without a pick a single number is used. Piece 0 on the last slot cannot move, so piece 1 goes
// from 10 to 12 and piece 2 is not reached.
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

// Piece 0 is already out, so piece 1 comes to green's start square, 16. Bringing out is the whole
// move: piece 0 does not walk as well, and the extra roll for a six belongs to the turn.
TEST_F(ComputerTest, BringsOutTheLowestPieceOnASix) {
  place(1, 0, 10);
  computer_move(player, 1, 6);
  EXPECT_EQ(at(1, 0), 10);
  EXPECT_EQ(at(1, 1), 16);
  EXPECT_EQ(at(1, 2), PIECE_IN_START);
}

// Green's own piece on 16 blocks its start square, so the 1 is spent on walking that piece to 17.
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

// Plays through play_game with game_saved set, so that play goes on from the colour and pieces
// each test lays out.
class TurnTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    player.game_saved = 1;
  }
  // A count of 3 fills the round between two turns of the caller. With their pieces all in the
  // start area, a 2 gives the computer players nothing to do.
  void computers_roll(int value, int count) {
    for (int i = 0; i < count; ++i) script_roll(value);
  }
};

TEST_F(TurnTest, ASixRollsAgainAlsoAfterBringingOut) {
  script_roll(6);  // blue: out
  script_roll(3);  // blue again: skip
  computers_roll(2, 3);
  script_roll(3);  // blue: forfeit
  // Y brings the piece out on the 6, S skips the extra roll, and after the three computer turns Q
  // and F leave the game.
  caller.answers = {'Y', 'S', 'Q', 'F'};
  EXPECT_EQ(play_game(player), OUTCOME_LOST);
  EXPECT_EQ(questions(), (std::vector<std::string>{TAKE_OUT_Q, MOVE_Q, MOVE_Q, LEAVE_Q}));
  EXPECT_EQ(at(0, 0), 4);
  // There are no pauses of 300 because bringing a piece out is not a walk.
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

  caller.asked.clear();
  // Taken by reference, so the record itself is cleared for the second game.
  for (auto& colour : player.board)
    for (auto& position : colour) position = PIECE_IN_START;
  script_roll(3);
  caller.answers = {' ', 'Q', 'F'};
  // The rolls are used in turn order: 3 for blue, 3 for green, 2 for red, 2 for yellow and the
  // last 2 for blue's second turn, where Q and F leave.
  script_roll(3);
  computers_roll(2, 3);
  EXPECT_EQ(play_game(player), OUTCOME_LOST);
  ASSERT_GE(caller.asked.size(), 1u);
  EXPECT_EQ(caller.asked[0].line1, NEED_ONE_OR_SIX);
  EXPECT_EQ(caller.asked[0].line2, "Press any key to continue or `bright cyan`q`cyan`)uit.");
  EXPECT_EQ(caller.asked[0].keys, "ANY");
}

// Declining to bring a piece out leaves nothing to move, so the need for a 1 or 6 is shown even
// though a 6 was rolled. The 6 still earns another roll, and the second one is answered with Q and
// S.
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

// G returns to the game, but with nothing to move there is no question to repeat. The computers
// take their turns and blue's next roll, the 5, brings the message again.
TEST_F(TurnTest, GoingBackFromTheLeaveQuestionEndsTheTurnWhenAllAreInStart) {
  script_roll(4);
  computers_roll(2, 3);
  script_roll(5);
  caller.answers = {'Q', 'G', 'Q', 'F'};
  EXPECT_EQ(play_game(player), OUTCOME_LOST);
  EXPECT_EQ(questions(), (std::vector<std::string>{NEED_ONE_OR_SIX, LEAVE_Q, NEED_ONE_OR_SIX, LEAVE_Q}));
}

TEST_F(TurnTest, ARefusedMoveAsksAgainWithTheSameDie) {
  place(0, 0, 10);
  place(0, 1, 11);
  script_roll(1);
  computers_roll(2, 3);
  script_roll(2);
  // Keys 1 to 4 stand for pieces 0 to 3. With a 1, piece 0 is blocked on 11 by piece 1; the same 1
  // then takes piece 1 to 12.
  caller.answers = {'N', '1', ' ', '2', 'Q', 'F'};
  EXPECT_EQ(play_game(player), OUTCOME_LOST);
  EXPECT_EQ(questions(), (std::vector<std::string>{TAKE_OUT_Q, MOVE_Q,
                                                   "You can not pass one of your own pieces!", MOVE_Q,
                                                   MOVE_Q, LEAVE_Q}));
  EXPECT_EQ(at(0, 0), 10);
  EXPECT_EQ(at(0, 1), 12);
}

TEST_F(TurnTest, RedrawKeepsTheGameAndGoBackAsksAgain) {
  place(0, 0, 10);
  player.colour = 0;
  script_roll(3);
  computers_roll(2, 3);
  script_roll(2);
  // R and then Q with G each lead back to the move question without using a new roll, so piece 0
  // still moves by the 3, from 10 to 13.
  caller.answers = {'R', 'Q', 'G', '1', 'Q', 'F'};
  EXPECT_EQ(play_game(player), OUTCOME_LOST);
  EXPECT_EQ(questions(), (std::vector<std::string>{MOVE_Q, MOVE_Q, LEAVE_Q, MOVE_Q, MOVE_Q, LEAVE_Q}));
  EXPECT_EQ(at(0, 0), 13);
  EXPECT_EQ(player.colour, 0);
  EXPECT_EQ(player.game_saved, 1);
  EXPECT_TRUE(caller.randoms.empty()) << "a redraw deals no new game";
}

// A forfeit is reported through the outcome alone; play_game does not put the pieces back in their
// start areas.
TEST_F(TurnTest, ForfeitLeavesTheBoardAsItIs) {
  place(0, 0, 10);
  place(2, 3, 30);
  script_roll(2);
  caller.answers = {'Q', 'F'};
  EXPECT_EQ(play_game(player), OUTCOME_LOST);
  EXPECT_EQ(at(0, 0), 10);
  EXPECT_EQ(at(2, 3), 30);
}

// Slots 50 to 52 are filled and 49 is free, so a 1 from the gate square completes the four. Just
// one roll is queued because the game ends before green's turn.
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

// From 45 a 6 runs 46, 47, 0, 1, 2 and into slot 49. The single move question shows that the extra
// roll is not taken once the game is won.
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

TEST_F(TurnTest, AComputerWithAllFourHomeEndsTheGameAsALoss) {
  player.colour = 2;
  place(0, 0, 50);
  place(0, 1, 51);
  place(0, 2, 52);
  place(0, 3, 2);
  script_roll(1);
  // Rolls and choices draw on the same queue of random numbers, so this is appended after the
  // roll; assigning the list would lose it. Pieces 0 to 2 are tried first and refused in silence,
  // then piece 3 steps from 2 to 49.
  caller.randoms.push_back(3);  // no random pick: the pieces in order
  EXPECT_EQ(play_game(player), OUTCOME_LOST);
  EXPECT_EQ(at(0, 3), 49);
  EXPECT_TRUE(caller.asked.empty());
}

TEST_F(TurnTest, APlainTerminalSeesTheDieAsALine) {
  // A roll takes three numbers: the die less one, then the column less 2 and the row less 3. They
  // are written out here so that the line to look for is known.
  caller.randoms = {3, 11, 11};  // a 4 at column 13, row 14
  caller.answers = {'Q', 'F'};
  // Throws away output collected earlier, so that the search below sees what play_game wrote and
  // nothing older.
  od_test_take_output();
  EXPECT_EQ(play_game(player), OUTCOME_LOST);
  std::string out = od_test_take_output();
  EXPECT_NE(out.find("Die Roll: 4\n\r\n\r"), std::string::npos) << out;
}

}  // namespace
