// Merging the players of a received package into PLAYER.DAT.
#pragma once

#include <string>

// Merges the player records of `incoming_path` (IN/QEL_ZR_P.DAT) into
// PLAYER.DAT, one record after another:
//  - a record without a real name, or one claiming this BBS as its home, is
//    ignored (only this BBS speaks for its own players);
//  - a record whose real name (any case) belongs to a live player replaces
//    that player's record at its local account, unless it is older news (a
//    lower last_day); among several players of that name the one the player
//    directory lists first decides (the highest wealth, then the later record);
//  - any other record becomes a new player at one past the highest live
//    account.
// Each record sees the effect of those before it, as if the directory were
// loaded afresh for each.  The whole package is merged under the join lock
// and one exclusive open of PLAYER.DAT (read, merge in memory, write back), so
// no other node can join a player or write a record in between, and a league
// of thousands of players merges in one pass instead of one per record.
// The merged file replaces PLAYER.DAT whole (write, force to disk, rename):
// the package lands all or nothing.  True when it landed (or changed
// nothing); false, with PLAYER.DAT as it was and the incoming file left
// where it is, when it could not be written.
bool merge_player_package(const std::string& incoming_path);
