// One visit to the board game from the main menu.
#pragma once

void play_games();
