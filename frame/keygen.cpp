// KEYGEN's screens: the sysop's console and the log lines of making,
// keeping and changing this BBS's league signing key.  The key files
// themselves are gamesdk/league_keys.h's.
#include "frame/keygen.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "core/game_config.h"
#include "core/text.h"
#include "gamesdk/crypto.h"
#include "gamesdk/league_keys.h"
#include "platform/platform.h"

namespace {

// The LinkWith line names this BBS by its address from the settings; the
// editor's placeholder is no address, and the sysop is told so.
void say_link_key(const Site& site, const Report& report, const PublicKey& key, bool next) {
  // Only the lead-in differs between the two branches. An unset address does not stop the command,
  // because the key line printed below does not depend on it.
  if (bbs_address_is_set(site.config.this_bbs_address)) {
    report.sayf("`cyan`     - Send the League Coordinator this line for the block of this BBS,\n\r"
              "`cyan`       `bright cyan`LinkWith %s`cyan`, in INTERBBS.CFG:\n\r\n\r",
              printable_text(site.config.this_bbs_address, sizeof site.config.this_bbs_address).c_str());
  } else {
    report.sayf("`bright red`     - This BBS's FidoNet address is not set (ThisBBSAddress in QEL_ZR.CFG, item J of\n\r"
              "`bright red`       CONFIG). Set it, and send the League Coordinator this line for the block\n\r"
              "`bright red`       of this BBS (LinkWith and that address) in INTERBBS.CFG:\n\r\n\r");
  }
  // `next` has to match the file the key came from: it picks the line for a key that is still to
  // come over the line for the key in use.
  report.sayf("`bright white`%s\n\r\n\r", (next ? link_next_key_line(key) : link_key_line(key)).c_str());
}

// Takes two texts because the console one can carry advice and full sentences, while the log one
// names the KEYGEN command that failed. Both go out with the same ERROR prefix. It only reports;
// the caller decides whether to return false.
void key_error(const Report& report, const std::string& console, const std::string& log) {
  report.sayf("`bright red`ERROR: %s\n\r", console.c_str());
  std::string line = "ERROR: " + log;
  report.note(line);
}


// What KEYGEN says of a key that INTERBBS.CFG lists for another BBS (a
// copied game directory): true when it is listed so.
bool warn_if_listed_for_other(const Site& site, const Report& report, const PublicKey& key) {
  // Zero means that no other BBS has this key; any other value is the number of the BBS it is
  // listed for, which goes into the warning.
  int16_t other = key_listed_for_other(site.keys, key, site.bbs_number);
  if (other == 0) return false;
  const std::string text = "INTERBBS.CFG lists this BBS's key for BBS " + std::to_string(other) +
                           ": another BBS has the same key (a copied game directory?), and it counts for neither. "
                           "Move the key file away and run KEYGEN for a key of this BBS's own";
  report.sayf("`bright red`WARNING: %s.\n\r", text.c_str());
  report.note("KEYGEN: WARNING: " + text);
  return true;
}

// KEYGEN's work on one key file: keeps the one there, or makes it.  False
// when no usable key is there afterwards.
bool make_key_file(const Site& site, const Report& report, const std::string& path, bool next, PublicKey* made) {
  // `shown` is for messages only; the file calls below use `path` itself.
  const std::string shown = printable_text(plat::absolute_path(path).c_str());
  const char* keygen = next ? "KEYGEN NEXT" : "KEYGEN";
  std::string why;
  // Checked before the key file is looked at, so without working crypto even an existing key is
  // not reported as kept.
  if (!crypto_ready(&why)) {
    key_error(report, "No key can be made: " + why, std::string(keygen) + ": " + why);
    return false;
  }
  SecretKey secret;
  PublicKey public_key{};
  // An existing file is never written over. Either it reads well and is kept, or the function
  // fails and leaves it for the sysop to remove, since the secret key in it could not be made
  // again.
  if (plat::file_exists(path)) {
    bool owner_only = true;
    KeyRead read = read_key_file(path, &secret, &public_key, &owner_only);
    if (read != KeyRead::Ok) {
      // Damaged has its own wording; every other failed read, even of a file that vanished since
      // the check above, is told as "cannot be read".
      key_error(report, shown + (read == KeyRead::Damaged ? " is damaged" : " cannot be read") + "; it is kept. Remove it and run " +
                    keygen + " again for a new key.",
                std::string(keygen) + ": the key file " + shown +
                    (read == KeyRead::Damaged ? " is damaged" : " cannot be read"));
      return false;
    }
    report.sayf("`cyan`     - This BBS has its %skey already, in `bright cyan`%s`cyan`; it is kept.\n\r",
              next ? "next " : "", shown.c_str());
    // A warning only: the key is still kept and the function still returns true.
    if (!owner_only)
      report.sayf("`bright red`     - Others than its owner may read it: make it private (chmod 600).\n\r");
    // Shown for a kept key too, so running the command again is a way to get the coordinator's
    // line back.
    say_link_key(site, report, public_key, next);
    report.note(std::string(keygen) + ": the league signing key " + shown + " is kept");
    *made = public_key;
    return true;
  }
  // Comes before the pair is made, so that the new secret is not yet in memory when core dumps are
  // dealt with.
  plat::keep_out_of_core_dumps();
  if (!ed25519_make_key(&secret, &public_key)) {
    key_error(report, "libgcrypt could not make a key pair.", std::string(keygen) + ": libgcrypt could not make a key pair");
    return false;
  }
  int error = 0;
  // The key is announced and handed back through `made` only after this write succeeds; on failure
  // the new pair is dropped and `made` stays as it was.
  if (!write_key_file(path, secret, public_key, &error)) {
    const std::string reason = plat::error_text(error);
    key_error(report, "Could not write " + shown + ": " + reason + "; no key was made.",
              std::string(keygen) + ": could not write " + shown + ": " + reason);
    return false;
  }
  report.sayf("`cyan`     - The secret key is in `bright cyan`%s`cyan`, readable by its owner only.\n\r", shown.c_str());
  report.sayf("`cyan`       Keep it there and keep it secret; the game never sends it anywhere.\n\r");
  say_link_key(site, report, public_key, next);
  // The log gets the same line the coordinator is sent, built from the public key alone.
  std::string line = std::string(keygen) + ": league signing key made, " +
                     (next ? link_next_key_line(public_key) : link_key_line(public_key));
  report.note(line);
  *made = public_key;
  return true;
}

}  // namespace

