// Moves, captures, the caller's turn, the computer players and the end of a
// game.  Refused moves change nothing; a refused move of the caller does not
// spend the die.
#include "board/board_rules.h"

#include <vector>

#include "board/board_display.h"
#include "board/board_seams.h"
#include "core/text.h"

namespace {

constexpr int STEP_PAUSE_MS = 300;
constexpr int COMPUTER_PAUSE_MS = 500;
constexpr int LOW = 1;  // questions sit in the window below the board

// The corner a computer player goes to when it leaves the centre; it also
// never turns into the centre from that corner.
const int LEAVE_CORNER[BOARD_COLOURS] = {44, 8, 20, 32};

const char* const PRESS_ANY = "Press any key to continue";
const char* const PRESS_ANY_DOT = "Press any key to continue.";
const char* const LANDED_TEXT = "EXCELLENT! You landed on a piece and gained 25 points.";
const char* const LANDED_OUT_TEXT = "EXCELLENT!  You landed on another piece and gained 25 points.";
const char* const SENT_BACK_TEXT = "BUMMER!  You were sent back to start.";
const char* const OWN_PIECE_TEXT = "You can not land on one of your own pieces!";

struct Piece {
  int colour;
  int piece;
};

bool is_caller(const PlayerRecord& caller, int colour) { return colour == caller.colour; }

int position_of(const PlayerRecord& caller, int colour, int piece) {
  return caller.board[colour][piece];
}

void tell_caller(const PlayerRecord& caller, int colour, const char* line1, const char* line2) {
  if (is_caller(caller, colour)) board_ask(line1, line2, "ANY", LOW);
}

// Another piece of `colour` than `piece` on `position`.
bool own_piece_on(const PlayerRecord& caller, int colour, int piece, int position) {
  for (int q = 0; q < BOARD_PIECES; ++q)
    if (q != piece && position_of(caller, colour, q) == position) return true;
  return false;
}

// The pieces of other colours standing on `position`, in colour and piece
// order.
std::vector<Piece> others_on(const PlayerRecord& caller, int colour, int position) {
  std::vector<Piece> found;
  for (int k = 0; k < BOARD_COLOURS; ++k) {
    if (k == colour) continue;
    for (int j = 0; j < BOARD_PIECES; ++j)
      if (position_of(caller, k, j) == position) found.push_back({k, j});
  }
  return found;
}

// Writes a finished move into the record at once: the piece's new place,
// the captured pieces back to their start areas and the caller's points.
void commit_move(PlayerRecord& caller, int colour, int piece, int to,
                 const std::vector<Piece>& captured) {
  caller.board[colour][piece] = static_cast<uint8_t>(to);
  for (const Piece& victim : captured) {
    caller.board[victim.colour][victim.piece] = PIECE_IN_START;
    if (is_caller(caller, colour)) caller.wealth += CAPTURE_POINTS;
  }
}

// What the caller is told about captures already in the record, and the
// captured pieces drawn in their start areas.
void show_captures(const PlayerRecord& caller, int colour, const std::vector<Piece>& captured,
                   const char* landed_text, const char* landed_line2) {
  for (const Piece& victim : captured) {
    if (is_caller(caller, colour)) {
      board_ask(landed_text, landed_line2, "ANY", LOW);
      print_score_line(caller);
    } else if (is_caller(caller, victim.colour)) {
      board_ask(SENT_BACK_TEXT, PRESS_ANY, "ANY", LOW);
    }
    draw_piece(caller, victim.colour, victim.piece);
  }
}

int bring_out(PlayerRecord& caller, int colour, int piece) {
  if (position_of(caller, colour, piece) != PIECE_IN_START) return 0;
  const int square = start_square(colour);
  if (own_piece_on(caller, colour, piece, square)) {
    tell_caller(caller, colour, "You can not move a piece onto your other piece!", PRESS_ANY);
    return 0;
  }
  std::vector<Piece> captured = others_on(caller, colour, square);
  for (const Piece& victim : captured) erase_piece(caller, victim.colour, victim.piece);
  commit_move(caller, colour, piece, square, captured);
  show_captures(caller, colour, captured, LANDED_OUT_TEXT, PRESS_ANY);
  erase_piece_at(caller, colour, piece, PIECE_IN_START);
  draw_piece(caller, colour, piece);
  return 1;
}

int leave_centre(PlayerRecord& caller, int colour, int piece) {
  int corner = 0;
  if (is_caller(caller, colour)) {
    char key = upper(board_ask("Move to which corner (`bright cyan`A`cyan`-`bright cyan`D`cyan`)?", "", "ABCD", LOW));
    if (key < 'A' || key > 'D') return 0;
    corner = (key - 'A') * 12 + 8;
  } else {
    // A computer player stays while one of its pieces holds the corner after
    // its own home side.
    for (int q = 0; q < BOARD_PIECES; ++q)
      if (position_of(caller, colour, q) == 12 * colour + 8) return 0;
    corner = LEAVE_CORNER[colour];
  }
  erase_piece(caller, colour, piece);
  if (own_piece_on(caller, colour, piece, corner)) {
    tell_caller(caller, colour, OWN_PIECE_TEXT, PRESS_ANY_DOT);
    draw_piece(caller, colour, piece);
    return 0;
  }
  draw_piece_at(colour, piece, corner);
  std::vector<Piece> captured = others_on(caller, colour, corner);
  commit_move(caller, colour, piece, corner, captured);
  show_captures(caller, colour, captured, LANDED_TEXT, PRESS_ANY_DOT);
  return 1;
}

// 1 moved into the centre, 0 refused there, -1 the piece goes on by the
// track instead.
int enter_centre(PlayerRecord& caller, int colour, int piece, int corner) {
  bool yes = false;
  if (is_caller(caller, colour)) {
    char key = board_ask(
        "Do you want to move your piece to the center (`bright cyan`Y`cyan`/`bright cyan`n`cyan`)?",
        "", "YN\n\r", LOW);
    yes = upper(key) != 'N';
  } else {
    yes = corner != LEAVE_CORNER[colour];
  }
  if (!yes) return -1;
  erase_piece(caller, colour, piece);
  if (own_piece_on(caller, colour, piece, PIECE_CENTRE)) {
    tell_caller(caller, colour, OWN_PIECE_TEXT, PRESS_ANY_DOT);
    draw_piece(caller, colour, piece);
    return 0;
  }
  // Pieces of other colours share the centre; nothing is captured there.
  commit_move(caller, colour, piece, PIECE_CENTRE, {});
  draw_piece(caller, colour, piece);
  return 1;
}

int step_piece(PlayerRecord& caller, int colour, int piece, int die) {
  const int gate = 12 * colour + 3;
  int at = position_of(caller, colour, piece);
  for (int s = 1; s <= die; ++s) {
    board_pause(STEP_PAUSE_MS);
    erase_piece_at(caller, colour, piece, at);
    int next = at + 1;
    if (next == TRACK_SQUARES) next = 0;
    if (next == gate) next = FIRST_HOME_SLOT;
    if (next > LAST_HOME_SLOT) {
      draw_piece(caller, colour, piece);
      tell_caller(caller, colour, "You must have an exact number to enter home.", PRESS_ANY_DOT);
      return 0;
    }
    if (own_piece_on(caller, colour, piece, next)) {
      draw_piece(caller, colour, piece);
      tell_caller(caller, colour, "You can not pass one of your own pieces!", PRESS_ANY_DOT);
      return 0;
    }
    at = next;
    draw_piece_at(colour, piece, at);
  }
  std::vector<Piece> captured;
  if (at < TRACK_SQUARES) captured = others_on(caller, colour, at);
  commit_move(caller, colour, piece, at, captured);
  show_captures(caller, colour, captured, LANDED_TEXT, PRESS_ANY_DOT);
  return 1;
}

}  // namespace

