// One visit to the board game from the main menu.
#pragma once

#include "board/board_seams.h"
#include "records/player_record.h"

// Writes the caller's record to the disk for good; false when it could not.
using KeepRecord = bool (*)();
// The visit plays in and changes `caller`, the record of the caller at the
// menu; saving it is left to the menu, but for a saved game: `keep` (when
// given) writes the record before the caller is told the game is kept.
// The visit plays by the sysop's `settings`.
void play_games(PlayerRecord& caller, const BoardSettings& settings, KeepRecord keep = nullptr);
// Asks whether the caller wants the instructions and shows them; 1 when the
// caller chose to quit instead.
int offer_instructions();
