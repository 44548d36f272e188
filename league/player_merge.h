// Merging the players of a received package into PLAYER.DAT.
#pragma once

#include <string>

// Merges the player records of `incoming_path` (IN/QEL_ZR_P.DAT), a package
// made by BBS `maker`, into PLAYER.DAT, one record after another:
//  - a record without a real name, or one claiming this BBS as its home (or
//    no home), is ignored (only this BBS speaks for its own players);
//  - so is a record whose home is not `maker`: a package carries only its
//    maker's players (a maker of -1, not known, takes none);
//  - a record whose real name (any case) and home belong to a live player
//    replaces that player's record at its local account, unless it is older
//    news (a lower last_day); among several such players the one the player
//    directory lists first decides (the highest wealth, then the later
//    record); a player of the same name on another BBS is another player;
//  - any other record becomes a new player at one past the highest live
//    account; when that would be past account 32767 the file is full, and
//    the record is reported, logged and left out.
// Each record sees the effect of those before it, as if the directory were
// loaded afresh for each.  The whole package is merged under the join lock
// and one exclusive open of PLAYER.DAT (read, merge in memory, write back), so
// no other node can join a player or write a record in between, and a league
// of thousands of players merges in one pass instead of one per record.
// The merged file replaces PLAYER.DAT whole (write, force to disk, rename):
// the package lands all or nothing.  True when it landed (or changed
// nothing); false, with PLAYER.DAT as it was and the incoming file left
// where it is, when it could not be written.
bool merge_player_package(const std::string& incoming_path, int maker);
