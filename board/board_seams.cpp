/*
 * Sends the board's questions, random numbers and pauses to a function set in board_seams, or else
 * to the program's own prompt, generator and key wait.
 */
#include "board/board_seams.h"

#include "core/game.h"
#include "doorkit/door_kit.h"
#include "records/player_file.h"
#include "screens/prompts.h"

BoardSeams board_seams;
bool board_hurry = false;
BoardSettings board_settings;

char board_ask(const char* line1, const char* line2, const char* keys, int low) {
  board_hurry = false;  // the caller has seen the board again
  if (board_seams.ask) return board_seams.ask(line1, line2, keys, low);
  return prompt_key(line1, line2, keys, low);
}

int board_random(int16_t top) {
  if (board_seams.random) return board_seams.random(top);
  return random_upto(top);
}

// Multiplying before dividing loses only the last fraction: a delay of 2000 against the default of
// 300 turns 500 into 3333.
void board_pause(int classic_ms) {
  // MoveDelay scales the classic pace, its default.
  const int ms = classic_ms * board_settings.move_delay_ms / MOVE_DELAY_DEFAULT_MS;
  if (board_seams.pause) {
    board_seams.pause(ms);
    return;
  }
  if (board_hurry || ms <= 0 || build_rules != BuildRules::Dos) return;
  if (od_get_key_within(ms) != 0) board_hurry = true;
}
