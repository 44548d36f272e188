/*
 * Runs whole visits through play_games against a test caller and checks which questions were asked
 * and what the visit left in the player's record. A test sets up the record, the settings and
 * scripted answers, random numbers or a policy that picks a key from each question's first line.
 * After the visit it reads the log of asked questions and the record's counts, wealth, colour and
 * board. The early tests cover single paths such as the daily limit, saving, damaged games and
 * rewards; the last group plays seeded games to their end. Answers given as a list are used up
 * before the policy is consulted.
 */
#include "board/play_games.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board_rules.h"
#include "board/board_test_caller.h"
#include "core/game.h"

namespace {

// These texts must match the game's own character by character, colour marks included. Policies
// and counts compare the whole first line, so a question reworded only in the game would fall
// through to a policy's default key.
const char* const INSTRUCTIONS_Q =
    "Do you need instructions (`bright cyan`y`cyan`/`bright cyan`N`cyan`) or `bright red`Q`cyan`)uit?";
const char* const SORRY = "Sorry, you can not play again today.";
const char* const CONTINUE_Q =
    "Do you wish to continue your saved game (`bright cyan`Y`cyan`/`bright cyan`n`cyan`)?";
const char* const COME_BACK = "Come back when you want to continue.";
const char* const WON = "Congratulations!  You won the game.";
const char* const LOST = "To bad, you lost that game.";
const char* const MOVE_Q =
    "Move which piece (`bright cyan`1`cyan`-`bright cyan`4`cyan`), `bright cyan`s`cyan`)kip this "
    "turn,`bright cyan`r`cyan`)edraw the screen";
const char* const LEAVE_Q =
    "`bright cyan`G`cyan`)o back to the game, `bright cyan`s`cyan`)ave or `bright cyan`f`cyan`)orfiet?";
const char* const TAKE_OUT_Q =
    "Do you want to take a piece out of the start (`bright cyan`Y`cyan`/`bright cyan`n`cyan`)?";
const char* const NEED_ONE_OR_SIX = "You need a 1 or 6 to take a piece out of start.";

// rfind with position 0 can match only at the very start, so the rest of a long text is not
// searched.
bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A caller who leaves every game at its first chance: by `leave_key` (F to
// forfeit, S to save) and then answers `another` to the question of another
// game.
std::function<char(const AskedQuestion&)> leaving_caller(char leave_key, char another) {
  // The lambda copies both keys, so the policy stays valid after this function returns. Whichever
  // way the roll falls, Q at the move question or at the message about a 1 or 6 leads to LEAVE_Q,
  // where leave_key ends the game. The blank at the end serves the messages that take any key,
  // such as SORRY and COME_BACK.
  return [=](const AskedQuestion& q) -> char {
    if (q.line1 == TAKE_OUT_Q) return 'N';
    if (q.line1 == NEED_ONE_OR_SIX || q.line1 == MOVE_Q) return 'Q';
    if (q.line1 == LEAVE_Q) return leave_key;
    if (q.line1 == WON || q.line1 == LOST) return another;
    if (q.line1 == INSTRUCTIONS_Q) return 'N';
    if (q.line1 == CONTINUE_Q) return 'Y';
    return ' ';
  };
}

class PlayGamesTest : public BoardTest {
 protected:
  // The tests and the fixtures derived from this one start with a limit of 3 unless they set their
  // own.
  void SetUp() override {
    BoardTest::SetUp();
    settings.max_games = 3;
  }
  int count(const char* line1) const {
    int n = 0;
    // Each comparison adds 0 or 1, and only an identical first line counts.
    for (const AskedQuestion& q : caller.asked) n += q.line1 == line1;
    return n;
  }
};

// Q returns from play_games before the loop that raises games_today, so the record stays
// untouched.
TEST_F(PlayGamesTest, QuitAtTheInstructionsCountsNoGame) {
  caller.answers = {'Q'};
  play_games(player, settings);
  EXPECT_EQ(questions(), (std::vector<std::string>{INSTRUCTIONS_Q}));
  EXPECT_EQ(player.games_today, 0);
  EXPECT_EQ(player.game_saved, 0);
  EXPECT_EQ(caller.asked[0].low, 0) << "the visit's questions sit in the middle";
}

struct LimitCase {
  int limit;
  int games_today;
  bool plays;
};

// Takes the limit of 3 from PlayGamesTest and then replaces it with the one in its case.
class DailyLimitTest : public PlayGamesTest, public ::testing::WithParamInterface<LimitCase> {};

// The limit is compared before the new game is counted. With limit 3 and 3 games already played, 3
// > 3 is false, so the game goes ahead and the count becomes 4; starting from 4 the visit ends at
// SORRY.
TEST_P(DailyLimitTest, RefusesOnlyAboveTheLimit) {
  const LimitCase& c = GetParam();
  settings.max_games = static_cast<int16_t>(c.limit);
  player.games_today = static_cast<int16_t>(c.games_today);
  caller.policy = leaving_caller('F', 'N');
  play_games(player, settings);
  if (c.plays) {
    EXPECT_EQ(player.games_today, c.games_today + 1);
    EXPECT_EQ(count(SORRY), 0);
    EXPECT_EQ(count(LOST), 1);
  } else {
    EXPECT_EQ(player.games_today, c.games_today) << "a refused game is not counted";
    EXPECT_EQ(questions(), (std::vector<std::string>{INSTRUCTIONS_Q, SORRY}));
    EXPECT_EQ(caller.asked[1].line2, "Come back tomorrow.  Press any key to continue.");
  }
}

// The pairs sit on both sides of each boundary: 3 passes and 4 fails under a limit of 3, 0 passes
// and 1 fails under a limit of 0. A limit of -1 switches the check off, so even 30000 games do not
// stop the next one.
INSTANTIATE_TEST_SUITE_P(Board, DailyLimitTest,
                         ::testing::Values(LimitCase{3, 0, true}, LimitCase{3, 3, true},
                                           LimitCase{3, 4, false}, LimitCase{0, 0, true},
                                           LimitCase{0, 1, false}, LimitCase{-1, 30000, true}));

// The policy always asks for another game, so only the limit can end this visit. Counts of 0, 1, 2
// and 3 pass the check, and the fifth attempt finds 4 > 3.
TEST_F(PlayGamesTest, ALimitOfThreeAllowsFourGamesADay) {
  caller.policy = leaving_caller('F', 'Y');
  play_games(player, settings);
  EXPECT_EQ(count(LOST), 4);
  EXPECT_EQ(count(SORRY), 1);
  EXPECT_EQ(player.games_today, 4);
}

// Only N ends the visit at this question, so Enter counts as yes. Under a limit of 1 the counts 0
// and 1 pass and 2 is refused, which gives two games and one refusal.
TEST_F(PlayGamesTest, EnterAtAnotherGamePlaysAnother) {
  settings.max_games = 1;
  caller.policy = leaving_caller('F', '\r');
  play_games(player, settings);
  EXPECT_EQ(count(LOST), 2);
  EXPECT_EQ(count(SORRY), 1);
}

TEST_F(PlayGamesTest, SavingEndsTheVisitAndTheNextVisitContinuesAndCounts) {
  caller.policy = leaving_caller('S', 'N');
  caller.randoms = {2};  // the caller plays red
  play_games(player, settings);
  EXPECT_EQ(questions().back(), COME_BACK);
  EXPECT_EQ(player.game_saved, 1);
  EXPECT_EQ(player.colour, 2);
  EXPECT_EQ(player.games_today, 1);

  player.board[2][0] = 30;  // as the computer players may have left it
  // Cleared so that the counts below cover the second visit alone.
  caller.asked.clear();
  play_games(player, settings);
  EXPECT_EQ(count(CONTINUE_Q), 1);
  EXPECT_EQ(player.games_today, 2) << "a continued game counts";
  EXPECT_EQ(player.colour, 2);
  EXPECT_EQ(player.board[2][0], 30) << "the same board";
}

// A continued game of a caller who is not blue begins with the computers'
// turns: the score line stands from the board's first drawing on.
TEST_F(PlayGamesTest, AContinuedGameShowsTheScoreWhileTheComputersMoveFirst) {
  // The score line is drawn before play only on an ANSI or RIP terminal, so the test session is
  // restarted in ANSI mode before the visit.
  od_test_end();
  od_test_begin(true);
  player.game_saved = 1;
  player.colour = 2;
  player.wealth = 1234;
  // Static, so that the pause lambda can reach it without a capture; it outlives the test body and
  // is therefore cleared before use.
  static std::string row_one;  // at the first pause of the computers' animation
  row_one.clear();
  caller.policy = leaving_caller('F', 'N');
  board_seams.pause = [](int) {
    // Only the first pause is recorded. Later ones would show the screen after the game has moved
    // on.
    if (!row_one.empty()) return;
    for (int column = 1; column <= 18; ++column) row_one += static_cast<char>(od_screen_cell(1, column).ch);
  };
  play_games(player, settings);
  EXPECT_EQ(row_one, "Score   :    1234 ");
}

// What the keeper of a saved game saw: the questions asked before it was
// called, and whether the game was marked saved by then.
struct Keeping {
  const TestCaller* caller = nullptr;
  const PlayerRecord* player = nullptr;
  bool writes = true;
  int calls = 0;
  size_t asked_before = 0;
  int saved_then = 0;
};
// KeepRecord is a plain function pointer and cannot carry captures, so what the callback needs and
// what it saw live at file level.
Keeping keeping;

bool keep_for_test() {
  ++keeping.calls;
  keeping.asked_before = keeping.caller->asked.size();
  keeping.saved_then = keeping.player->game_saved;
  return keeping.writes;
}

TEST_F(PlayGamesTest, ASavedGameIsKeptBeforeTheCallerIsToldSo) {
  for (bool writes : {true, false}) {
    SCOPED_TRACE(writes ? "the record is written" : "the record could not be written");
    // A fresh value for each round also sets the call count and the two observations back to zero.
    keeping = Keeping{&caller, &player, writes};
    caller.asked.clear();
    // The round before leaves this at 1, which would bring up the question about continuing.
    player.game_saved = 0;
    caller.policy = leaving_caller('S', 'N');
    play_games(player, settings, keep_for_test);
    EXPECT_EQ(keeping.calls, 1);
    EXPECT_EQ(keeping.saved_then, 1);
    // The callback noted how many questions had been asked when it ran. Exactly one more may
    // follow, either COME_BACK or the notice that the save failed.
    ASSERT_EQ(keeping.asked_before + 1, caller.asked.size()) << "one last word after the record is kept";
    EXPECT_EQ(questions().back() == COME_BACK, writes) << questions().back();
    EXPECT_EQ(player.game_saved, 1) << "still saved for the menu's and the exit's save";
  }
  // A game that ends is left to the menu's save.
  keeping = Keeping{&caller, &player, true};
  // The flag is still 1 from the last round, so this visit continues that game and then forfeits
  // it.
  caller.policy = leaving_caller('F', 'N');
  play_games(player, settings, keep_for_test);
  EXPECT_EQ(keeping.calls, 0);
}

TEST_F(PlayGamesTest, TheVisitsQuestionsCarryTheirKeys) {
  caller.policy = leaving_caller('S', 'N');
  // Three visits fill one log of questions. The first saves a game; the second, with 9 games
  // counted, is refused before the saved game is offered, so the flag survives; the third
  // continues that game and forfeits it.
  play_games(player, settings);
  player.games_today = 9;
  play_games(player, settings);
  player.games_today = 0;
  caller.policy = leaving_caller('F', 'N');
  play_games(player, settings);
  struct Expected {
    const char* line1;
    const char* line2;
    const char* keys;
    int low;  // the two asked over the board stand below it
  };
  const Expected expected[] = {
      {INSTRUCTIONS_Q, "", "YN\n\rQ", 0},
      {CONTINUE_Q, "", "YN\n\r", 0},
      {COME_BACK, "Press any key", "ANY", 1},
      {SORRY, "Come back tomorrow.  Press any key to continue.", "ANY", 0},
      {LOST, "Do you wish to play another game (`bright cyan`Y`cyan`/`bright cyan`n`cyan`)?", "YN\n\r", 1},
  };
  for (const Expected& e : expected) {
    bool found = false;
    for (const AskedQuestion& q : caller.asked) {
      if (q.line1 != e.line1) continue;
      found = true;
      EXPECT_EQ(q.line2, e.line2) << e.line1;
      EXPECT_EQ(q.keys, e.keys) << e.line1;
      EXPECT_EQ(q.low, e.low) << e.line1;
    }
    // Without this check, a question that was never asked would pass unnoticed, since the loop
    // above would compare nothing.
    EXPECT_TRUE(found) << e.line1;
  }
}

TEST_F(PlayGamesTest, DroppingTheSavedGameDealsANewBoard) {
  player.game_saved = 1;
  player.colour = 1;
  player.board[1][0] = 30;
  player.board[3][2] = 53;
  // These answer the instructions and the offer to continue. The policy, which would have said Y
  // to the offer, takes over only afterwards.
  caller.answers = {'N', 'N'};
  caller.randoms = {0};  // the new game's colour: blue, who plays first
  script_roll(2);
  caller.policy = leaving_caller('S', 'N');
  play_games(player, settings);
  EXPECT_EQ(count(CONTINUE_Q), 1);
  EXPECT_EQ(player.colour, 0);
  // Entries 0 and 1 are the two visit questions, so entry 2 is the new game's first, and its copy
  // of the board shows the deal before any piece has moved.
  ASSERT_EQ(caller.asked[2].line1, NEED_ONE_OR_SIX);
  for (int c = 0; c < 4; ++c)
    for (int p = 0; p < 4; ++p) EXPECT_EQ(caller.asked[2].board[c][p], PIECE_IN_START);
}

struct DamagedCase {
  const char* name;
  int colour;
  int bad_position;
};

// Each case spoils the colour, a piece's place or both, and must end in a new game without the
// offer to continue.
class DamagedGameTest : public PlayGamesTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedGameTest, IsDroppedForANewGame) {
  const DamagedCase& c = GetParam();
  player.game_saved = 1;
  player.colour = static_cast<uint8_t>(c.colour);
  player.board[2][1] = static_cast<uint8_t>(c.bad_position);
  // The replacement game draws colour 1, which no case starts with, so the check below proves that
  // a new game was dealt.
  caller.randoms = {1};
  caller.policy = leaving_caller('S', 'N');
  play_games(player, settings);
  EXPECT_EQ(count(CONTINUE_Q), 0);
  EXPECT_EQ(count("`bright red`Your saved game is damaged and can not be continued."), 1);
  EXPECT_EQ(player.colour, 1);
  EXPECT_EQ(player.board[2][1], PIECE_IN_START);
  // Dropping the damaged game happens after the visit has counted its game, so the replacement is
  // not counted again.
  EXPECT_EQ(player.games_today, 1);
}

INSTANTIATE_TEST_SUITE_P(Board, DamagedGameTest,
                         ::testing::Values(DamagedCase{"square_48", 0, 48}, DamagedCase{"above_centre", 0, 54},
                                           DamagedCase{"far_off", 0, 200}, DamagedCase{"bad_colour", 4, 255},
                                           DamagedCase{"colour_255", 255, 10}),
                         [](const ::testing::TestParamInfo<DamagedCase>& info) {
                           // This becomes part of the test's name, where GoogleTest accepts only
                           // letters, digits and underscores.
                           return std::string(info.param.name);
                         });

TEST_F(PlayGamesTest, AWinAddsAHundredAndAGameWon) {
  player.game_saved = 1;
  player.colour = 0;
  player.wealth = 75;
  player.games_won = 2;
  // Three pieces already stand on 50, 51 and 52, and 49 is the one place left in that range. The
  // fourth piece, on 2, needs only the scripted roll of 1 to finish the game.
  player.board[0][0] = 50;
  player.board[0][1] = 51;
  player.board[0][2] = 52;
  player.board[0][3] = 2;
  caller.answers = {'N', 'Y'};
  script_roll(1);
  caller.answers.push_back('4');
  caller.answers.push_back('N');
  play_games(player, settings);
  EXPECT_EQ(questions().back(), WON);
  // 75 + 100 for the win; no capture adds to it.
  EXPECT_EQ(player.wealth, 175u);
  EXPECT_EQ(player.games_won, 3);
  EXPECT_EQ(player.game_saved, 0);
}

TEST_F(PlayGamesTest, ALossOrForfeitAddsNothingAndClearsTheGame) {
  player.wealth = 75;
  caller.policy = leaving_caller('F', 'N');
  play_games(player, settings);
  EXPECT_EQ(questions().back(), LOST);
  EXPECT_EQ(player.wealth, 75u);
  EXPECT_EQ(player.games_won, 0);
  EXPECT_EQ(player.game_saved, 0);
}

// ---- Whole games between a scripted caller and the computer players.

// Tries the pieces one after another for each roll and skips when none will
// move; answers the centre and corner questions at random.
struct PlayingPolicy {
  TestCaller* caller;
  std::mt19937 choices;
  // Starts at a value no roll count has, so the first move question begins with piece 1.
  int roll_seen = -1;
  int tried = 0;
  int captures = 0;

