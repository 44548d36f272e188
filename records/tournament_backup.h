// The copy of a tournament's files that a reset keeps, so that a reset typed
// by mistake (or ordered by a league coordinator) loses nothing.
#pragma once

#include <string>

struct TournamentBackup {
  std::string folder;  // its name inside the game directory ("RESET-20261222-130501")
  std::string error;   // why it could not be made (empty when it was)
};

// Copies PLAYER.DAT, CURRENT.DAY, the mailboxes (with their working copies
// and damaged copies), the outbound league message files (into OUT/ of the
// folder) and the bulletins (TOP15*, LST15*, BBSTIMES*) into a new folder
// RESET-<date>-<time> of the game directory, byte for byte.  A folder that
// could not be completed is removed again.
TournamentBackup back_up_tournament();
