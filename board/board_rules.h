// The race game itself: one caller against three computer players on a ring
// of 48 squares.  The whole state of a game is the 16 piece positions and the
// caller's colour in the caller's record, so a game that is left or cut off
// stays with the record.
//
// Positions: 255 start area, 0-47 track square, 49-52 home slots 1-4 of the
// piece's own colour, 53 the centre (48 never occurs).  Colour c enters the
// track on square 12c + 4 and turns into its home after square 12c + 2.
// Corners A-D are squares 8, 20, 32 and 44; the centre lies between them.
//
// The record is only ever written with a whole move: a piece's new place, the
// pieces it captured and the caller's points change together, before any
// message about them is shown, so a caller who drops the line at any
// question leaves a board that is still sound.
#pragma once

#include "records/player_record.h"

// Outcomes of play_game.
constexpr int OUTCOME_NONE = 0;
constexpr int OUTCOME_LOST = 5;   // lost or forfeited
constexpr int OUTCOME_WON = 6;
constexpr int OUTCOME_SAVED = 7;

// The die value that asks move_piece to bring a piece out of its start area.
constexpr int BRING_OUT = -5;

// Points for each piece the caller captures.
constexpr unsigned CAPTURE_POINTS = 25;

// Every rule works on the game in `caller`, the record of the caller playing
// it, and writes the moves into it.
//
// Tries to move the piece by the die (1-6, or BRING_OUT); redraws what
// changed.  1 when the piece moved, 0 when the move is not allowed (the
// caller, and only the caller, is told why).
int move_piece(PlayerRecord& caller, int colour, int piece, int die);

// A computer player's move for one roll of the die: bring a piece out on a
// 1 or a 6, else a capture if its plain sum finds one, else a piece picked at
// random half of the time, else the first piece that can move.
void computer_move(PlayerRecord& caller, int colour, int value);

// Plays cycles of turns, blue first, until a colour has all four pieces home
// or the caller leaves.  Expects the board drawn.  Returns an outcome.
int play_game(PlayerRecord& caller);

// The colour square helpers the rules are built from.
int start_square(int colour);
bool is_corner(int position);
