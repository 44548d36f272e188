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
#include "gamesdk/league_config.h"
#include "platform/platform.h"
#include "gamesdk/site.h"


namespace {

// A longer file is reported as Damaged without being read, which also bounds the memory taken for
// it.
constexpr int64_t kKeyFileCap = 4096;
// league_key_file_text() writes these two words and parse_league_key_file() looks for them, so
// changing one would make the key files already on disk read as Damaged.
constexpr const char* kSecretWord = "Ed25519Secret";
constexpr const char* kPublicWord = "Ed25519Public";
// Signed and checked in read_key_file() just to see whether the two halves match; it goes into no
// package.
constexpr const char* kProbe = "QEL_ZR key probe";

// A string that wipes its bytes when it goes (the key file's text).
struct SecretText {
  std::string text;
  ~SecretText() { wipe_bytes(text.data(), text.size()); }
};

// The newline is left out because the parser splits lines on it. The carriage return is in, so
// files with \r\n ends parse alike.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The key of one LinkKey or LinkNextKey line.
ListedKey listed_key(const LeagueBlock& block, const BlockLine& line, bool next) {
  ListedKey listed;
  listed.number = block.number();
  listed.next = next;
  // A value that does not decode still gives an entry, marked unusable. "LinkKey 3d40" therefore
  // counts for no BBS but does leave a listed key behind.
  listed.usable = hex_bytes(line.value, listed.key.data(), listed.key.size()) && ed25519_key_usable(listed.key);
  return listed;
}

std::string repeated_lines(const LeagueBlock& block, const std::vector<BlockLine>& lines, const char* word) {
  std::string at;
  // Builds the list of line numbers, such as "3, 4", with the separator from the second number on.
  for (const BlockLine& line : lines) at += (at.empty() ? "" : ", ") + std::to_string(line.line);
  return "INTERBBS.CFG has " + std::to_string(lines.size()) + " " + word + " lines in " + league_block_text(block) +
         " (lines " + at + "): the last one counts";
}

}  // namespace

bool write_key_file(const std::string& path, const SecretKey& secret, const PublicKey& public_key, int* error) {
  SecretText file;
  file.text = league_key_file_text(secret, public_key);
  plat::OpenError open_error;
  // Cleared so that *error cannot report a failure from some earlier call.
  errno = 0;
  int fd = plat::open_file(path, plat::OPEN_WRITE | plat::OPEN_CREATE | plat::OPEN_PRIVATE,
                           plat::Share::DenyReadWrite, &open_error);
  // This returns before the removal below, so whatever is at path stays when the open fails.
  if (fd < 0) {
    *error = errno;
    return false;
  }
  // A short write counts as a failure, and the sync is tried only after a whole write.
  bool ok = plat::write_fd(fd, file.text.data(), file.text.size()) == static_cast<long>(file.text.size()) &&
            plat::sync_fd(fd);
  *error = errno;
  // errno was saved just above because closing and removing the file may change it.
  plat::close_file(fd);
  // Half a key is no key: the next KEYGEN must be free to make a whole one.
  if (!ok) plat::remove_file(path);
  // The key's name is forced with it where the directory can be forced
  // (KEYGEN prints its LinkKey line next); the key itself is on the disk
  // either way, so a directory that cannot be forced fails nothing.
  if (ok && !plat::sync_directory_of(path)) *error = errno;
  // A true result can come with *error set, when the directory could not be forced, so callers
  // have to go by the result and not by *error.
  return ok;
}


std::string league_key_path() { return game_path(std::string(game_identity.base_name) + ".KEY"); }
std::string league_next_key_path() { return game_path(std::string(game_identity.base_name) + ".NXT"); }
std::string league_old_key_path() { return game_path(std::string(game_identity.base_name) + ".OLD"); }

