/*
 * These tests cover both sides of the league's signing keys: the LinkKey and LinkNextKey lines
 * that load_run_league() takes from INTERBBS.CFG into run_site().keys, and the key files that the
 * KEYGEN functions make, keep and switch. A test writes its files into the fixture's game
 * directory, reloads the league after a change to INTERBBS.CFG so that run_site() holds the new
 * lines, runs a KEYGEN step, and compares files, screen text and log with what it expects. The
 * secret half may appear in the key file but not in the output or the log.
 */
#include "gamesdk/league_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/game.h"
#include "doorkit/testing/memory_link.h"
#include "gamesdk/league_config.h"
#include "platform/file_faults.h"
#include "tests/harness/unit_game_dir.h"
#include "gamesdk/site.h"
#include "frame/keygen.h"
#include "frame/kit_report.h"
#include "frame/run_state.h"

namespace {

// Two different public keys that both count as usable, so a case that expects an unusable key has
// to cause that itself.
const char* const kKeyA = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";
const char* const kKeyB = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

class LeagueKeys : public UnitGameDir {
 protected:
  void SetUp() override {
    // The base fixture goes first, since dir_ is needed for the log's path. The address 1:1/2
    // makes the block LinkWith 1:1/2 the own one in the files below.
    UnitGameDir::SetUp();
    std::strcpy(run_site().config.this_bbs_address, "1:1/2");
    od_control.logging_enabled = true;
    od_control.log_file = dir_ + "QEL1.LOG";
  }
  std::string keygen() {
    // Throws away earlier output, so the returned text comes from this KEYGEN alone.
    od_test_take_output();
    make_league_key(run_site(), kit_report());
    return od_test_take_output();
  }
  // The secret key's digits as the key file holds them.
  std::string secret_digits() {
    std::string text = read_file("QEL_ZR.KEY");
    size_t at = text.find("Ed25519Secret ");
    // "Ed25519Secret " is 14 characters long and the key's 32 bytes are 64 digits. Without the
    // word the result is empty, which the caller's check of the size catches.
    return at == std::string::npos ? "" : text.substr(at + 14, 64);
  }
};

// A LinkKey line inside a block gives an entry even when its value is bad; usable tells the two
// apart. A line before any LinkWith has no block to belong to and gives none.
TEST_F(LeagueKeys, LinkKeyLinesBelongToTheirBlocks) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::pair<int, bool>> keys;  // number, usable
  } cases[] = {
      {"none", "LinkWith 1:1/1\nLinkNumber 1\n", {}},
      {"two blocks", std::string("LinkWith 1:1/1\nLinkNumber 1\nLinkKey ") + kKeyA + "\nLinkWith 1:1/2\nLinkNumber 2\n"
                                                                                     "linkkey " + kKeyB + "  ; theirs\n",
       {{1, true}, {2, true}}},
      {"key before the number", std::string("LinkWith 1:1/3\nLinkKey ") + kKeyA + "\nLinkNumber 3\n", {{3, true}}},
      {"upper case digits", "LinkWith 1:1/3\nLinkNumber 3\nLinkKey 3D4017C3E843895A92B70AA74D1B7EBC9C982CCF2EC4968CC0CD55F12AF4660C\n",
       {{3, true}}},
      {"before any block", std::string("LinkKey ") + kKeyA + "\nLinkWith 1:1/1\nLinkNumber 1\n", {}},
      {"too short", "LinkWith 1:1/1\nLinkNumber 1\nLinkKey 3d40\n", {{1, false}}},
      {"not hexadecimal", "LinkWith 1:1/1\nLinkNumber 1\nLinkKey zz4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c\n",
       {{1, false}}},
      {"a point libgcrypt cannot take", "LinkWith 1:1/1\nLinkNumber 1\nLinkKey "
                                        "0100000000000000000000000000000000000000000000000000000000000000\n",
       {{1, false}}},
      {"empty", "LinkWith 1:1/1\nLinkNumber 1\nLinkKey\n", {{1, false}}},
  };
  for (const Case& c : cases) {
    write_file("INTERBBS.CFG", c.file);
    load_run_league();
    ASSERT_EQ(run_site().keys.size(), c.keys.size()) << c.what;
    for (size_t i = 0; i < c.keys.size(); ++i) {
      EXPECT_EQ(run_site().keys[i].number, c.keys[i].first) << c.what;
      EXPECT_EQ(run_site().keys[i].usable, c.keys[i].second) << c.what;
      // key_of() hands out usable keys alone, so a listed but bad key looks the same here as no
      // key.
      EXPECT_EQ(run_site().key_of(c.keys[i].first) != nullptr, c.keys[i].second) << c.what;
    }
    // One LinkKey line in a block makes the league a signed one, even when its key cannot be used:
    // a mistyped key must not turn signing off.
    EXPECT_EQ(run_site().is_signed(), !c.keys.empty()) << c.what;
  }
  // The node list is read as before: the new keyword changes nothing else.
  write_file("INTERBBS.CFG", std::string("LinkWith 1:1/2\nLinkKey ") + kKeyA + "\nLinkNumber 2\nLinkName Two\n");
  load_run_league();
  ASSERT_EQ(run_site().netmail.nodes.size(), 1u);
  EXPECT_STREQ(run_site().netmail.nodes[0].name, "Two");
  EXPECT_EQ(run_site().bbs_number, 2);
  ASSERT_NE(run_site().key_of(2), nullptr);
  EXPECT_EQ(hex_text(run_site().key_of(2)->data(), 32), kKeyA);
  EXPECT_EQ(run_site().key_of(1), nullptr);
}

