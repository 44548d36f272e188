// What the caller sees of a game: the board screen, the pieces on it, the
// die and the score line.  The board picture is the display file "ZARLOBD";
// pieces and empty places are written over it at the fixed places of the
// position table, so the art and the table must agree square for square.
//
// Screen places are 1-based; the table keeps (column, row) and od_set_cursor
// takes (row, column).
#pragma once

#include <cstdint>

#include "records/player_record.h"

// The board's sizes, and the home slots as positions in the caller's record.
constexpr int BOARD_COLOURS = 4;
constexpr int BOARD_PIECES = 4;
constexpr int TRACK_SQUARES = 48;
constexpr int FIRST_HOME_SLOT = 49;  // home slot 1; slot 4 is 52
constexpr int LAST_HOME_SLOT = 52;

struct ScreenPlace {
  uint8_t column = 0;
  uint8_t row = 0;
};

// The position table, filled by set_board_positions.
struct BoardPositions {
  ScreenPlace track[TRACK_SQUARES];
  ScreenPlace home[BOARD_COLOURS][BOARD_PIECES];   // colour, slot 0-3
  ScreenPlace start[BOARD_COLOURS][BOARD_PIECES];  // colour, piece
  ScreenPlace centre;
};
extern BoardPositions board_positions;

// Where the die box stands on the screen; column 0 means none drawn.
struct DiePlace {
  int column = 0;
  int row = 0;
};

void set_board_positions();
// The game on show is the one in `caller`, the record of the caller playing
// it; the drawing reads it, and only draw_board writes to it.
//
// New page, the board screen, and a new game unless one is saved; then every
// piece and the caller's "You" marker.  Marks the game as in progress.
void draw_board(PlayerRecord& caller);
void draw_piece(const PlayerRecord& caller, int colour, int piece);
void erase_piece(const PlayerRecord& caller, int colour, int piece);
// The same two for a piece shown at `position` rather than where the record
// has it (a piece on its way, or one already moved in the record).  Erasing
// needs the record for the other colours' pieces that share the place.
void draw_piece_at(int colour, int piece, int position);
void erase_piece_at(const PlayerRecord& caller, int colour, int piece, int position);
// The die of `colour` (the caller's own when it is caller.colour).
void draw_die(const PlayerRecord& caller, int colour, int value, int column, int row);
void erase_die(int column, int row);
void print_score_line(const PlayerRecord& caller);
void print_you_marker(const PlayerRecord& caller);
// On a plain terminal, where every piece stands, in words (nothing on a
// graphic one, where the board shows it).
void print_plain_board(const PlayerRecord& caller);

// True for a place a piece may hold: the start area, a track square, a home
// slot or the centre.
bool valid_position(int position);
// True when the saved game in the caller's record can be shown and played:
// a colour 0-3 and only valid places.
bool saved_board_valid(const PlayerRecord& caller);
