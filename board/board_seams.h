// The three places where the game reaches outside the board: the caller's
// answers, the random numbers and the animation pauses.  They go to
// prompt_key, random_upto and a wait for a key of the door kit unless a test
// puts its own in their place (a scripted caller, a seeded die, no waiting).
#pragma once

#include <cstdint>

#include "core/game.h"

using BoardAsk = char (*)(const char* line1, const char* line2, const char* keys, int low);
using BoardRandom = int (*)(int16_t top);
using BoardPause = void (*)(int ms);

struct BoardSeams {
  BoardAsk ask = nullptr;
  BoardRandom random = nullptr;
  BoardPause pause = nullptr;  // given the pause scaled by MoveDelay
};
// All null in the program; a test sets what it needs and clears it after.
extern BoardSeams board_seams;
// The sysop's settings a visit to the board plays by, handed to play_games.
struct BoardSettings {
  int16_t max_games = 0;                          // per caller per day; -1 no limit
  int16_t move_delay_ms = MOVE_DELAY_DEFAULT_MS;  // MoveDelay
};
// The settings of the visit under way, as play_games was handed them.
extern BoardSettings board_settings;
// A key cut the animation short: no pauses until the caller is next asked.
extern bool board_hurry;

char board_ask(const char* line1, const char* line2, const char* keys, int low);
int board_random(int16_t top);
// The animation's pause, `classic_ms` at the classic pace, scaled by the
// sysop's MoveDelay.  A key pressed while the door pauses (the DOS build;
// the Windows build never pauses) cuts the animation short: it is taken,
// and the pauses after it are left out until the caller is next asked
// something.  The key answers nothing: the caller has not seen the question
// it would answer.
void board_pause(int classic_ms);