int start_square(int colour) { return 12 * colour + 4; }

bool is_corner(int position) {
  return position == 8 || position == 20 || position == 32 || position == 44;
}

int move_piece(PlayerRecord& caller, int colour, int piece, int die) {
  if (colour < 0 || colour >= BOARD_COLOURS || piece < 0 || piece >= BOARD_PIECES) return 0;
  if (die == BRING_OUT) return bring_out(caller, colour, piece);
  if (die < 1 || die > 6) return 0;
  const int position = position_of(caller, colour, piece);
  if (!valid_position(position)) return 0;
  if (position == PIECE_IN_START) {
    tell_caller(caller, colour,
                "You can not move a piece out of start unless you roll a 1 or 6!", PRESS_ANY);
    return 0;
  }
  if (position == PIECE_CENTRE && die != 1) {
    tell_caller(caller, colour,
                "You can not move a piece out of the center unless you roll a 1!", PRESS_ANY);
    return 0;
  }
  if (position == PIECE_CENTRE) return leave_centre(caller, colour, piece);
  if (is_corner(position) && die == 1) {
    int entered = enter_centre(caller, colour, piece, position);
    if (entered >= 0) return entered;
  }
  return step_piece(caller, colour, piece, die);
}

namespace {

int lowest_in_start(const PlayerRecord& caller, int colour) {
  for (int p = 0; p < BOARD_PIECES; ++p)
    if (position_of(caller, colour, p) == PIECE_IN_START) return p;
  return -1;
}

bool all_in_start(const PlayerRecord& caller, int colour) {
  for (int p = 0; p < BOARD_PIECES; ++p)
    if (position_of(caller, colour, p) != PIECE_IN_START) return false;
  return true;
}

bool all_home(const PlayerRecord& caller, int colour) {
  for (int p = 0; p < BOARD_PIECES; ++p) {
    int position = position_of(caller, colour, p);
    if (position < FIRST_HOME_SLOT || position > LAST_HOME_SLOT) return false;
  }
  return true;
}

int roll_die(const PlayerRecord& caller, int colour, DiePlace& die) {
  int value = 1 + board_random(5);
  if (die.column != 0) erase_die(die.column, die.row);
  die.column = 2 + board_random(12);
  die.row = 3 + board_random(12);
  draw_die(caller, colour, value, die.column, die.row);
  return value;
}

// OUTCOME_NONE when the caller goes back to the game.
int leave_question() {
  char key = upper(board_ask(
      "`bright cyan`G`cyan`)o back to the game, `bright cyan`s`cyan`)ave or `bright cyan`f`cyan`)orfiet?",
      "", "SGF\n\r", LOW));
  if (key == 'F') return OUTCOME_LOST;
  if (key == 'S') return OUTCOME_SAVED;
  return OUTCOME_NONE;
}

// One roll's worth of the caller's turn; an outcome when the caller left.
int caller_move(PlayerRecord& caller, int colour, int value, const DiePlace& die) {
  if (value == 1 || value == 6) {
    int first = lowest_in_start(caller, colour);
    if (first >= 0) {
      char key = upper(board_ask(
          "Do you want to take a piece out of the start (`bright cyan`Y`cyan`/`bright cyan`n`cyan`)?",
          "", "YN\n\r", LOW));
      if (key != 'N' && move_piece(caller, colour, first, BRING_OUT)) return OUTCOME_NONE;
    }
  }
  if (all_in_start(caller, colour)) {
    char key = upper(board_ask("You need a 1 or 6 to take a piece out of start.",
                               "Press any key to continue or `bright cyan`q`cyan`)uit.", "ANY", LOW));
    if (key == 'Q') return leave_question();
    return OUTCOME_NONE;
  }
  for (;;) {
    char key = upper(board_ask(
        "Move which piece (`bright cyan`1`cyan`-`bright cyan`4`cyan`), `bright cyan`s`cyan`)kip this "
        "turn,`bright cyan`r`cyan`)edraw the screen",
        "or `bright cyan`q`cyan`)uit)?", "1234SRQ", LOW));
    if (key >= '1' && key <= '4') {
      if (move_piece(caller, colour, key - '1', value)) return OUTCOME_NONE;
    } else if (key == 'S') {
      return OUTCOME_NONE;
    } else if (key == 'R') {
      draw_board(caller);
      print_score_line(caller);
      if (die.column != 0) draw_die(caller, colour, value, die.column, die.row);
    } else if (key == 'Q') {
      int outcome = leave_question();
      if (outcome != OUTCOME_NONE) return outcome;
    }
  }
}

// A colour that has just brought its last piece home has nothing left to
// roll for, even on a 6.
bool rolls_again(const PlayerRecord& caller, int colour, int value) {
  return value == 6 && !all_home(caller, colour);
}

int caller_turn(PlayerRecord& caller, DiePlace& die) {
  const int colour = caller.colour;
  for (;;) {
    int value = roll_die(caller, colour, die);
    print_score_line(caller);
    print_plain_board(caller);
    int outcome = caller_move(caller, colour, value, die);
    if (outcome != OUTCOME_NONE) return outcome;
    if (!rolls_again(caller, colour, value)) return OUTCOME_NONE;
  }
}

// The computer's capture search: its first piece whose place plus the die
// is a track square held by another colour, by a plain sum (no wrap, no home
// gate, no centre; a piece in the start area counts as place -1, so its move
// is then refused).  -1 when there is none.
int capture_candidate(const PlayerRecord& caller, int colour, int value) {
  for (int q = 0; q < BOARD_PIECES; ++q) {
    int target = static_cast<int8_t>(caller.board[colour][q]) + value;
    for (int k = 0; k < BOARD_COLOURS; ++k) {
      if (k == colour) continue;
      for (int j = 0; j < BOARD_PIECES; ++j) {
        int there = static_cast<int8_t>(caller.board[k][j]);
        if (there < TRACK_SQUARES && there == target) return q;
      }
    }
  }
  return -1;
}

}  // namespace

