// A member added to a signed wagon wheel by the steps of the sysop's guide
// ("A new member"), with the mailer losing the coordinator's package that
// brings the new INTERBBS.CFG to one member: that member finds the file,
// again, in the same run as the new member's first package, and every
// player's news and every message arrive once.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/signed_wheel.h"
#include "tests/harness/harness.h"

namespace harness {
namespace {

// BBS 4 has the game installed, the league's INTERBBS.CFG, which does not
// list it, and a player; it has no key yet and runs no league job.
class Join : public SignedWheel {
 protected:
  void SetUp() override {
    SignedWheel::SetUp();
    std::string cfg = dir(1).read_file("INTERBBS.CFG");
    const size_t block4 = cfg.find("LinkWith 1:1/4\r\n");
    ASSERT_NE(block4, std::string::npos) << cfg;
    ASSERT_EQ(cfg.find("LinkWith", block4 + 1), std::string::npos) << "BBS 4's block is the last one";
    cfg.erase(block4);
    for (int n = 1; n <= kBbss; ++n) dir(n).write_file("INTERBBS.CFG", cfg);
    dir(4).remove("QEL_ZR.KEY");
    sending_ = {1, 2, 3};
    taking_ = {2, 3};
  }

  // A player writes to the players his BBS knows.
  bool writes_to(int from, int to) override { return wealth_of(from, to) != 0; }
};

TEST_F(Join, LostCfg) {
  if (path_too_long()) GTEST_SKIP() << "the temporary directory is too deep for a netmail subject";
  // A league of three: its players come to know each other and write.
  night();
  night();
  // 1. The new BBS makes its key; its sysop sends the lines KEYGEN shows.
  console_.clear();
  run(4, "KEYGEN");
  const std::string key = dir(4).league_public_key();
  ASSERT_EQ(key.size(), 64u);
  EXPECT_NE(console_.find("LinkWith 1:1/4"), std::string::npos) << console_;
  EXPECT_NE(console_.find("LinkKey " + key), std::string::npos) << console_;
  // 2. The coordinator adds its block; his nightly MAINTAIN sends the file.
  // The mailer loses the package with it to BBS 3.  BBS 4 takes in what
  // comes (the mailer's event runs INBOUND) and so has the file.
  dir(1).write_file("INTERBBS.CFG", dir(1).read_file("INTERBBS.CFG") + "LinkWith 1:1/4\r\nLinkNumber 4\r\n"
                                                                        "LinkName League BBS 4\r\nLinkKey " + key + "\r\n");
  taking_.insert(4);
  lose_to_ = 3;
  night();
  EXPECT_EQ(lose_to_, 0) << "the mailer lost no package";
  EXPECT_EQ(dir(4).read_file("INTERBBS.CFG"), dir(1).read_file("INTERBBS.CFG"));
  EXPECT_NE(dir(3).read_file("INTERBBS.CFG"), dir(1).read_file("INTERBBS.CFG"));
  // Its INBOUND ran the day's maintenance under the file it had at the
  // start, which gives it no number: no package is made to be refused.
  EXPECT_NE(dir(4).log(0).find("No outbound package made: INTERBBS.CFG gives this BBS no league number"),
            std::string::npos)
      << dir(4).log(0);
  // 3. Its INTERBBS.CFG lists it: the new member's MAINTAIN runs nightly.
  // Its first package comes to BBS 3 with the coordinator's next one, which
  // carries the file again, in one INBOUND run.
  sending_.insert(4);
  night();
  EXPECT_NE(dir(3).log(0).find("1 package(s) refused by the earlier INTERBBS.CFG are taken by the new one"),
            std::string::npos)
      << dir(3).log(0);
  night();
  expect_every_night_whole();
  for (int n = 1; n <= kBbss; ++n)
    for (int m = 1; m <= kBbss; ++m)
      if (m != n) EXPECT_TRUE(written_.count({night_, n, m})) << "BBS " << n << " knows BBS " << m << "'s player";
}

}  // namespace
}  // namespace harness
