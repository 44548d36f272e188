// Merging the players of a received package into PLAYER.DAT.
#pragma once

#include <string>
#include <vector>

struct LeagueJob;

// The players file of one received package (IN/QEL_ZR_P.DAT, or the one in
// the package's unpacking directory) and the BBS that made the package.
struct PlayerPackage {
  std::string incoming_path;
  int maker = -1;
};

// Merges the player records of `packages`, in their order, into PLAYER.DAT,
// one record after another, each package's records after those of the
// packages before it:
//  - a record without a real name, or one claiming this BBS as its home (or
//    no home), is ignored (only this BBS speaks for its own players);
//  - so is a record whose home is not its package's maker: a package carries
//    only its maker's players (a maker of -1, not known, takes none);
//  - a record whose real name (any case) and home belong to a live player
//    replaces that player's record at its local account, unless it is older
//    news (a lower last_day); among several such players the one the player
//    directory lists first decides (the highest wealth, then the later
//    record); a player of the same name on another BBS is another player;
//  - any other record becomes a new player at one past the highest live
//    account; when that would be past account 32767 the file is full, and
//    the record is reported, logged and left out.
// Each record sees the effect of those before it, as if the directory were
// loaded afresh for each, so the result is record for record that of
// merging the packages one by one.  All of them are merged under the join
// lock and one exclusive open of PLAYER.DAT (read once, merge in memory,
// write back once), so no other node can join a player or write a record in
// between, and a hub with hundreds of packages waiting reads and rewrites
// its file once instead of once per package.
// The merged file replaces PLAYER.DAT whole (write, force to disk, rename):
// the packages land all or nothing.  True when they landed (or changed
// nothing), and their players files are removed; false, with PLAYER.DAT as
// it was and every players file left where it is, when one could not be
// read or the merged file could not be written (reported once).
// Merging the same packages again over the result changes nothing, so a run
// that dies after the write can take them again.
[[nodiscard]] bool merge_player_packages(const LeagueJob& job, const std::vector<PlayerPackage>& packages);

// The merge of one package's players.
bool merge_player_package(const LeagueJob& job, const std::string& incoming_path, int maker);