// True needs both a usable key file and no listing of that key for another BBS. On false through
// the warning, the key file stays in place all the same.
bool make_league_key(const Site& site, const Report& report) {
  report.sayf("`bright cyan`The league signing key of this BBS\n\r\n\r");
  // Must be asked before make_key_file, after which the file exists in either case and a new key
  // could not be told from a kept one.
  const bool existed = plat::file_exists(league_key_path());
  PublicKey key{};
  if (!make_key_file(site, report, league_key_path(), false, &key)) return false;
  if (existed)
    report.sayf("`cyan`     - To change it, KEYGEN NEXT makes the next key beside it (see the sysop's guide,\n\r"
              "`cyan`       \"A new key\"); the league never loses a night that way.\n\r");
  return !warn_if_listed_for_other(site, report, key);
}

bool make_next_league_key(const Site& site, const Report& report) {
  report.sayf("`bright cyan`The next league signing key of this BBS\n\r\n\r");
  SecretKey secret;
  PublicKey in_use{};
  // Only the result of the read counts here: a next key makes sense only beside a usable current
  // one. Neither key read is used further down.
  if (read_league_key(&secret, &in_use) != KeyRead::Ok) {
    key_error(report, "This BBS has no usable key in " + printable_text(plat::absolute_path(league_key_path()).c_str()) +
                  " to change from: run KEYGEN.",
              "KEYGEN NEXT: no usable key in QEL_ZR.KEY to change from");
    return false;
  }
  PublicKey next{};
  if (!make_key_file(site, report, league_next_key_path(), true, &next)) return false;
  report.sayf("`cyan`     - This BBS signs with the key in use until KEYGEN SWITCH, which takes the next\n\r"
            "`cyan`       key once this BBS's INTERBBS.CFG from the coordinator lists it.\n\r");
  return !warn_if_listed_for_other(site, report, next);
}

