// Key changes on a signed wagon wheel of four, by the steps of the sysop's
// guide ("A new key"), with the mailer losing one of the coordinator's
// packages on the way: every night's news and messages arrive once.  And
// the files that would lock a league out: the coordinator's own damaged
// LinkKey, and one key listed for two BBSs.
#include <gtest/gtest.h>

#include <string>

#include "gamesdk/league_keys.h"
#include "league/league_test_support.h"
#include "platform/platform.h"
#include "tests/e2e/signed_wheel.h"
#include "tests/harness/harness.h"

namespace harness {
namespace {

using league_test::make_zip;
using league_test::route_record_bytes;
using league_test::signed_by;
using league_test::TestKey;
using league_test::ZipEntry;

// The key changes, by the guide's steps.
class Rekey : public SignedWheel {
 protected:
  void coordinator_drops_next_line() {
    std::string cfg = dir(1).read_file("INTERBBS.CFG");
    size_t at = cfg.find("LinkNextKey ");
    ASSERT_NE(at, std::string::npos);
    cfg.erase(at, cfg.find("\r\n", at) + 2 - at);
    dir(1).write_file("INTERBBS.CFG", cfg);
  }

  // One BBS changes its key by the guide's four steps; the coordinator's
  // package to BBS 3 is lost once after each of its new files.
  void change_key_of(int n) {
    night();
    const std::string old_key = dir(n).league_public_key();
    // 1. The next key, beside the one in use; its line goes into the block.
    run(n, "KEYGEN NEXT");
    const std::string next_key = public_key_of_file(n, "QEL_ZR.NXT");
    EXPECT_NE(console_.find("LinkNextKey " + next_key), std::string::npos);
    coordinator_edits(old_key, "LinkNextKey " + next_key, false);
    lose_to_ = 3;
    night();
    EXPECT_EQ(lose_to_, 0) << "the mailer lost no package";
    // 2. It travels: the next night brings the file to the BBS that missed it.
    night();
    // 3. The switch.  It is refused while the file here does not list the key.
    run(n, "KEYGEN SWITCH");
    EXPECT_EQ(dir(n).league_public_key(), next_key);
    EXPECT_EQ(public_key_of_file(n, "QEL_ZR.OLD"), old_key);
    night();
    // 4. The old key goes; the next is the LinkKey now.
    coordinator_drops_next_line();
    coordinator_edits(old_key, "LinkKey " + next_key, true);
    lose_to_ = 3;
    night();
    EXPECT_EQ(lose_to_, 0) << "the mailer lost no package";
    night();
    std::string cfg = dir(3).read_file("INTERBBS.CFG");
    EXPECT_EQ(cfg.find(old_key), std::string::npos);
    EXPECT_EQ(cfg.find("LinkNextKey"), std::string::npos);
    expect_every_night_whole();
  }
};

TEST_F(Rekey, Member) {
  if (path_too_long()) GTEST_SKIP() << "the temporary directory is too deep for a netmail subject";
  change_key_of(2);
}

TEST_F(Rekey, Coordinator) {
  if (path_too_long()) GTEST_SKIP() << "the temporary directory is too deep for a netmail subject";
  change_key_of(1);
}

TEST_F(Rekey, SwitchWaits) {
  if (path_too_long()) GTEST_SKIP() << "the temporary directory is too deep for a netmail subject";
  run(2, "KEYGEN NEXT");
  const std::string key = dir(2).read_file("QEL_ZR.KEY");
  run(2, "KEYGEN SWITCH", 1);
  EXPECT_EQ(dir(2).read_file("QEL_ZR.KEY"), key);
  EXPECT_NE(dir(2).log(0).find("KEYGEN SWITCH: INTERBBS.CFG does not list the next key for this BBS"), std::string::npos);
}

// The coordinator damages its own LinkKey: the file stays at home, the
// job ends as a failure, and the members take its packages every night.
TEST_F(Rekey, DamagedOwnKey) {
  if (path_too_long()) GTEST_SKIP() << "the temporary directory is too deep for a netmail subject";
  night();
  const std::string good = dir(1).read_file("INTERBBS.CFG");
  const std::string key = dir(1).league_public_key();
  std::string damaged_key = key;
  damaged_key[10] = damaged_key[10] == '0' ? '1' : '0';
  coordinator_edits(key, "LinkKey " + damaged_key, true);
  const std::string damaged = dir(1).read_file("INTERBBS.CFG");
  carried_.clear();
  night(1);
  EXPECT_NE(dir(1).log(0).find("ERROR: INTERBBS.CFG not sent to the league: it lists no usable LinkKey or LinkNextKey "
                               "for BBS 1 that is this BBS's key"),
            std::string::npos);
  EXPECT_NE(console_.find("INTERBBS.CFG is not sent to the league"), std::string::npos);
  EXPECT_EQ(carried_.find(damaged_key), std::string::npos) << "the damaged file left";
  for (int n = 2; n <= kBbss; ++n) EXPECT_EQ(dir(n).read_file("INTERBBS.CFG"), good) << "BBS " << n;
  // Mended the next day.
  dir(1).write_file("INTERBBS.CFG", good);
  night();
  night();
  expect_every_night_whole();

  // A file that would lock the coordinator out, signed by the coordinator
  // all the same (made by hand): a member takes the package, not the file.
  TestKey one;
  ASSERT_TRUE(parse_league_key_file(dir(1).read_file("QEL_ZR.KEY"), &one.secret, &one.pub));
  std::vector<ZipEntry> members = {{"INTERBBS.CFG", damaged},
                                   {"QEL_ZR_R.DAT", route_record_bytes(1, static_cast<int32_t>(plat::now_seconds()))}};
  members = signed_by(members, 1, one);
  members.push_back({"FROMBBS.DAT", "1:1/1\r\n"});
  dir(2).write_file("inbound/ZR020009.001", make_zip(members));
  run(2, "INBOUND");
  EXPECT_EQ(dir(2).read_file("INTERBBS.CFG"), good);
  EXPECT_NE(dir(2).log(0).find("the League Coordinator's INTERBBS.CFG, not installed: under it the League "
                               "Coordinator's own package would not count"),
            std::string::npos)
      << dir(2).log(0);
}

// A copied game directory: BBS 4 has BBS 3's key, and the coordinator lists
// it for both.  It counts for neither, every job says so naming both
// blocks, and KEYGEN on BBS 4 warns.
TEST_F(Rekey, SharedKey) {
  if (path_too_long()) GTEST_SKIP() << "the temporary directory is too deep for a netmail subject";
  dir(4).write_file("QEL_ZR.KEY", dir(3).read_file("QEL_ZR.KEY"));
  std::string cfg = dir(1).read_file("INTERBBS.CFG");
  const std::string own4 = "LinkKey " + dir(4).league_public_key();  // now 3's
  for (int n = 1; n <= kBbss; ++n) {
    std::string text = cfg;
    // Block 4's key line names 3's key.
    size_t block4 = text.find("LinkWith 1:1/4");
    size_t key_at = text.find("LinkKey ", block4);
    text.replace(key_at, text.find("\r\n", key_at) - key_at, own4);
    dir(n).write_file("INTERBBS.CFG", text);
  }
  run(4, "KEYGEN", 1);
  EXPECT_NE(console_.find("WARNING: INTERBBS.CFG lists this BBS's key for BBS 3"), std::string::npos);
  for (int n = 2; n <= kBbss; ++n) run(n, "MAINTAIN");
  deliver_mail();
  run(1, "MAINTAIN");
  const std::string line =
      "WARNING: INTERBBS.CFG lists one key in the block LinkWith 1:1/3 (LinkNumber 3, line 10) and in the block "
      "LinkWith 1:1/4 (LinkNumber 4, line 14): it counts for neither BBS";
  for (int n = 1; n <= kBbss; ++n) EXPECT_NE(dir(n).log(0).find(line), std::string::npos) << "BBS " << n << dir(n).log(0);
  EXPECT_NE(dir(1).log(0).find("refused: it is signed by BBS 3, which has no usable LinkKey"), std::string::npos);
  EXPECT_NE(dir(1).log(0).find("refused: it is signed by BBS 4, which has no usable LinkKey"), std::string::npos);
}

}  // namespace
}  // namespace harness
