// One visit to the board game from the main menu.
#pragma once

void play_games();
// Asks whether the caller wants the instructions and shows them; 1 when the
// caller chose to quit instead.
int offer_instructions();