// Puts the next key in the place of the key in use. Every check comes before the first rename, so
// each early refusal leaves the key files as they were.
bool switch_league_key(const Site& site, const Report& report) {
  report.sayf("`bright cyan`The league signing key of this BBS changes to the next key\n\r\n\r");
  const std::string next_path = league_next_key_path();
  const std::string shown_next = printable_text(plat::absolute_path(next_path).c_str());
  SecretKey secret;
  PublicKey next{};
  KeyRead read = read_key_file(next_path, &secret, &next);
  // Kept apart from the other failures because the remedy differs: a missing key is made with
  // KEYGEN NEXT, while a bad file has to be looked at.
  if (read == KeyRead::Missing) {
    key_error(report, "There is no next key (" + shown_next + "): run KEYGEN NEXT first.", "KEYGEN SWITCH: no next key");
    return false;
  }
  if (read != KeyRead::Ok) {
    key_error(report, shown_next + " is damaged or cannot be read; nothing is changed.",
              "KEYGEN SWITCH: the next key file is damaged or cannot be read");
    return false;
  }
  std::vector<PublicKey> listed = usable_keys_of(site.keys, site.bbs_number);
  // With keys A and B listed for this BBS and B as the next key, the switch goes on; with only A
  // listed it is refused. A BBS number of 0 is refused whatever the list holds.
  if (site.bbs_number == 0 || std::find(listed.begin(), listed.end(), next) == listed.end()) {
    key_error(report, "INTERBBS.CFG here does not list the next key for this BBS yet (" + link_next_key_line(next) +
                  "): the league would refuse this BBS's packages. Nothing is changed; switch once the "
                  "coordinator's file with it has come.",
              "KEYGEN SWITCH: INTERBBS.CFG does not list the next key for this BBS; nothing is changed");
    return false;
  }
  const std::string old_path = league_old_key_path();
  // The old name must be free before the key in use moves there, so that an earlier secret key is
  // not replaced by the rename.
  if (plat::file_exists(old_path)) {
    key_error(report, printable_text(plat::absolute_path(old_path).c_str()) +
                  " is there from an earlier change: move it away (it holds a secret key) and run KEYGEN SWITCH "
                  "again. Nothing is changed.",
              "KEYGEN SWITCH: QEL_ZR.OLD is there; nothing is changed");
    return false;
  }
  // The first of two renames. With A in use and B next, A goes to the old name, then B takes the
  // name A had. Between the two steps there is no key file under the name in use.
  if (!plat::rename_file(league_key_path(), old_path)) {
    key_error(report, "Could not rename QEL_ZR.KEY to QEL_ZR.OLD; nothing is changed.", "KEYGEN SWITCH: could not rename QEL_ZR.KEY");
    return false;
  }
  if (!plat::rename_file(next_path, league_key_path())) {
    // The second rename failed, so A is moved back to its own name. If that fails as well, no key
    // is left under the name in use, and the message tells the sysop which file to rename by hand.
    if (!plat::rename_file(old_path, league_key_path())) {
      key_error(report, "Could not rename QEL_ZR.NXT to QEL_ZR.KEY, nor QEL_ZR.OLD back: the key in use is in QEL_ZR.OLD; "
                "rename it to QEL_ZR.KEY.",
                "KEYGEN SWITCH: could not rename QEL_ZR.NXT nor QEL_ZR.OLD back");
      return false;
    }
    key_error(report, "Could not rename QEL_ZR.NXT to QEL_ZR.KEY; the key in use is kept.", "KEYGEN SWITCH: could not rename QEL_ZR.NXT");
    return false;
  }
  // Both renames are in one directory: forced together, or KEYGEN says so.
  if (!plat::sync_directory_of(league_key_path()))
    key_error(report, "The switch is made, but the game directory could not be forced to the disk: after a power cut "
              "QEL_ZR.KEY could hold the old key again.",
              "KEYGEN SWITCH: the game directory could not be forced to the disk after the switch");
  // Also reached when forcing the directory to the disk failed: the renames are done by then, so
  // that error is reported and the switch still counts as made.
  report.sayf("`cyan`     - This BBS now signs with its next key, in `bright cyan`%s`cyan`; the one it\n\r"
            "`cyan`       replaces is in QEL_ZR.OLD (remove it once the coordinator has dropped it).\n\r",
            printable_text(plat::absolute_path(league_key_path()).c_str()).c_str());
  report.sayf("`cyan`     - The coordinator now makes it the LinkKey of this BBS's block, dropping the old\n\r"
            "`cyan`       LinkKey line and the LinkNextKey line:\n\r\n\r`bright white`%s\n\r\n\r",
            link_key_line(next).c_str());
  report.note("KEYGEN SWITCH: the next key is the league signing key now, " + link_key_line(next));
  return true;
}
