// The board screen, the pieces, the die and the score line.
//
// A piece shows as its number 1 to 4: in its colour on cyan on the track and
// in the centre, in its colour on the normal background in its start slot and
// at home.  An empty track square or centre is a blue "O" on cyan, an empty
// start or home slot an "O" in the colour it belongs to.
#include "board/board_display.h"

#include <string>

#include "board/board_seams.h"
#include "doorkit/door_kit.h"
#include "screens/prompts.h"
#include "screens/screen_files.h"

BoardPositions board_positions;

namespace {

const char* const PLAIN_CODE[BOARD_COLOURS] = {
    "`bright blue`", "`bright green`", "`bright red`", "`bright yellow`"};
const char* const TRACK_CODE[BOARD_COLOURS] = {
    "`bright blue on cyan`", "`bright green on cyan`", "`bright red on cyan`",
    "`bright yellow on cyan`"};
const char* const EMPTY_ON_CYAN = "`blue on cyan`O";
const char* const COLOUR_NAMES[BOARD_COLOURS] = {"Blue", "Green", "Red", "Yellow"};

struct MarkerPlace {
  int row;
  int column;
  const char* text;
};
const MarkerPlace YOU_MARKER[BOARD_COLOURS] = {
    {2, 50, "`bright blue` You "},
    {16, 50, "`bright green` You "},
    {16, 25, "`bright red` You "},
    {2, 25, "`bright yellow` You "},
};

ScreenPlace place(int row, int column) {
  return ScreenPlace{static_cast<uint8_t>(column), static_cast<uint8_t>(row)};
}

void move_to(const ScreenPlace& where) { od_set_cursor(where.row, where.column); }

bool in_colours(int colour) { return colour >= 0 && colour < BOARD_COLOURS; }
bool in_pieces(int piece) { return piece >= 0 && piece < BOARD_PIECES; }

bool on_track(int position) { return position >= 0 && position < TRACK_SQUARES; }
bool at_home(int position) { return position >= FIRST_HOME_SLOT && position <= LAST_HOME_SLOT; }

// The first piece of a colour other than `colour` standing on `position`,
// in the order colours 0-3, pieces 0-3; false when there is none.
bool other_colour_on(const PlayerRecord& caller, int colour, int position, int* found_colour,
                     int* found_piece) {
  for (int k = 0; k < BOARD_COLOURS; ++k) {
    if (k == colour) continue;
    for (int j = 0; j < BOARD_PIECES; ++j) {
      if (caller.board[k][j] == position) {
        *found_colour = k;
        *found_piece = j;
        return true;
      }
    }
  }
  return false;
}

// Shows the place as empty, or as the other colour's piece still standing
// there (one that was passed over, or a second piece in the centre).
void show_shared_place(const PlayerRecord& caller, int colour, int position) {
  int k = 0, j = 0;
  if (other_colour_on(caller, colour, position, &k, &j)) {
    od_printf("%s%d", TRACK_CODE[k], j + 1);
  } else {
    od_printf("%s", EMPTY_ON_CYAN);
  }
}

}  // namespace

bool valid_position(int position) {
  return position == PIECE_IN_START || on_track(position) || at_home(position) ||
         position == PIECE_CENTRE;
}

bool saved_board_valid(const PlayerRecord& caller) {
  if (caller.colour >= BOARD_COLOURS) return false;
  for (int c = 0; c < BOARD_COLOURS; ++c)
    for (int p = 0; p < BOARD_PIECES; ++p)
      if (!valid_position(caller.board[c][p])) return false;
  return true;
}

