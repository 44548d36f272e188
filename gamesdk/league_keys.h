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
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamesdk/crypto.h"

// "<game directory>QEL_ZR.KEY".
std::string league_key_path();

// One LinkKey line of INTERBBS.CFG, with the league number of its block.
struct ListedKey {
  int16_t number = 0;
  bool usable = false;  // 64 hexadecimal digits of a key libgcrypt can take
  PublicKey key{};
};
// The LinkKey lines of the league, in file order.  Loaded with the node
// list by league_config_load.
extern std::vector<ListedKey> league_keys;

// Reads the LinkKey lines of the INTERBBS.CFG at `path` (an empty list when
// it cannot be opened).
void league_keys_load(const std::string& path);
// True when the league lists keys: then every package needs a valid
// signature of a listed BBS.
bool league_is_signed();
// The usable key listed for BBS `number`, or nullptr.
const PublicKey* league_key_of(int number);

// "LinkKey <hex>": the line the coordinator puts into a BBS's block.
std::string link_key_line(const PublicKey& key);

enum class KeyRead { Ok, Missing, Unreadable, Damaged };
// This BBS's key pair from QEL_ZR.KEY.  Damaged covers a file that is not
// in the format, and one whose two keys do not belong together.
// `owner_only` (when given) tells whether the file is still for its owner
// alone.
KeyRead read_league_key(SecretKey* secret, PublicKey* public_key, bool* owner_only = nullptr);
// The decoder of the file's text.
bool parse_league_key_file(const std::string& text, SecretKey* secret, PublicKey* public_key);
std::string league_key_file_text(const SecretKey& secret, const PublicKey& public_key);

// The sysop mode KEYGEN: makes the key pair when this BBS has none (an
// existing key file is never replaced) and prints the LinkKey line for the
// coordinator.  Console lines and a log line; never the secret key.  False
// when this BBS has no usable key afterwards (none could be made or read).
bool make_league_key();
