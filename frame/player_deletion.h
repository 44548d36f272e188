// The sysop's deletion of players (the DELETE mode).
#pragma once

#include "doorkit/door_kit.h"

// Asks for players to delete, one after the other, until the sysop quits;
// false when a deletion the sysop chose could not be written.
bool delete_players(const OdTerminal& terminal);