TEST_F(LeagueKeys, KeygenMakesAPrivateKeyAndShowsOnlyItsPublicHalf) {
  std::string out = keygen();
  ASSERT_TRUE(exists("QEL_ZR.KEY"));
  EXPECT_TRUE(plat::is_owner_only(dir_ + "QEL_ZR.KEY"));
  SecretKey secret;
  PublicKey pub{};
  ASSERT_EQ(read_league_key(&secret, &pub), KeyRead::Ok);
  std::string digits = secret_digits();
  ASSERT_EQ(digits.size(), 64u);
  // Ties the digits to the key that was read, so the searches below look for the real secret and
  // not for some other text.
  EXPECT_EQ(digits, hex_text(secret.bytes, sizeof secret.bytes));
  EXPECT_NE(out.find(link_key_line(pub)), std::string::npos) << out;
  EXPECT_NE(out.find("1:1/2"), std::string::npos) << out;
  std::string log = read_file("QEL1.LOG");
  EXPECT_NE(log.find(link_key_line(pub)), std::string::npos) << log;
  // Both outlets are searched for the secret in two forms, as hexadecimal digits and as raw bytes.
  for (const std::string& shown : {out, log}) {
    EXPECT_EQ(shown.find(digits), std::string::npos);
    EXPECT_EQ(shown.find(std::string(reinterpret_cast<const char*>(secret.bytes), sizeof secret.bytes)),
              std::string::npos);
  }

  // A second KEYGEN keeps the key and shows the same line again.
  std::string before = read_file("QEL_ZR.KEY");
  out = keygen();
  EXPECT_EQ(read_file("QEL_ZR.KEY"), before);
  EXPECT_NE(out.find("it is kept"), std::string::npos) << out;
  EXPECT_NE(out.find(link_key_line(pub)), std::string::npos) << out;
  EXPECT_EQ(out.find(digits), std::string::npos);
}

