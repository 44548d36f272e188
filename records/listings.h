// The player and BBS listings.
#pragma once

#include <cstdint>

// Selectors of list_players besides a league number (the players of that BBS).
constexpr int16_t LIST_ALL = -5;  // every live player
constexpr int16_t LIST_TOP = -4;  // the 15 richest players of the league

void list_players(int16_t which);
// `average` 1: ranked by average wealth; anything else: by total wealth.
void list_bbss(int16_t average);