  char answer(const AskedQuestion& q) {
    if (starts_with(q.line1, "EXCELLENT")) {
      ++captures;
      return ' ';
    }
    if (q.line1 == MOVE_Q) {
      // The same question comes back after a piece that cannot move. A changed roll count means a
      // new turn and starts again at piece 1; otherwise the next piece is tried, and after 1 to 4
      // the answer is S to skip.
      if (caller->rolls != roll_seen) {
        roll_seen = caller->rolls;
        tried = 0;
      }
      if (tried == 4) return 'S';
      return static_cast<char>('1' + tried++);
    }
    if (q.line1 == TAKE_OUT_Q) return 'Y';
    if (starts_with(q.line1, "Do you want to move your piece to the center")) return choices() % 2 ? 'Y' : 'N';
    if (starts_with(q.line1, "Move to which corner")) return static_cast<char>('A' + choices() % 4);
    if (q.line1 == WON || q.line1 == LOST) return 'N';
    if (q.line1 == INSTRUCTIONS_Q) return 'N';
    return ' ';
  }
};

class WholeGameTest : public PlayGamesTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(WholeGameTest, PlaysToTheEndKeepingTheBoardSound) {
  settings.max_games = -1;
  caller.generator.seed(GetParam());
  // The choices get their own generator, seeded from the same parameter, so they do not disturb
  // the caller's random numbers and each seed replays the same game.
  PlayingPolicy policy{&caller, std::mt19937(GetParam() * 7 + 1)};
  // This lambda and the one below refer to locals of the test, so they must not be called once it
  // has returned.
  caller.policy = [&](const AskedQuestion& q) { return policy.answer(q); };
  int unsound = 0;
  caller.on_step = [&] {
    // Faults are counted rather than asserted at each step, so a broken board gives one failure
    // instead of a flood.
    if (player.game_saved == 1 && !board_is_sound(player.board)) ++unsound;
  };
  play_games(player, settings);

