// The board layer's share of the program-wide state, and its one reset.
//
// What it holds (declared beside the code that owns it):
//   board_seams       what a test put in place of the caller's answers,
//                     the die and the pauses                 board/board_seams.h
//   board_hurry       a key cut the animation short          board/board_seams.h
//   board_settings    the settings of the visit under way   board/board_seams.h
//   board_positions   the screen places of the board, filled by
//                     set_board_positions before every game  board/board_display.h
#pragma once

// Puts all of the above back as the program starts: no seams, an empty
// position table.
void board_state_reset();
