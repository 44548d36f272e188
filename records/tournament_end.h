// The reset of a finished tournament's files, and the deletion of players.
#pragma once

#include "doorkit/door_kit.h"

// Removes the players, their mailboxes (deleted players' too) and the
// outbound message files, and starts the day again at 0.
void reset_tournament_files();
// The sysop's deletion dialogue: false when a deletion the sysop chose could
// not be written.
bool delete_players(const OdTerminal& terminal);
