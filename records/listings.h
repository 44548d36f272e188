// The player and BBS listings.
#pragma once

#include <cstdint>

#include "doorkit/door_kit.h"

struct Site;

// Selectors of list_players besides a league number (the players of that BBS).
constexpr int16_t LIST_ALL = -5;  // every live player
constexpr int16_t LIST_TOP = -4;  // the 15 richest players of the league

// Each screen takes the form `terminal` shows, and names the BBSs of `site`.
void list_players(const Site& site, const OdTerminal& terminal, int16_t which);
// `average` 1: ranked by average wealth; anything else: by total wealth.
void list_bbss(const Site& site, const OdTerminal& terminal, int16_t average);
