// The league's keys.  The secret key is read from its file only to sign one
// package and wiped after it; no text this file prints or logs holds it.
#include "gamesdk/league_keys.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/game.h"
#include "core/game_config.h"
#include "core/text.h"
#include "doorkit/door_kit.h"
#include "gamesdk/league_config.h"
#include "platform/platform.h"

std::vector<ListedKey> league_keys;

namespace {

constexpr int64_t kKeyFileCap = 4096;
constexpr const char* kSecretWord = "Ed25519Secret";
constexpr const char* kPublicWord = "Ed25519Public";
constexpr const char* kProbe = "QEL_ZR key probe";

// A string that wipes its bytes when it goes (the key file's text).
struct SecretText {
  std::string text;
  ~SecretText() { wipe_bytes(text.data(), text.size()); }
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// One block of INTERBBS.CFG as the LinkKey scan sees it.
struct KeyBlock {
  int16_t number = 0;
  bool has_key = false;
  bool usable = false;
  PublicKey key{};
};

enum KeyScanKey { SCAN_LINK_WITH, SCAN_LINK_NUMBER, SCAN_LINK_KEY };
const char* const kKeyScanKeys[] = {"LinkWith", "LinkNumber", "LinkKey"};

void key_scan_line(int key_index, const char* value, void* caller_value) {
  std::vector<KeyBlock>& blocks = *static_cast<std::vector<KeyBlock>*>(caller_value);
  if (key_index == SCAN_LINK_WITH) {
    blocks.emplace_back();
    return;
  }
  if (blocks.empty()) return;  // before the first LinkWith, as for the other node keys
  KeyBlock& block = blocks.back();
  if (key_index == SCAN_LINK_NUMBER) {
    block.number = static_cast<int16_t>(config_number(value, INT16_MIN, INT16_MAX));
  } else {
    block.has_key = true;
    block.usable = hex_bytes(value, block.key.data(), block.key.size()) && ed25519_key_usable(block.key);
  }
}

// The LinkWith line names this BBS by its address from the settings; the
// editor's placeholder is no address, and the sysop is told so.
void say_link_key(const PublicKey& key) {
  if (bbs_address_is_set(game_config.this_bbs_address)) {
    od_printf("`cyan`     - Send the League Coordinator this line for the block of this BBS,\n\r"
              "`cyan`       `bright cyan`LinkWith %s`cyan`, in INTERBBS.CFG:\n\r\n\r",
              printable_text(game_config.this_bbs_address, sizeof game_config.this_bbs_address).c_str());
  } else {
    od_printf("`bright red`     - This BBS's FidoNet address is not set (ThisBBSAddress in QEL_ZR.CFG, item J of\n\r"
              "`bright red`       CONFIG). Set it, and send the League Coordinator this line for the block\n\r"
              "`bright red`       of this BBS (LinkWith and that address) in INTERBBS.CFG:\n\r\n\r");
  }
  od_printf("`bright white`%s\n\r\n\r", link_key_line(key).c_str());
}

void key_error(const std::string& console, const std::string& log) {
  od_printf("`bright red`ERROR: %s\n\r", console.c_str());
  std::string line = "ERROR: " + log;
  od_log_write(line.c_str());
}

// False with *error (errno) when the key file could not be written whole.
bool write_key_file(const std::string& path, const SecretKey& secret, const PublicKey& public_key, int* error) {
  SecretText file;
  file.text = league_key_file_text(secret, public_key);
  plat::OpenError open_error;
  errno = 0;
  int fd = plat::open_file(path, plat::OPEN_WRITE | plat::OPEN_CREATE | plat::OPEN_PRIVATE,
                           plat::Share::DenyReadWrite, &open_error);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  bool ok = plat::write_fd(fd, file.text.data(), file.text.size()) == static_cast<long>(file.text.size()) &&
            plat::sync_fd(fd);
  *error = errno;
  plat::close_file(fd);
  // Half a key is no key: the next KEYGEN must be free to make a whole one.
  if (!ok) plat::remove_file(path);
  return ok;
}

}  // namespace

std::string league_key_path() { return game_path(std::string(game_identity.base_name) + ".KEY"); }

void league_keys_load(const std::string& path) {
  league_keys.clear();
  std::vector<KeyBlock> blocks;
  if (!config_scan(path.c_str(), 3, kKeyScanKeys, key_scan_line, &blocks)) return;
  for (const KeyBlock& block : blocks) {
    if (!block.has_key) continue;
    ListedKey listed;
    listed.number = block.number;
    listed.usable = block.usable;
    listed.key = block.key;
    league_keys.push_back(listed);
  }
}

bool league_is_signed() { return !league_keys.empty(); }

const PublicKey* league_key_of(int number) {
  for (const ListedKey& listed : league_keys)
    if (listed.number == number) return listed.usable ? &listed.key : nullptr;
  return nullptr;
}

std::string link_key_line(const PublicKey& key) { return "LinkKey " + hex_text(key.data(), key.size()); }

bool parse_league_key_file(const std::string& text, SecretKey* secret, PublicKey* public_key) {
  bool have_secret = false, have_public = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    size_t p = at;
    at = end + 1;
    while (p < end && is_space(text[p])) ++p;
    if (p == end || text[p] == ';') continue;
    size_t word_end = p;
    while (word_end < end && !is_space(text[word_end])) ++word_end;
    std::string word = text.substr(p, word_end - p);
    size_t value_at = word_end;
    while (value_at < end && is_space(text[value_at])) ++value_at;
    size_t value_end = end;
    while (value_end > value_at && is_space(text[value_end - 1])) --value_end;
    std::string value = text.substr(value_at, value_end - value_at);
    bool is_secret = strcasecmp(word.c_str(), kSecretWord) == 0;
    bool is_public = strcasecmp(word.c_str(), kPublicWord) == 0;
    bool ok = true;
    if (is_secret) {
      ok = !have_secret && hex_bytes(value, secret->bytes, sizeof secret->bytes);
      have_secret = true;
    } else if (is_public) {
      ok = !have_public && hex_bytes(value, public_key->data(), public_key->size());
      have_public = true;
    }
    wipe_bytes(value.data(), value.size());
    if (!ok) return false;
  }
  return have_secret && have_public;
}

