// The three places where the game reaches outside the board: the caller's
// answers, the random numbers and the animation pauses.  They go to
// prompt_key, random_upto and pause_ms unless a test puts its own in their
// place (a scripted caller, a seeded die, no waiting).
#pragma once

#include <cstdint>

using BoardAsk = char (*)(const char* line1, const char* line2, const char* keys, int low);
using BoardRandom = int (*)(int16_t top);
using BoardPause = void (*)(int ms);

struct BoardSeams {
  BoardAsk ask = nullptr;
  BoardRandom random = nullptr;
  BoardPause pause = nullptr;
};
// All null in the program; a test sets what it needs and clears it after.
extern BoardSeams board_seams;

char board_ask(const char* line1, const char* line2, const char* keys, int low);
int board_random(int16_t top);
void board_pause(int ms);