// The LinkWith line names this BBS's address from the settings; without
// one (none, or the editor's placeholder) KEYGEN says that it is not set
// and never offers the placeholder as this BBS's address.
TEST_F(LeagueKeys, KeygenNamesTheAddressOrSaysItIsNotSet) {
  struct Case {
    const char* address;
    bool set;
  } cases[] = {{"1:234/56", true}, {"1:1/0", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // Without the removal the later rounds would find the first round's key and keep it instead of
    // making one.
    plat::remove_file(dir_ + "QEL_ZR.KEY");
    std::strcpy(run_site().config.this_bbs_address, c.address);
    std::string out = keygen();
    // The character after the address is part of the search, so a longer address that merely
    // begins with it does not count.
    EXPECT_EQ(c.set, out.find(std::string("LinkWith ") + c.address + "`") != std::string::npos ||
                         out.find(std::string("LinkWith ") + c.address + ",") != std::string::npos)
        << out;
    EXPECT_EQ(!c.set, out.find("This BBS's FidoNet address is not set") != std::string::npos) << out;
    if (!c.set) EXPECT_EQ(std::string::npos, out.find("LinkWith 1:1/0")) << out;
    // A missing address does not hold the key back: its line is shown in all three cases.
    EXPECT_NE(std::string::npos, out.find("LinkKey ")) << out;
  }
}

TEST_F(LeagueKeys, DamagedKeyFilesAreKeptAndNamed) {
  SecretKey secret;
  PublicKey pub{};
  ASSERT_TRUE(ed25519_make_key(&secret, &pub));
  std::string good = league_key_file_text(secret, pub);
  SecretKey other;
  PublicKey other_pub{};
  ASSERT_TRUE(ed25519_make_key(&other, &other_pub));
  // Both halves are well formed but come from different pairs, so the parser accepts the text and
  // only the trial signature in read_key_file() finds the fault.
  std::string mismatched = league_key_file_text(secret, other_pub);
  // "A digit short" drops the final newline and the last digit of the public key, then puts the
  // newline back. "Twice the secret" repeats the keyword with a valid value, which is refused all
  // the same. "Too large" adds a comment line of 5000 semicolons, which would parse, so it is the
  // limit of 4096 bytes that turns it down.
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"no public half", good.substr(0, good.find("Ed25519Public"))},
      {"a digit short", good.substr(0, good.size() - 2) + "\n"},
      {"twice the secret", good + "Ed25519Secret " + hex_text(other.bytes, 32) + "\n"},
      {"halves of two keys", mismatched},
      {"too large", good + std::string(5000, ';')},
  };
  for (const Case& c : cases) {
    plat::remove_file(dir_ + "QEL_ZR.KEY");
    write_file("QEL_ZR.KEY", c.text);
    SecretKey s;
    PublicKey p{};
    EXPECT_EQ(read_league_key(&s, &p), KeyRead::Damaged) << c.what;
    std::string out = keygen();
    EXPECT_NE(out.find("is damaged; it is kept"), std::string::npos) << c.what << "\n" << out;
    // KEYGEN must not replace a file it cannot use, since that file may be the sole copy of a key
    // the league already lists.
    EXPECT_EQ(read_file("QEL_ZR.KEY"), c.text) << c.what;
  }
  // Comments, blanks and keywords of later builds are passed over.
  plat::remove_file(dir_ + "QEL_ZR.KEY");
  // Carriage returns, an indented comment and the unknown keyword MadeBy all stand before a good
  // pair and must not spoil it.
  write_file("QEL_ZR.KEY", "\r\n  ; mine\r\nMadeBy someone\r\n" + good);
  SecretKey s;
  PublicKey p{};
  EXPECT_EQ(read_league_key(&s, &p), KeyRead::Ok);
  EXPECT_EQ(p, pub);
  plat::remove_file(dir_ + "QEL_ZR.KEY");
  EXPECT_EQ(read_league_key(&s, &p), KeyRead::Missing);
}

TEST_F(LeagueKeys, AKeyFileOthersMayReadIsNamed) {
  SecretKey secret;
  PublicKey pub{};
  ASSERT_TRUE(ed25519_make_key(&secret, &pub));
  // The mode depends on the machine's settings, so the test does not presume that others may read
  // the file; it asks is_owner_only() and expects the same answer from both calls.
  write_file("QEL_ZR.KEY", league_key_file_text(secret, pub));  // with the usual file mode
  bool owner_only = true;
  SecretKey s;
  PublicKey p{};
  ASSERT_EQ(read_league_key(&s, &p, &owner_only), KeyRead::Ok);
  EXPECT_EQ(owner_only, plat::is_owner_only(dir_ + "QEL_ZR.KEY"));
  std::string out = keygen();
  // The warning has to appear exactly when the file is open to others.
  EXPECT_EQ(out.find("Others than its owner may read it") != std::string::npos, !owner_only) << out;
}

