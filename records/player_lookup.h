// Finding a player by a part of the handle.
#pragma once

#include "records/player_file.h"

// Offers every player whose handle contains `typed` (any case), highest wealth
// first, until the caller takes one.  0 with `chosen` filled, or -1.
int choose_player_by_handle(const char* typed, PlayerEntry* chosen);
// True when `search` occurs anywhere in `handle`, letters compared without
// regard to case.  An empty search text is in every handle.
bool handle_contains(const char* handle, const char* search);
