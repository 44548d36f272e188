/*
 * Forwards each question, random draw and pause through its pointer in board_seams, tested afresh
 * at every call, so the three can be replaced or cleared independently.
 */
#include "board/board_seams.h"

#include "records/player_file.h"
#include "core/shared_file.h"
#include "screens/prompts.h"

BoardSeams board_seams;

char board_ask(const char* line1, const char* line2, const char* keys, int low) {
  if (board_seams.ask) return board_seams.ask(line1, line2, keys, low);
  return prompt_key(line1, line2, keys, low);
}

int board_random(int16_t top) {
  if (board_seams.random) return board_seams.random(top);
  return random_upto(top);
}

void board_pause(int ms) {
  if (board_seams.pause) {
    board_seams.pause(ms);
    return;
  }
  pause_ms(ms);
}