// The keys a file lists for each BBS, and the warnings it gets: each names
// its block by LinkWith, LinkNumber and line.
TEST_F(LeagueKeys, EachKeyCountsForOneBbsAndEveryFaultNamesItsBlock) {
  const std::string a = kKeyA, b = kKeyB;
  auto block = [](int n, const std::string& lines) {
    return "LinkWith 1:1/" + std::to_string(n) + "\nLinkNumber " + std::to_string(n) + "\n" + lines;
  };
  // In the table, a key repeated within one block stays usable and is returned twice, while a key
  // found in two blocks is lost to both. When BBS 3 lists BBS 2's key as its next one, BBS 2 is
  // left with nothing and BBS 3 keeps only its own current key.
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> keys_of_2, keys_of_3;  // usable, current first
    // This follows the LinkKey line alone: a block with nothing but a LinkNextKey has a usable key
    // and yet no current one.
    bool current_of_2;                              // league_key_of(2) is listed
    std::string warning;                            // in the log ("" for none)
  } cases[] = {
      {"a current and a next key", block(2, "LinkKey " + a + "\nLinkNextKey " + b + "\n"), {a, b}, {}, true, ""},
      {"a next key alone", block(2, "LinkNextKey " + b + "\n"), {b}, {}, false, ""},
      {"the same key as current and next", block(2, "LinkKey " + a + "\nLinkNextKey " + a + "\n"), {a, a}, {}, true, ""},
      {"one key for two BBSs", block(2, "LinkKey " + a + "\n") + block(3, "LinkKey " + a + "\n"), {}, {}, false,
       "WARNING: INTERBBS.CFG lists one key in the block LinkWith 1:1/2 (LinkNumber 2, line 1) and in the block "
       "LinkWith 1:1/3 (LinkNumber 3, line 4): it counts for neither BBS"},
      {"one BBS's next key is another's", block(2, "LinkKey " + a + "\n") + block(3, "LinkKey " + b + "\nLinkNextKey " + a + "\n"),
       {}, {b}, false, "in the block LinkWith 1:1/2 (LinkNumber 2, line 1) and in the block LinkWith 1:1/3"},
      {"two LinkKey lines in one block", block(2, "LinkKey " + a + "\nlinkkey " + b + "\n"), {b}, {}, true,
       "WARNING: INTERBBS.CFG has 2 LinkKey lines in the block LinkWith 1:1/2 (LinkNumber 2, line 1) (lines 3, 4): the "
       "last one counts"},
      {"two LinkNextKey lines in one block", block(2, "LinkNextKey " + a + "\nLinkNextKey " + b + "\n"), {b}, {}, false,
       "2 LinkNextKey lines in the block LinkWith 1:1/2 (LinkNumber 2, line 1) (lines 3, 4)"},
      {"two LinkNumber lines in one block", "LinkWith 1:1/9\nLinkNumber 9\nLinkNumber 2\nLinkKey " + a + "\n", {a}, {},
       true, "WARNING: INTERBBS.CFG has 2 LinkNumber lines in the block LinkWith 1:1/9 (LinkNumber 2, line 1): the last "
             "one counts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("INTERBBS.CFG", c.file);
    // Starts the log afresh, so a warning found below belongs to this case.
    plat::remove_file(dir_ + "QEL1.LOG");
    load_run_league();
    auto hex = [](int n) {
      std::vector<std::string> out;
      for (const PublicKey& k : usable_keys_of(run_site().keys, n)) out.push_back(hex_text(k.data(), k.size()));
      return out;
    };
    EXPECT_EQ(hex(2), c.keys_of_2);
    EXPECT_EQ(hex(3), c.keys_of_3);
    EXPECT_EQ(run_site().key_of(2) != nullptr, c.current_of_2);
    // Holds even for the cases where no key is left that counts for either BBS.
    EXPECT_TRUE(run_site().is_signed());
    std::string log = read_file("QEL1.LOG");
    if (c.warning.empty()) {
      EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
    } else {
      EXPECT_NE(log.find(c.warning), std::string::npos) << log;
    }
  }
}