std::string league_key_file_text(const SecretKey& secret, const PublicKey& public_key) {
  std::string text;
  text += "; The league signing key of this BBS (";
  text += game_identity.title;
  text += ").\n";
  text += "; Keep it secret: only its owner may read this file, and it is never sent.\n";
  text += "; The League Coordinator puts the public key into INTERBBS.CFG as\n";
  text += "; " + link_key_line(public_key) + "\n";
  text += std::string(kSecretWord) + " " + hex_text(secret.bytes, sizeof secret.bytes) + "\n";
  text += std::string(kPublicWord) + " " + hex_text(public_key.data(), public_key.size()) + "\n";
  return text;
}

KeyRead read_league_key(SecretKey* secret, PublicKey* public_key, bool* owner_only) {
  std::string path = league_key_path();
  if (!plat::file_exists(path)) return KeyRead::Missing;
  if (!plat::is_regular_file(path)) return KeyRead::Unreadable;
  if (owner_only) *owner_only = plat::is_owner_only(path);
  // The secret is about to be in memory: no core dump may hold it.
  plat::keep_out_of_core_dumps();
  plat::OpenError error;
  int fd = plat::open_file(path, plat::OPEN_READ, plat::Share::DenyWrite, &error);
  if (fd < 0) return KeyRead::Unreadable;
  SecretText file;
  int64_t length = plat::file_length_fd(fd);
  bool read = length >= 0 && length <= kKeyFileCap;
  if (read) {
    file.text.resize(static_cast<size_t>(length));
    read = length == 0 || plat::read_at(fd, 0, file.text.data(), file.text.size()) == static_cast<long>(length);
  }
  plat::close_file(fd);
  if (!read) return length > kKeyFileCap ? KeyRead::Damaged : KeyRead::Unreadable;
  if (!parse_league_key_file(file.text, secret, public_key)) return KeyRead::Damaged;
  // The two halves must belong together, or every package would be refused.
  Signature probe;
  if (!ed25519_sign(*secret, *public_key, kProbe, &probe) || !ed25519_verify(*public_key, kProbe, probe)) {
    wipe_bytes(secret->bytes, sizeof secret->bytes);
    return KeyRead::Damaged;
  }
  return KeyRead::Ok;
}

bool make_league_key() {
  const std::string path = league_key_path();
  const std::string shown = printable_text(plat::absolute_path(path).c_str());
  od_printf("`bright cyan`The league signing key of this BBS\n\r\n\r");
  std::string why;
  if (!crypto_ready(&why)) {
    key_error("No key can be made: " + why, "KEYGEN: " + why);
    return false;
  }
  if (plat::file_exists(path)) {
    SecretKey secret;
    PublicKey public_key{};
    bool owner_only = true;
    KeyRead read = read_league_key(&secret, &public_key, &owner_only);
    if (read != KeyRead::Ok) {
      key_error(shown + (read == KeyRead::Damaged ? " is damaged" : " cannot be read") +
                    "; it is kept. Remove it and run KEYGEN again for a new key.",
                "KEYGEN: the key file " + shown + (read == KeyRead::Damaged ? " is damaged" : " cannot be read"));
      return false;
    }
    od_printf("`cyan`     - This BBS has its key already, in `bright cyan`%s`cyan`; it is kept.\n\r", shown.c_str());
    if (!owner_only)
      od_printf("`bright red`     - Others than its owner may read it: make it private (chmod 600).\n\r");
    say_link_key(public_key);
    od_printf("`cyan`     - For a new key remove the file and run KEYGEN again; the coordinator then\n\r"
              "`cyan`       needs the new line.\n\r");
    od_log_write("KEYGEN: the league signing key QEL_ZR.KEY is kept");
    return true;
  }
  SecretKey secret;
  PublicKey public_key{};
  plat::keep_out_of_core_dumps();
  if (!ed25519_make_key(&secret, &public_key)) {
    key_error("libgcrypt could not make a key pair.", "KEYGEN: libgcrypt could not make a key pair");
    return false;
  }
  int error = 0;
  if (!write_key_file(path, secret, public_key, &error)) {
    const std::string reason = plat::error_text(error);
    key_error("Could not write " + shown + ": " + reason + "; no key was made.",
              "KEYGEN: could not write " + shown + ": " + reason);
    return false;
  }
  od_printf("`cyan`     - The secret key is in `bright cyan`%s`cyan`, readable by its owner only.\n\r", shown.c_str());
  od_printf("`cyan`       Keep it there and keep it secret; the game never sends it anywhere.\n\r");
  say_link_key(public_key);
  std::string line = "KEYGEN: league signing key made, " + link_key_line(public_key);
  od_log_write(line.c_str());
  return true;
}
