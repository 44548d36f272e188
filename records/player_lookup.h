// Finding players by a part of the handle.
#pragma once

#include <vector>

#include "records/player_file.h"
#include "screens/handle_choice.h"

struct Site;

// Every player whose handle contains `typed` (any case; null or empty fits
// every one), highest wealth first.  Reads the player directory afresh.
std::vector<PlayerEntry> players_fitting(const char* typed);
// The players as choose_handle asks about them, in the same order.
std::vector<HandleChoice> handle_choices(const Site& site, const std::vector<PlayerEntry>& players);
// True when `search` occurs anywhere in `handle`, letters compared without
// regard to case.  An empty search text is in every handle.
bool handle_contains(const char* handle, const char* search);
