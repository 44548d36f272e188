// The league's keys.  The secret key is read from its file only to sign one
// package and wiped after it; no text this file prints or logs holds it.
#include "gamesdk/league_keys.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/game.h"
#include "core/game_config.h"
#include "core/text.h"
#include "doorkit/door_kit.h"
#include "gamesdk/league_config.h"
#include "platform/platform.h"
#include "gamesdk/site.h"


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

// The key of one LinkKey or LinkNextKey line.
ListedKey listed_key(const LeagueBlock& block, const BlockLine& line, bool next) {
  ListedKey listed;
  listed.number = block.number();
  listed.next = next;
  listed.usable = hex_bytes(line.value, listed.key.data(), listed.key.size()) && ed25519_key_usable(listed.key);
  return listed;
}

std::string repeated_lines(const LeagueBlock& block, const std::vector<BlockLine>& lines, const char* word) {
  std::string at;
  for (const BlockLine& line : lines) at += (at.empty() ? "" : ", ") + std::to_string(line.line);
  return "INTERBBS.CFG has " + std::to_string(lines.size()) + " " + word + " lines in " + league_block_text(block) +
         " (lines " + at + "): the last one counts";
}

// The LinkWith line names this BBS by its address from the settings; the
// editor's placeholder is no address, and the sysop is told so.
void say_link_key(const PublicKey& key, bool next) {
  if (bbs_address_is_set(run_site().config.this_bbs_address)) {
    od_printf("`cyan`     - Send the League Coordinator this line for the block of this BBS,\n\r"
              "`cyan`       `bright cyan`LinkWith %s`cyan`, in INTERBBS.CFG:\n\r\n\r",
              printable_text(run_site().config.this_bbs_address, sizeof run_site().config.this_bbs_address).c_str());
  } else {
    od_printf("`bright red`     - This BBS's FidoNet address is not set (ThisBBSAddress in QEL_ZR.CFG, item J of\n\r"
              "`bright red`       CONFIG). Set it, and send the League Coordinator this line for the block\n\r"
              "`bright red`       of this BBS (LinkWith and that address) in INTERBBS.CFG:\n\r\n\r");
  }
  od_printf("`bright white`%s\n\r\n\r", (next ? link_next_key_line(key) : link_key_line(key)).c_str());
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
  // The key's name is forced with it: KEYGEN prints its LinkKey line next.
  if (ok && !plat::sync_directory_of(path)) *error = errno;
  return ok;
}

}  // namespace

std::string league_key_path() { return game_path(std::string(game_identity.base_name) + ".KEY"); }
std::string league_next_key_path() { return game_path(std::string(game_identity.base_name) + ".NXT"); }
std::string league_old_key_path() { return game_path(std::string(game_identity.base_name) + ".OLD"); }

std::vector<ListedKey> listed_keys(const LeagueFile& file, std::vector<std::string>* problems) {
  std::vector<ListedKey> keys;
  std::vector<size_t> block_of;  // the index of each key's block
  for (size_t b = 0; b < file.blocks.size(); ++b) {
    const LeagueBlock& block = file.blocks[b];
    if (block.keys.size() > 1) problems->push_back(repeated_lines(block, block.keys, "LinkKey"));
    if (block.next_keys.size() > 1) problems->push_back(repeated_lines(block, block.next_keys, "LinkNextKey"));
    if (!block.keys.empty()) {
      keys.push_back(listed_key(block, block.keys.back(), false));
      block_of.push_back(b);
    }
    if (!block.next_keys.empty()) {
      keys.push_back(listed_key(block, block.next_keys.back(), true));
      block_of.push_back(b);
    }
  }
  // One key in two blocks could speak for either BBS: it counts for neither.
  std::vector<bool> valid;
  for (const ListedKey& k : keys) valid.push_back(k.usable);
  for (size_t i = 0; i < keys.size(); ++i)
    for (size_t j = i + 1; j < keys.size(); ++j) {
      if (block_of[i] == block_of[j] || !valid[i] || !valid[j] || keys[i].key != keys[j].key) continue;
      if (!keys[j].shared)
        problems->push_back("INTERBBS.CFG lists one key in " + league_block_text(file.blocks[block_of[i]]) +
                            " and in " + league_block_text(file.blocks[block_of[j]]) +
                            ": it counts for neither BBS (each BBS needs a key of its own, made by its KEYGEN)");
      keys[i].shared = keys[j].shared = true;
      keys[i].usable = keys[j].usable = false;
    }
  return keys;
}

std::vector<PublicKey> usable_keys_of(const std::vector<ListedKey>& keys, int number) {
  std::vector<PublicKey> found;
  for (const ListedKey& listed : keys)
    if (listed.number == number && listed.usable) found.push_back(listed.key);
  return found;
}

