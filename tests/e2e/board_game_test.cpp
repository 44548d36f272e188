// The board game through the real program: a caller joins, presses P, and
// plays against the computer players, on an ANSI and on a plain terminal;
// a caller who drops the line in mid-game finds the same game next time.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "records/player_dat_test_support.h"
#include "records/player_record.h"
#include "tests/e2e/door_steps.h"
#include "tests/harness/harness.h"

namespace harness {
namespace {

// The questions of a game, by a piece of text that stands in the door's
// output in one run (no colour code inside it).
enum Question {
  INSTRUCTIONS, CONTINUE, TAKE_OUT, NEED_ONE_OR_SIX, MOVE_WHICH, LEAVE, CENTRE, CORNER, CAPTURED,
  SENT_BACK, REFUSED, EXACT, ANOTHER_GAME, COME_BACK, MENU, QUESTION_COUNT
};
const char* const MARKERS[QUESTION_COUNT] = {
    "Do you need instructions",
    "continue your saved game",
    "take a piece out of the start",
    "You need a 1 or 6",
    "Move which piece",
    ")o back to the game",
    "move your piece to the center",
    "Move to which corner",
    "EXCELLENT!",
    "BUMMER!",
    "You can not ",
    "You must have an exact number",
    "play another game",
    "Come back when you want to continue.",
    "Which:",
};

// Follows the game question by question: at each wait for a key, the
// question is the marker text that stands last on the caller's screen (its
// rows read as one text, since a plain terminal wraps long lines).  The
// screen is read, not the bytes: a window that replaces one at the same
// place sends only the cells that changed.
class GameWatcher {
 public:
  explicit GameWatcher(ScriptedCaller& caller) : caller_(caller), from_(caller.raw_output().size()) {}

  // The question the door waits on next; -1 on a timeout.  Where the
  // door's waits cannot be seen exactly (a pause in its output stands in
  // for them), it goes on waiting until a question stands there.
  int next(int timeout_ms = 8000) {
    const int64_t deadline = plat::monotonic_ms() + timeout_ms;
    int found = -1;
    for (;;) {
      int64_t left = deadline - plat::monotonic_ms();
      if (left <= 0 || !caller_.wait_for_key_wait(static_cast<int>(left))) return -1;
      std::string screen;
      for (int r = 1; r <= caller_.screen().rows(); ++r) {
        std::string row = caller_.screen_row(r);
        screen += row + std::string(row.size() < 80 ? 80 - row.size() : 0, ' ');
      }
      size_t best = std::string::npos;
      for (int q = 0; q < QUESTION_COUNT; ++q) {
        size_t at = screen.rfind(MARKERS[q]);
        if (at != std::string::npos && (best == std::string::npos || at > best)) {
          best = at;
          found = q;
        }
      }
      if (found >= 0 || ScriptedCaller::sees_door_waits()) break;
      caller_.pump(20);
    }
    between_ = caller_.raw_output().substr(from_);
    from_ = caller_.raw_output().size();
    return found;
  }
  // What the door sent between the last two waits.
  const std::string& between() const { return between_; }