void set_board_positions() {
  BoardPositions& t = board_positions;
  t.centre = place(10, 39);
  for (int h = 0; h < BOARD_PIECES; ++h) {
    t.home[0][h] = place(3 + h, 39);
    t.home[1][h] = place(10, 55 - h);
    t.home[2][h] = place(17 - h, 39);
    t.home[3][h] = place(10, 23 + h);
    t.start[0][h] = place(3, 50 + h);
    t.start[1][h] = place(17, 50 + h);
    t.start[2][h] = place(17, 25 + h);
    t.start[3][h] = place(3, 25 + h);
  }
  // The track runs round the outline of the cross, three columns or one row
  // between squares.
  for (int i = 0; i <= 4; ++i) t.track[i] = place(1, 33 + 3 * i);
  for (int i = 5; i <= 7; ++i) t.track[i] = place(i - 2, 45);
  for (int i = 8; i <= 12; ++i) t.track[i] = place(7, 21 + 3 * i);
  for (int i = 13; i <= 15; ++i) t.track[i] = place(i - 4, 57);
  for (int i = 16; i <= 20; ++i) t.track[i] = place(13, 105 - 3 * i);
  for (int i = 21; i <= 23; ++i) t.track[i] = place(i - 6, 45);
  for (int i = 24; i <= 28; ++i) t.track[i] = place(19, 117 - 3 * i);
  for (int i = 29; i <= 31; ++i) t.track[i] = place(46 - i, 33);
  for (int i = 32; i <= 36; ++i) t.track[i] = place(13, 129 - 3 * i);
  for (int i = 37; i <= 39; ++i) t.track[i] = place(48 - i, 21);
  for (int i = 40; i <= 44; ++i) t.track[i] = place(7, 3 * i - 99);
  for (int i = 45; i <= 47; ++i) t.track[i] = place(50 - i, 33);
}

void draw_board(PlayerRecord& caller) {
  new_page(od_terminal());
  show_screen(od_terminal(), "ZARLOBD");
  if (caller.game_saved != 1) {
    for (auto& colour : caller.board)
      for (auto& position : colour) position = PIECE_IN_START;
    caller.colour = static_cast<uint8_t>(board_random(3));
  }
  for (int c = 0; c < BOARD_COLOURS; ++c)
    for (int p = 0; p < BOARD_PIECES; ++p) draw_piece(caller, c, p);
  print_you_marker(caller);
  caller.game_saved = 1;
}

void draw_piece(const PlayerRecord& caller, int colour, int piece) {
  if (!in_colours(colour) || !in_pieces(piece)) return;
  draw_piece_at(colour, piece, caller.board[colour][piece]);
}

void erase_piece(const PlayerRecord& caller, int colour, int piece) {
  if (!in_colours(colour) || !in_pieces(piece)) return;
  erase_piece_at(caller, colour, piece, caller.board[colour][piece]);
}

// Pieces, the die box and the marker are placed with the cursor, which only
// an ANSI or RIP terminal can move: elsewhere the board is told in words.

void draw_piece_at(int colour, int piece, int position) {
  if (!od_ansi_or_rip()) return;
  if (!in_colours(colour) || !in_pieces(piece) || !valid_position(position)) return;
  const BoardPositions& t = board_positions;
  od_printf("%s", TRACK_CODE[colour]);
  if (position == PIECE_IN_START) {
    move_to(t.start[colour][piece]);
    od_printf("%s", PLAIN_CODE[colour]);
  } else if (position == PIECE_CENTRE) {
    move_to(t.centre);
  } else if (on_track(position)) {
    move_to(t.track[position]);
  } else {
    move_to(t.home[colour][position - FIRST_HOME_SLOT]);
    od_printf("%s", PLAIN_CODE[colour]);
  }
  od_printf("%d", piece + 1);
}

void erase_piece_at(const PlayerRecord& caller, int colour, int piece, int position) {
  if (!od_ansi_or_rip()) return;
  if (!in_colours(colour) || !in_pieces(piece) || !valid_position(position)) return;
  const BoardPositions& t = board_positions;
  od_printf("%s", PLAIN_CODE[colour]);
  if (position == PIECE_IN_START) {
    move_to(t.start[colour][piece]);
    od_printf("O");
  } else if (position == PIECE_CENTRE) {
    move_to(t.centre);
    show_shared_place(caller, colour, position);
  } else if (on_track(position)) {
    move_to(t.track[position]);
    show_shared_place(caller, colour, position);
  } else {
    move_to(t.home[colour][position - FIRST_HOME_SLOT]);
    od_printf("O");
  }
}

