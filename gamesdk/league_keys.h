// The league's signing keys: this BBS's own key pair, kept in QEL_ZR.KEY in
// the game directory, and the public keys of the league's BBSs, which the
// coordinator lists in INTERBBS.CFG as one LinkKey line in each BBS's block.
//
// QEL_ZR.KEY is text, readable and writable by its owner only, never
// logged, shown, packed or sent:
//   ; comment lines
//   Ed25519Secret <64 hexadecimal digits>   the secret key (RFC 8032 seed)
//   Ed25519Public <64 hexadecimal digits>   its public key
// Other keywords are passed over, so a later build may add lines.
//
// In INTERBBS.CFG (builds without signatures pass over the unknown keyword):
//   LinkWith 1:100/2
//   LinkNumber 2
//   LinkKey 3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c
// A league whose file holds at least one LinkKey line is a signed league.
//
// A BBS changing its key lists the next one beside it in its block:
//   LinkNextKey 8f0e...
// and a package signed by either counts.  Every build of this program
// compares the whole keyword, so builds without this line pass over it.
// One key listed in two blocks counts for neither.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamesdk/crypto.h"

// "<game directory>QEL_ZR.KEY".
std::string league_key_path();

// One LinkKey or LinkNextKey line of INTERBBS.CFG (the last of its kind in
// its block), with the league number of its block.
struct ListedKey {
  int16_t number = 0;
  bool usable = false;  // 64 hexadecimal digits of a key libgcrypt can take, listed for this BBS alone
  PublicKey key{};
  bool next = false;    // a LinkNextKey line
  bool shared = false;  // also listed in another block: not usable
};

struct LeagueFile;
// The keys of a file's blocks; what would make a key count for nobody, or
// for the wrong BBS, goes into *problems (one line each, naming the block).
std::vector<ListedKey> listed_keys(const LeagueFile& file, std::vector<std::string>* problems);
// The usable keys of `keys` for BBS `number`: its LinkKey and LinkNextKey.
std::vector<PublicKey> usable_keys_of(const std::vector<ListedKey>& keys, int number);
// The number of the first other BBS than `number` that `key` is listed
// for in `keys`, or 0.
int16_t key_listed_for_other(const std::vector<ListedKey>& keys, const PublicKey& key, int number);

// "LinkKey <hex>": the line the coordinator puts into a BBS's block.
std::string link_key_line(const PublicKey& key);
// "LinkNextKey <hex>": the same for the key a BBS changes to.
std::string link_next_key_line(const PublicKey& key);
// "<game directory>QEL_ZR.NXT", the next key pair beside the one in use,
// and "<game directory>QEL_ZR.OLD", the one it replaced.
std::string league_next_key_path();
std::string league_old_key_path();

enum class KeyRead { Ok, Missing, Unreadable, Damaged };
// This BBS's key pair from QEL_ZR.KEY.  Damaged covers a file that is not
// in the format, and one whose two keys do not belong together.
// `owner_only` (when given) tells whether the file is still for its owner
// alone.
KeyRead read_league_key(SecretKey* secret, PublicKey* public_key, bool* owner_only = nullptr);
// The same for the key file at `path`.
KeyRead read_key_file(const std::string& path, SecretKey* secret, PublicKey* public_key, bool* owner_only = nullptr);
// The decoder of the file's text.
bool parse_league_key_file(const std::string& text, SecretKey* secret, PublicKey* public_key);
std::string league_key_file_text(const SecretKey& secret, const PublicKey& public_key);

// Writes the key file at `path` (for its owner only, forced, and its name
// forced where the directory can be);
// false with *error (errno) when it could not be written whole, and then
// no part of it is left.
[[nodiscard]] bool write_key_file(const std::string& path, const SecretKey& secret, const PublicKey& public_key,
                                  int* error);