 private:
  ScriptedCaller& caller_;
  size_t from_;
  std::string between_;
};

void join_and_play(ScriptedCaller& caller, const char* handle) {
  join_as(caller, handle);
  ASSERT_TRUE(caller.wait_for_text(kMenuPrompt, 8000)) << caller.screen_dump();
}

struct Place {
  int row, column;
};
Place start_slot(int colour, int piece) {
  const Place first[4] = {{3, 50}, {17, 50}, {17, 25}, {3, 25}};
  return {first[colour].row, first[colour].column + piece};
}
Place start_square(int colour) {
  const Place squares[4] = {{1, 45}, {13, 57}, {19, 33}, {7, 21}};
  return squares[colour];
}
const Place YOU_MARKER[4] = {{2, 50}, {16, 50}, {16, 25}, {2, 25}};
const int PLAIN_FG[4] = {9, 10, 12, 14};

// The caller's colour by where the "You" marker stands; -1 when it is nowhere.
int marked_colour(const ScriptedCaller& caller) {
  for (int c = 0; c < 4; ++c) {
    const Place m = YOU_MARKER[c];
    bool here = true;
    for (int i = 0; i < 3; ++i) {
      ScreenCell cell = caller.cell(m.row, m.column + 1 + i);
      here = here && cell.cp437() == static_cast<unsigned char>("You"[i]) && cell.fg == PLAIN_FG[c];
    }
    if (here) return c;
  }
  return -1;
}

// The die box drawn last: its lines in red (an erased box stays as black
// lines on black).
bool die_box_left_of_board(const ScriptedCaller& caller) {
  for (int row = 3; row <= 18; ++row)
    for (int column = 2; column <= 14; ++column)
      if (caller.cell(row, column).cp437() == 218 && caller.cell(row, column).fg == 4 &&
          caller.cell(row + 3, column + 4).cp437() == 188)
        return true;
  return false;
}

// From question `q` on, until the caller's turn: the caller leaves the game
// and saves it, and the door says "Come back when you want to continue.".
void save_at_the_next_turn(ScriptedCaller& caller, GameWatcher& game, int q) {
  for (int turns = 0; q != MOVE_WHICH && q != NEED_ONE_OR_SIX; ++turns) {
    ASSERT_LT(turns, 500) << caller.screen_dump();
    caller.send(q == TAKE_OUT ? "N" : " ");
    q = game.next();
    ASSERT_NE(q, -1) << caller.screen_dump();
  }
  caller.send("Q");
  ASSERT_EQ(game.next(), LEAVE) << caller.screen_dump();
  caller.send("S");
  ASSERT_EQ(game.next(), COME_BACK) << caller.screen_dump();
}

TEST(BoardGame, AnAnsiCallerSeesTheBoardBringsAPieceOutAndContinuesAfterDroppingTheLine) {
  GameDir dir;
  dir.config.max_games = "5";
  dir.write_config();
  dir.stamp_today();
  int colour = -1;
  {
    ScriptedCaller caller(dir);
    join_and_play(caller, "Racer");
    GameWatcher game(caller);
    caller.send("P");
    ASSERT_EQ(game.next(), INSTRUCTIONS) << caller.screen_dump();
    caller.send("N");

    // The caller's first question: its own pieces and every colour that has
    // not had a turn yet stand in their start slots.
    int q = game.next();
    ASSERT_TRUE(q == TAKE_OUT || q == NEED_ONE_OR_SIX) << q << caller.screen_dump();
    caller.pump(100);
    colour = marked_colour(caller);
    ASSERT_GE(colour, 0) << caller.screen_dump();
    for (int c = colour; c < 4; ++c)
      for (int p = 0; p < 4; ++p) {
        Place s = start_slot(c, p);
        EXPECT_EQ(caller.cell(s.row, s.column).cp437(), '1' + p) << "colour " << c << caller.screen_dump();
        EXPECT_EQ(caller.cell(s.row, s.column).fg, PLAIN_FG[c]);
      }
    EXPECT_NE(caller.screen_row(1).find("Score   :       0"), std::string::npos) << caller.screen_dump();
    EXPECT_TRUE(die_box_left_of_board(caller)) << caller.screen_dump();
    EXPECT_EQ(caller.cell(start_square(colour).row, start_square(colour).column).cp437(), 'O');

    // Until a 1 or a 6 brings a piece out.
    for (int turns = 0; q != TAKE_OUT; ++turns) {
      ASSERT_LT(turns, 500) << caller.screen_dump();
      ASSERT_TRUE(q == NEED_ONE_OR_SIX || q == SENT_BACK) << q << caller.screen_dump();
      caller.send(" ");
      q = game.next();
    }
    caller.send("Y");
    q = game.next();
    ASSERT_NE(q, -1) << caller.screen_dump();
    // A piece of another colour on the start square is captured first, with
    // its notice; the piece comes out once the notice is answered.
    if (q == CAPTURED) {
      caller.send(" ");
      q = game.next();
      ASSERT_NE(q, -1) << caller.screen_dump();
    }
    caller.pump(100);
    Place square = start_square(colour);
    ScreenCell out = caller.cell(square.row, square.column);
    if (q != SENT_BACK) {
      EXPECT_EQ(out.cp437(), '1') << caller.screen_dump();
      EXPECT_EQ(out.fg, PLAIN_FG[colour]);
      EXPECT_EQ(out.bg, 3) << "on the track a piece stands on cyan";
      Place slot = start_slot(colour, 0);
      EXPECT_EQ(caller.cell(slot.row, slot.column).cp437(), 'O');
    }
    // The line drops in the middle of the game.
    caller.hang_up();
    ASSERT_TRUE(caller.wait_exit(5000).has_value());
  }
  PlayerRecord saved = player_at(dir, 0);
  EXPECT_EQ(saved.game_saved, 1);
  EXPECT_EQ(saved.colour, colour);
  EXPECT_EQ(saved.games_today, 1);

  // The next call offers the same game.
  ScriptedCaller again(dir);
  ASSERT_TRUE(again.wait_for_text("Which:", 8000)) << again.screen_dump();
  GameWatcher game(again);
  again.send("P");
  ASSERT_EQ(game.next(), INSTRUCTIONS) << again.screen_dump();
  again.send("N");
  ASSERT_EQ(game.next(), CONTINUE) << again.screen_dump();
  again.send("Y");
  int q = game.next();
  ASSERT_NE(q, -1) << again.screen_dump();
  again.pump(100);
  EXPECT_EQ(marked_colour(again), colour) << again.screen_dump();
  // Leave it saved this time.
  save_at_the_next_turn(again, game, q);
  again.send(" ");
  ASSERT_EQ(game.next(), MENU) << again.screen_dump();
  again.hang_up();
  ASSERT_TRUE(again.wait_exit(5000).has_value());
  PlayerRecord after = player_at(dir, 0);
  EXPECT_EQ(after.game_saved, 1);
  EXPECT_EQ(after.colour, colour);
  EXPECT_EQ(after.games_today, 2) << "the continued game counts";
}

// The door is killed at "Come back when you want to continue.": the game it
// has said it keeps is on the disk, and the next call offers it.
TEST(BoardGame, ASavedGameOutlivesTheDoorKilledAtTheWordThatItIsKept) {
  GameDir dir;
  dir.stamp_today();
  int colour = -1;
  {
    ScriptedCaller caller(dir);
    join_and_play(caller, "Keeper");
    GameWatcher game(caller);
    caller.send("P");
    ASSERT_EQ(game.next(), INSTRUCTIONS) << caller.screen_dump();
    caller.send("N");
    int q = game.next();
    ASSERT_NE(q, -1) << caller.screen_dump();
    caller.pump(100);
    colour = marked_colour(caller);
    ASSERT_GE(colour, 0) << caller.screen_dump();
    save_at_the_next_turn(caller, game, q);
    caller.send_signal(SIGKILL);
    ASSERT_TRUE(caller.wait_exit(5000).has_value());
    ASSERT_TRUE(caller.killed_by_signal());
  }
  PlayerRecord saved = player_at(dir, 0);
  EXPECT_EQ(saved.game_saved, 1);
  EXPECT_EQ(saved.colour, colour);

  // The next call offers it.
  ScriptedCaller again(dir);
  ASSERT_TRUE(again.wait_for_text("Which:", 8000)) << again.screen_dump();
  GameWatcher game(again);
  again.send("P");
  ASSERT_EQ(game.next(), INSTRUCTIONS) << again.screen_dump();
  again.send("N");
  ASSERT_EQ(game.next(), CONTINUE) << again.screen_dump();
  again.send("Y");
  ASSERT_NE(game.next(), -1) << again.screen_dump();
  again.pump(100);
  EXPECT_EQ(marked_colour(again), colour) << again.screen_dump();
}

// A plain caller plays a whole game to its end by a simple policy: bring
// pieces out, try the pieces in turn, skip when none will move.
TEST(BoardGame, APlainCallerPlaysAWholeGame) {
  GameDir dir;
  dir.stamp_today();
  CallerOptions o;
  o.ansi = false;
  o.user_name = "Plain Player";
  ScriptedCaller caller(dir, o);
  join_and_play(caller, "Plainly");
  GameWatcher game(caller);
  caller.send("P");
  ASSERT_EQ(game.next(), INSTRUCTIONS) << caller.screen_dump();
  caller.send("N");

  int captures = 0, tried = 0, questions = 0;
  bool saw_die_line = false;
  std::string result;
  for (;;) {
    int q = game.next();
    ASSERT_NE(q, -1) << "after " << questions << " questions\n" << caller.screen_dump();
    ASSERT_LT(++questions, 20000);
    if (game.between().find("Die Roll: ") != std::string::npos) {
      saw_die_line = true;
      tried = 0;
    }
    if (q == ANOTHER_GAME) {
      result = game.between();
      caller.send("N");
      break;
    }
    switch (q) {
      case TAKE_OUT: caller.send("Y"); break;
      case MOVE_WHICH:
        caller.send(tried < 4 ? std::string(1, static_cast<char>('1' + tried)) : std::string("S"));
        ++tried;
        break;
      case CENTRE: caller.send("Y"); break;
      case CORNER: caller.send("A"); break;
      case CAPTURED: ++captures; caller.send(" "); break;
      default: caller.send(" "); break;
    }
  }
  EXPECT_TRUE(saw_die_line);
  EXPECT_EQ(caller.raw_output().find('\x1b'), std::string::npos) << "a plain terminal gets no escapes";
  ASSERT_EQ(game.next(), MENU) << caller.screen_dump();
  caller.send("Q");
  ASSERT_TRUE(caller.wait_exit(8000).has_value()) << caller.screen_dump();

  PlayerRecord r = player_at(dir, 0);
  bool won = result.find("Congratulations!  You won the game.") != std::string::npos;
  EXPECT_TRUE(won || result.find("To bad, you lost that game.") != std::string::npos) << result;
  EXPECT_EQ(r.games_won, won ? 1 : 0);
  EXPECT_EQ(r.wealth, 25u * captures + (won ? 100u : 0u));
  EXPECT_EQ(r.game_saved, 0);
  EXPECT_EQ(r.games_today, 1);
}

}  // namespace
}  // namespace harness
