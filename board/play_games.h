// One visit to the board game from the main menu.
#pragma once

#include "records/player_record.h"

// The visit plays in and changes `caller`, the record of the caller at the
// menu; saving it is left to the menu.
void play_games(PlayerRecord& caller);
// Asks whether the caller wants the instructions and shows them; 1 when the
// caller chose to quit instead.
int offer_instructions();