// A key change in KEYGEN's steps: the next key beside the one in use, and
// the switch once INTERBBS.CFG lists it.
TEST_F(LeagueKeys, KeygenMakesTheNextKeyAndSwitchesOnlyOnceItIsListed) {
  keygen();
  // Kept as text, so the later steps can show that the files are carried over byte for byte.
  const std::string in_use = read_file("QEL_ZR.KEY");
  SecretKey secret;
  PublicKey pub{};
  ASSERT_EQ(read_league_key(&secret, &pub), KeyRead::Ok);
  const std::string listed_now = "LinkWith 1:1/2\nLinkNumber 2\n" + link_key_line(pub) + "\n";
  write_file("INTERBBS.CFG", listed_now);
  load_run_league();

  od_test_take_output();
  ASSERT_TRUE(make_next_league_key(run_site(), kit_report()));
  std::string out = od_test_take_output();
  ASSERT_TRUE(exists("QEL_ZR.NXT"));
  EXPECT_TRUE(plat::is_owner_only(dir_ + "QEL_ZR.NXT"));
  SecretKey next_secret;
  PublicKey next{};
  ASSERT_EQ(read_key_file(dir_ + "QEL_ZR.NXT", &next_secret, &next), KeyRead::Ok);
  // The next pair has to be a new one, not a copy of the pair in use.
  EXPECT_NE(next, pub);
  EXPECT_NE(out.find(link_next_key_line(next)), std::string::npos) << out;
  EXPECT_EQ(out.find(hex_text(next_secret.bytes, 32)), std::string::npos);
  EXPECT_EQ(read_file("QEL_ZR.KEY"), in_use) << "the key in use stays";
  const std::string next_file = read_file("QEL_ZR.NXT");
  // Running the step again must not make another key: the coordinator may already have been sent
  // the line of the first one.
  ASSERT_TRUE(make_next_league_key(run_site(), kit_report()));
  EXPECT_EQ(read_file("QEL_ZR.NXT"), next_file) << "a second KEYGEN NEXT keeps the next key";

  // Not listed yet: nothing changes.
  od_test_take_output();
  // INTERBBS.CFG holds just the current key here. Switching now would have this BBS sign with a
  // key that the others do not know yet.
  EXPECT_FALSE(switch_league_key(run_site(), kit_report()));
  EXPECT_NE(od_test_take_output().find("does not list the next key for this BBS yet"), std::string::npos);
  EXPECT_EQ(read_file("QEL_ZR.KEY"), in_use);
  EXPECT_EQ(read_file("QEL_ZR.NXT"), next_file);

  write_file("INTERBBS.CFG", listed_now + link_next_key_line(next) + "\n");
  // The switch goes by the keys in run_site(), so the rewritten file has to be loaded first.
  load_run_league();
  od_test_take_output();
  ASSERT_TRUE(switch_league_key(run_site(), kit_report()));
  out = od_test_take_output();
  EXPECT_NE(out.find(link_key_line(next)), std::string::npos) << out;
  // Each file takes the next one's place with its contents unchanged: the text of QEL_ZR.NXT is
  // now in QEL_ZR.KEY, that of QEL_ZR.KEY is in QEL_ZR.OLD, and QEL_ZR.NXT is gone.
  EXPECT_EQ(read_file("QEL_ZR.KEY"), next_file);
  EXPECT_EQ(read_file("QEL_ZR.OLD"), in_use);
  EXPECT_FALSE(exists("QEL_ZR.NXT"));
  EXPECT_FALSE(switch_league_key(run_site(), kit_report())) << "no next key any more";

  // The next change while QEL_ZR.OLD is still there: the switch waits.
  ASSERT_TRUE(make_next_league_key(run_site(), kit_report()));
  PublicKey third{};
  ASSERT_EQ(read_key_file(dir_ + "QEL_ZR.NXT", &next_secret, &third), KeyRead::Ok);
  // The third key is properly listed, so the listing cannot be the reason for the refusal below.
  // What stands in the way is QEL_ZR.OLD, left by the first switch, which a second one would
  // overwrite.
  write_file("INTERBBS.CFG", "LinkWith 1:1/2\nLinkNumber 2\n" + link_key_line(next) + "\n" + link_next_key_line(third) + "\n");
  load_run_league();
  od_test_take_output();
  EXPECT_FALSE(switch_league_key(run_site(), kit_report()));
  EXPECT_NE(od_test_take_output().find("QEL_ZR.OLD is there from an earlier change"), std::string::npos);
  EXPECT_EQ(read_file("QEL_ZR.KEY"), next_file);
}