void computer_move(PlayerRecord& caller, int colour, int value) {
  if (value == 1 || value == 6) {
    int first = lowest_in_start(caller, colour);
    if (first >= 0 && move_piece(caller, colour, first, BRING_OUT)) return;
  }
  if (all_in_start(caller, colour)) return;

  int hunter = capture_candidate(caller, colour, value);
  if (hunter >= 0 && move_piece(caller, colour, hunter, value)) return;
  int picked = -1;
  if (board_random(3) < 2) {
    picked = board_random(3);
    if (move_piece(caller, colour, picked, value)) return;
  }
  for (int q = 0; q < BOARD_PIECES; ++q) {
    if (q == picked) continue;
    if (move_piece(caller, colour, q, value)) return;
  }
}

namespace {

void computer_turn(PlayerRecord& caller, int colour, DiePlace& die) {
  board_pause(COMPUTER_PAUSE_MS);
  for (;;) {
    int value = roll_die(caller, colour, die);
    computer_move(caller, colour, value);
    if (!rolls_again(caller, colour, value)) return;
  }
}

int end_test(const PlayerRecord& caller) {
  for (int c = 0; c < BOARD_COLOURS; ++c)
    if (all_home(caller, c)) return is_caller(caller, c) ? OUTCOME_WON : OUTCOME_LOST;
  return OUTCOME_NONE;
}

}  // namespace

int play_game(PlayerRecord& caller) {
  int outcome = OUTCOME_NONE;
  DiePlace die;
  while (outcome == OUTCOME_NONE) {
    for (int c = 0; c < BOARD_COLOURS && outcome == OUTCOME_NONE; ++c) {
      if (is_caller(caller, c)) {
        outcome = caller_turn(caller, die);
      } else {
        computer_turn(caller, c, die);
      }
      if (outcome == OUTCOME_NONE) outcome = end_test(caller);
    }
  }
  return outcome;
}