// Works in two steps: it gathers the last LinkKey and the last LinkNextKey of each block, then
// compares the keys across blocks. The LinkKey goes in first, which is why usable_keys_of() gives
// the current key before the next one. problems must not be null.
std::vector<ListedKey> listed_keys(const LeagueFile& file, std::vector<std::string>* problems) {
  std::vector<ListedKey> keys;
  // Runs in step with keys, so each push to one needs a push to the other. The league number would
  // not do instead, since two blocks may carry the same one.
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
  // A copy from before any pair is marked. With one key in blocks A, B and C, the pair A and B
  // clears usable on both; testing usable itself would then skip A and C and leave the key
  // counting for C.
  for (const ListedKey& k : keys) valid.push_back(k.usable);
  for (size_t i = 0; i < keys.size(); ++i)
    for (size_t j = i + 1; j < keys.size(); ++j) {
      // The same key as current and next in one block is allowed. Keys that were not usable to
      // begin with are left out, so two bad lines cannot pass for one shared key.
      if (block_of[i] == block_of[j] || !valid[i] || !valid[j] || keys[i].key != keys[j].key) continue;
      // Keeps the messages down: for A, B and C the pairs A-B and A-C are reported, while B-C is
      // not, as C is marked by then.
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

// Shared keys are looked at besides the usable ones because listed_keys() clears usable on a key
// found in two blocks, which is just the case to be found here. Lines that did not decode match
// nothing.
int16_t key_listed_for_other(const std::vector<ListedKey>& keys, const PublicKey& key, int number) {
  for (const ListedKey& listed : keys)
    if (listed.number != number && listed.key == key && (listed.usable || listed.shared)) return listed.number;
  return 0;
}

std::string link_key_line(const PublicKey& key) { return "LinkKey " + hex_text(key.data(), key.size()); }
std::string link_next_key_line(const PublicKey& key) { return "LinkNextKey " + hex_text(key.data(), key.size()); }

// Reads line by line and needs exactly one line of each half. The outputs count only when the
// result is true, since one half may be filled before a later line fails.
bool parse_league_key_file(const std::string& text, SecretKey* secret, PublicKey* public_key) {
  bool have_secret = false, have_public = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // The last line may lack its newline.
    if (end == std::string::npos) end = text.size();
    size_t p = at;
    // Moved on before the line is looked at, so that the continue for blank and comment lines
    // cannot loop on the same line.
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
      // The have_secret test comes first, so a second secret line fails before it can overwrite
      // the first.
      ok = !have_secret && hex_bytes(value, secret->bytes, sizeof secret->bytes);
      have_secret = true;
    } else if (is_public) {
      ok = !have_public && hex_bytes(value, public_key->data(), public_key->size());
      have_public = true;
    }
    // The copy may hold the secret's digits, so it is wiped before either way out of the loop
    // body.
    wipe_bytes(value.data(), value.size());
    if (!ok) return false;
  }
  return have_secret && have_public;
}

// The text reads back through parse_league_key_file() to the same pair: the lines meant for people
// start with a semicolon and are passed over there.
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
  // Set before the file is read, so a Damaged result carries it too. Missing, and a path that is
  // no regular file, leave *owner_only untouched.
  if (owner_only) *owner_only = plat::is_owner_only(path);
  // The secret is about to be in memory: no core dump may hold it.
  plat::keep_out_of_core_dumps();
  plat::OpenError error;
  int fd = plat::open_file(path, plat::OPEN_READ, plat::Share::DenyWrite, &error);
  if (fd < 0) return KeyRead::Unreadable;
  SecretText file;
  int64_t length = plat::file_length_fd(fd);
  // A negative length means that the length could not be had.
  bool read = length >= 0 && length <= kKeyFileCap;
  if (read) {
    // Sized once before the read, so the secret's bytes are not moved by a growing string.
    file.text.resize(static_cast<size_t>(length));
    read = length == 0 || plat::read_at(fd, 0, file.text.data(), file.text.size()) == static_cast<long>(length);
  }
  plat::close_file(fd);
  // Only an oversized file is Damaged here; a failed read says nothing about the contents. An
  // empty file gets past this and fails in the parser, which makes it Damaged as well.
  if (!read) return length > kKeyFileCap ? KeyRead::Damaged : KeyRead::Unreadable;
  if (!parse_league_key_file(file.text, secret, public_key)) return KeyRead::Damaged;
  // The two halves must belong together, or every package would be refused.
  Signature probe;
  if (!ed25519_sign(*secret, *public_key, kProbe, &probe) || !ed25519_verify(*public_key, kProbe, probe)) {
    // The parser had filled in the secret; a caller told Damaged must not be left holding it.
    wipe_bytes(secret->bytes, sizeof secret->bytes);
    return KeyRead::Damaged;
  }
  return KeyRead::Ok;
}
