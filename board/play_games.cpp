// Placeholder until this job is built.
#include "board/play_games.h"
void play_games() {}