  EXPECT_EQ(unsound, 0);
  const std::string last = questions().back();
  ASSERT_TRUE(last == WON || last == LOST) << last;
  const int wins = last == WON ? 1 : 0;
  EXPECT_EQ(player.games_won, wins);
  // The record starts with no wealth, so it must equal 25 for each capture the policy saw plus 100
  // for a win: three captures and a win make 175.
  EXPECT_EQ(player.wealth, 25u * policy.captures + 100u * wins);
  EXPECT_EQ(player.game_saved, 0);
  EXPECT_EQ(player.games_today, 1);
  int home = 0;
  for (int c = 0; c < 4; ++c) {
    int n = 0;
    // Places 49 to 52 count as home, and a colour is finished when all four of its pieces are
    // there. This holds whether the caller or a computer player won.
    for (int p = 0; p < 4; ++p) n += player.board[c][p] >= 49 && player.board[c][p] <= 52;
    if (n == 4) ++home;
  }
  EXPECT_EQ(home, 1) << "exactly one colour brought all four home";
  EXPECT_TRUE(board_is_sound(player.board));
}

// The end of the range is left out, so the seeds are 1 to 40.
INSTANTIATE_TEST_SUITE_P(Board, WholeGameTest, ::testing::Range(1u, 41u));

}  // namespace