int16_t key_listed_for_other(const std::vector<ListedKey>& keys, const PublicKey& key, int number) {
  for (const ListedKey& listed : keys)
    if (listed.number != number && listed.key == key && (listed.usable || listed.shared)) return listed.number;
  return 0;
}

std::string link_key_line(const PublicKey& key) { return "LinkKey " + hex_text(key.data(), key.size()); }
std::string link_next_key_line(const PublicKey& key) { return "LinkNextKey " + hex_text(key.data(), key.size()); }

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
  return read_key_file(league_key_path(), secret, public_key, owner_only);
}

KeyRead read_key_file(const std::string& path, SecretKey* secret, PublicKey* public_key, bool* owner_only) {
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

namespace {

// What KEYGEN says of a key that INTERBBS.CFG lists for another BBS (a
// copied game directory): true when it is listed so.
bool warn_if_listed_for_other(const PublicKey& key) {
  int16_t other = key_listed_for_other(run_site().keys, key, run_site().bbs_number);
  if (other == 0) return false;
  const std::string text = "INTERBBS.CFG lists this BBS's key for BBS " + std::to_string(other) +
                           ": another BBS has the same key (a copied game directory?), and it counts for neither. "
                           "Move the key file away and run KEYGEN for a key of this BBS's own";
  od_printf("`bright red`WARNING: %s.\n\r", text.c_str());
  od_log_write(("KEYGEN: WARNING: " + text).c_str());
  return true;
}

// KEYGEN's work on one key file: keeps the one there, or makes it.  False
// when no usable key is there afterwards.
bool make_key_file(const std::string& path, bool next, PublicKey* made) {
  const std::string shown = printable_text(plat::absolute_path(path).c_str());
  const char* keygen = next ? "KEYGEN NEXT" : "KEYGEN";
  std::string why;
  if (!crypto_ready(&why)) {
    key_error("No key can be made: " + why, std::string(keygen) + ": " + why);
    return false;
  }
  SecretKey secret;
  PublicKey public_key{};
  if (plat::file_exists(path)) {
    bool owner_only = true;
    KeyRead read = read_key_file(path, &secret, &public_key, &owner_only);
    if (read != KeyRead::Ok) {
      key_error(shown + (read == KeyRead::Damaged ? " is damaged" : " cannot be read") + "; it is kept. Remove it and run " +
                    keygen + " again for a new key.",
                std::string(keygen) + ": the key file " + shown +
                    (read == KeyRead::Damaged ? " is damaged" : " cannot be read"));
      return false;
    }
    od_printf("`cyan`     - This BBS has its %skey already, in `bright cyan`%s`cyan`; it is kept.\n\r",
              next ? "next " : "", shown.c_str());
    if (!owner_only)
      od_printf("`bright red`     - Others than its owner may read it: make it private (chmod 600).\n\r");
    say_link_key(public_key, next);
    od_log_write((std::string(keygen) + ": the league signing key " + shown + " is kept").c_str());
    *made = public_key;
    return true;
  }
  plat::keep_out_of_core_dumps();
  if (!ed25519_make_key(&secret, &public_key)) {
    key_error("libgcrypt could not make a key pair.", std::string(keygen) + ": libgcrypt could not make a key pair");
    return false;
  }
  int error = 0;
  if (!write_key_file(path, secret, public_key, &error)) {
    const std::string reason = plat::error_text(error);
    key_error("Could not write " + shown + ": " + reason + "; no key was made.",
              std::string(keygen) + ": could not write " + shown + ": " + reason);
    return false;
  }
  od_printf("`cyan`     - The secret key is in `bright cyan`%s`cyan`, readable by its owner only.\n\r", shown.c_str());
  od_printf("`cyan`       Keep it there and keep it secret; the game never sends it anywhere.\n\r");
  say_link_key(public_key, next);
  std::string line = std::string(keygen) + ": league signing key made, " +
                     (next ? link_next_key_line(public_key) : link_key_line(public_key));
  od_log_write(line.c_str());
  *made = public_key;
  return true;
}

}  // namespace

bool make_league_key() {
  od_printf("`bright cyan`The league signing key of this BBS\n\r\n\r");
  const bool existed = plat::file_exists(league_key_path());
  PublicKey key{};
  if (!make_key_file(league_key_path(), false, &key)) return false;
  if (existed)
    od_printf("`cyan`     - To change it, KEYGEN NEXT makes the next key beside it (see the sysop's guide,\n\r"
              "`cyan`       \"A new key\"); the league never loses a night that way.\n\r");
  return !warn_if_listed_for_other(key);
}

bool make_next_league_key() {
  od_printf("`bright cyan`The next league signing key of this BBS\n\r\n\r");
  SecretKey secret;
  PublicKey in_use{};
  if (read_league_key(&secret, &in_use) != KeyRead::Ok) {
    key_error("This BBS has no usable key in " + printable_text(plat::absolute_path(league_key_path()).c_str()) +
                  " to change from: run KEYGEN.",
              "KEYGEN NEXT: no usable key in QEL_ZR.KEY to change from");
    return false;
  }
  PublicKey next{};
  if (!make_key_file(league_next_key_path(), true, &next)) return false;
  od_printf("`cyan`     - This BBS signs with the key in use until KEYGEN SWITCH, which takes the next\n\r"
            "`cyan`       key once this BBS's INTERBBS.CFG from the coordinator lists it.\n\r");
  return !warn_if_listed_for_other(next);
}

bool switch_league_key() {
  od_printf("`bright cyan`The league signing key of this BBS changes to the next key\n\r\n\r");
  const std::string next_path = league_next_key_path();
  const std::string shown_next = printable_text(plat::absolute_path(next_path).c_str());
  SecretKey secret;
  PublicKey next{};
  KeyRead read = read_key_file(next_path, &secret, &next);
  if (read == KeyRead::Missing) {
    key_error("There is no next key (" + shown_next + "): run KEYGEN NEXT first.", "KEYGEN SWITCH: no next key");
    return false;
  }
  if (read != KeyRead::Ok) {
    key_error(shown_next + " is damaged or cannot be read; nothing is changed.",
              "KEYGEN SWITCH: the next key file is damaged or cannot be read");
    return false;
  }
  std::vector<PublicKey> listed = usable_keys_of(run_site().keys, run_site().bbs_number);
  if (run_site().bbs_number == 0 || std::find(listed.begin(), listed.end(), next) == listed.end()) {
    key_error("INTERBBS.CFG here does not list the next key for this BBS yet (" + link_next_key_line(next) +
                  "): the league would refuse this BBS's packages. Nothing is changed; switch once the "
                  "coordinator's file with it has come.",
              "KEYGEN SWITCH: INTERBBS.CFG does not list the next key for this BBS; nothing is changed");
    return false;
  }
  const std::string old_path = league_old_key_path();
  if (plat::file_exists(old_path)) {
    key_error(printable_text(plat::absolute_path(old_path).c_str()) +
                  " is there from an earlier change: move it away (it holds a secret key) and run KEYGEN SWITCH "
                  "again. Nothing is changed.",
              "KEYGEN SWITCH: QEL_ZR.OLD is there; nothing is changed");
    return false;
  }
  if (!plat::rename_file(league_key_path(), old_path)) {
    key_error("Could not rename QEL_ZR.KEY to QEL_ZR.OLD; nothing is changed.", "KEYGEN SWITCH: could not rename QEL_ZR.KEY");
    return false;
  }
  if (!plat::rename_file(next_path, league_key_path())) {
    if (!plat::rename_file(old_path, league_key_path())) {
      key_error("Could not rename QEL_ZR.NXT to QEL_ZR.KEY, nor QEL_ZR.OLD back: the key in use is in QEL_ZR.OLD; "
                "rename it to QEL_ZR.KEY.",
                "KEYGEN SWITCH: could not rename QEL_ZR.NXT nor QEL_ZR.OLD back");
      return false;
    }
    key_error("Could not rename QEL_ZR.NXT to QEL_ZR.KEY; the key in use is kept.", "KEYGEN SWITCH: could not rename QEL_ZR.NXT");
    return false;
  }
  // Both renames are in one directory: forced together, or KEYGEN says so.
  if (!plat::sync_directory_of(league_key_path()))
    key_error("The switch is made, but the game directory could not be forced to the disk: after a power cut "
              "QEL_ZR.KEY could hold the old key again.",
              "KEYGEN SWITCH: the game directory could not be forced to the disk after the switch");
  od_printf("`cyan`     - This BBS now signs with its next key, in `bright cyan`%s`cyan`; the one it\n\r"
            "`cyan`       replaces is in QEL_ZR.OLD (remove it once the coordinator has dropped it).\n\r",
            printable_text(plat::absolute_path(league_key_path()).c_str()).c_str());
  od_printf("`cyan`     - The coordinator now makes it the LinkKey of this BBS's block, dropping the old\n\r"
            "`cyan`       LinkKey line and the LinkNextKey line:\n\r\n\r`bright white`%s\n\r\n\r",
            link_key_line(next).c_str());
  od_log_write(("KEYGEN SWITCH: the next key is the league signing key now, " + link_key_line(next)).c_str());
  return true;
}