// A copied game directory: KEYGEN warns when the file lists this BBS's key
// for another BBS, and ends as a failure.
// A key file and its name are forced before KEYGEN prints the line the
// coordinator will list; a switch whose renames cannot be forced is made and
// said to be at risk.
TEST_F(LeagueKeys, KeyFilesAreForcedWithTheirNames) {
  {
    // No fault is set on this one; it just counts the file calls made while it is in scope.
    plat::FileFaults counting;
    keygen();
    EXPECT_GE(counting.count(plat::STEP_SYNC, "QEL_ZR.KEY"), 1) << counting.failed_calls();
    EXPECT_GE(counting.count(plat::STEP_SYNC_DIRECTORY), 1) << "the key's name is forced in its directory";
  }
  SecretKey secret;
  PublicKey in_use{};
  ASSERT_EQ(read_league_key(&secret, &in_use), KeyRead::Ok);
  ASSERT_TRUE(make_next_league_key(run_site(), kit_report()));
  PublicKey next{};
  ASSERT_EQ(read_key_file(dir_ + "QEL_ZR.NXT", &secret, &next), KeyRead::Ok);
  // Lists both keys, so that the switch has no reason to refuse and gets as far as forcing the
  // directory.
  write_file("INTERBBS.CFG", "LinkWith 1:1/2\nLinkNumber 2\n" + link_key_line(in_use) + "\n" +
                                 link_next_key_line(next) + "\n");
  load_run_league();
  const std::string next_file = read_file("QEL_ZR.NXT");
  od_test_take_output();
  // Declared outside the block, so the result outlives the faults and the files are read back
  // without them.
  bool switched = false;
  {
    plat::FileFaults faults;
    // Every forcing of the directory fails inside this block. The renames themselves still work,
    // so the switch reports success and adds a warning instead of undoing a finished change.
    faults.fail({.steps = plat::STEP_SYNC_DIRECTORY, .lasting = true});
    switched = switch_league_key(run_site(), kit_report());
  }
  const std::string out = od_test_take_output();
  EXPECT_TRUE(switched);
  EXPECT_EQ(read_file("QEL_ZR.KEY"), next_file);
  EXPECT_NE(out.find("could not be forced to the disk"), std::string::npos) << out;
  EXPECT_NE(read_file("QEL1.LOG").find("the game directory could not be forced to the disk after the switch"),
            std::string::npos);
}

TEST_F(LeagueKeys, KeygenWarnsOfAKeyListedForAnotherBbs) {
  keygen();
  SecretKey secret;
  PublicKey pub{};
  ASSERT_EQ(read_league_key(&secret, &pub), KeyRead::Ok);
  // The same key stands in the blocks of BBS 2 and BBS 3, so listed_keys() marks both entries as
  // shared and unusable. The warning has to name BBS 3 all the same.
  write_file("INTERBBS.CFG", "LinkWith 1:1/2\nLinkNumber 2\n" + link_key_line(pub) + "\nLinkWith 1:1/3\nLinkNumber 3\n" +
                                 link_key_line(pub) + "\n");
  load_run_league();
  od_test_take_output();
  EXPECT_FALSE(make_league_key(run_site(), kit_report()));
  EXPECT_NE(od_test_take_output().find("WARNING: INTERBBS.CFG lists this BBS's key for BBS 3"), std::string::npos);
  write_file("INTERBBS.CFG", "LinkWith 1:1/2\nLinkNumber 2\n" + link_key_line(pub) + "\n");
  load_run_league();
  // With the second listing gone, the same key and the same call succeed, so the failure above
  // came from the listing and not from the key file.
  EXPECT_TRUE(make_league_key(run_site(), kit_report()));
}

}  // namespace
