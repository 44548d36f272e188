/*
 * Resets the board layer by assigning default values over its shared globals.
 */
#include "board/state.h"

#include "board/board_display.h"
#include "board/board_seams.h"

void board_state_reset() {
  board_seams = BoardSeams{};
  board_hurry = false;
  board_settings = BoardSettings{};
  board_positions = BoardPositions{};
}
