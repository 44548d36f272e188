// The player and BBS listings.
#pragma once

#include <cstdint>

constexpr int16_t LIST_ALL = 0;
constexpr int16_t LIST_TOP = 1;
constexpr int16_t LIST_THIS_BBS = 2;
constexpr int16_t LIST_OTHER_BBS = 3;

void list_players(int16_t which);
void list_bbss(int16_t average);