namespace {

// The two lines of pips inside the die box: apostrophes above, commas below,
// an apostrophe on the bottom line standing for the middle pip.
struct DieFace {
  const char* top;
  const char* bottom;
};
const DieFace DIE_FACES[6] = {
    {"   ", " ' "}, {"'  ", "  ,"}, {"'  ", " ',"},
    {"' '", ", ,"}, {"' '", ",',"}, {"'''", ",,,"},
};

}  // namespace

// A plain terminal gets the roll as a line that says whose it is, in the
// colour's own colour: the four colours' rolls follow each other there.
void draw_die(const PlayerRecord& caller, int colour, int value, int column, int row) {
  if (!od_ansi_or_rip()) {
    if (in_colours(colour))
      od_printf("%s%s%s ", PLAIN_CODE[colour], COLOUR_NAMES[colour], colour == caller.colour ? " (You)" : "");
    od_printf("`Bright cyan`Die Roll: `Bright white`%d\n\r\n\r", value);
    return;
  }
  if (value < 1 || value > 6) return;
  od_set_attrib(4);
  od_draw_box(column, row, column + 4, row + 3);
  od_set_attrib(79);
  od_set_cursor(row + 1, column + 1);
  od_printf("%s", DIE_FACES[value - 1].top);
  od_set_cursor(row + 2, column + 1);
  od_printf("%s``", DIE_FACES[value - 1].bottom);
}

// The die's place becomes blanks in the screen's normal colours.  A box
// drawn black on black would leave box characters that show on a terminal
// whose background is not the palette's black, and pile up roll after roll.
void erase_die(int column, int row) {
  // A plain terminal never got a box, so there is nothing to blank.
  if (!od_ansi_or_rip()) return;
  od_set_attrib(7);
  for (int r = row; r <= row + 3; ++r) {
    od_set_cursor(r, column);
    od_repeat(' ', 5);
  }
}

void print_score_line(const PlayerRecord& caller) {
  od_set_cursor(1, 1);
  od_printf("`bright white on blue`Score   :`bright red` %7lu ``",
            static_cast<unsigned long>(caller.wealth));
}

void print_you_marker(const PlayerRecord& caller) {
  if (!od_ansi_or_rip() || caller.colour >= BOARD_COLOURS) return;
  const MarkerPlace& m = YOU_MARKER[caller.colour];
  od_set_cursor(m.row, m.column);
  od_printf("%s", m.text);
}

namespace {

// Where a piece stands, in the caller's words: track squares are counted
// from the caller's start square (1) round to the caller's home gate (48).
std::string plain_place(const PlayerRecord& caller, int position) {
  if (position == PIECE_IN_START) return "start";
  if (position == PIECE_CENTRE) return "centre";
  if (position >= FIRST_HOME_SLOT && position <= LAST_HOME_SLOT) return "home";
  if (!on_track(position)) return "?";
  int from = 12 * (caller.colour % BOARD_COLOURS) + 4;
  return "square " + std::to_string((position - from + TRACK_SQUARES) % TRACK_SQUARES + 1);
}

}  // namespace

void print_plain_board(const PlayerRecord& caller) {
  if (od_ansi_or_rip()) return;
  od_printf("\n\r`cyan`Squares count from your start square (1) round to your home gate (48).\n\r");
  for (int c = 0; c < BOARD_COLOURS; ++c) {
    od_printf("%s%-7s%s", PLAIN_CODE[c], COLOUR_NAMES[c], c == caller.colour ? "(You) " : "      ");
    for (int p = 0; p < BOARD_PIECES; ++p)
      od_printf("`cyan`%d `bright white`%-11s", p + 1, plain_place(caller, caller.board[c][p]).c_str());
    od_printf("\n\r");
  }
  od_printf("\n\r");
}
