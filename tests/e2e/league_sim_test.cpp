// A small league of six BBSs run by the real program through the league
// simulator (bench/league_sim.h), as a wagon wheel and as a LinkHost tree,
// with late copies from the mailer, with the hubs' forwards bundled, and through a
// tournament's end: every BBS must end up listing every
// player as his home BBS does, and every mailbox must hold each message
// written to its player exactly once.
#include <gtest/gtest.h>

#include "bench/league_sim.h"
#include "core/whole_file.h"
#include "platform/platform.h"

namespace {

using league_sim::Shape;

struct Case {
  const char* name;
  Shape shape;
  double delay, duplicate;
  bool bundle = false;
  int length = 0;  // a tournament's end among the days: its length
  int behind = 0;  // BBSs whose maintenance runs a day behind the others'
};

class LeagueSim : public ::testing::TestWithParam<Case> {};

TEST_P(LeagueSim, EveryBbsAgreesAndEveryMessageArrivesOnce) {
  if (!plat::program_on_path("zip") || !plat::program_on_path("unzip"))
    GTEST_SKIP() << "zip and unzip are needed to pack league packages";
  const Case& c = GetParam();
  league_sim::Options o;
  o.bbs_count = 6;
  o.players = 4;
  o.shape = c.shape;
  o.fanout = 2;  // a tree: 1 serves 2 and 3, 2 serves 4 and 5, 3 serves 6
  // A short tournament, so that the old players' days are low: with an end
  // on day 4 (day 5 for the BBS behind), the players join the next
  // tournament on day 5, and the BBSs agree before its end on day 8.
  o.play_days = c.length > 0 ? c.length + 2 : 3;
  o.length = c.length;
  o.behind = c.behind;
  o.messages = 3;
  o.delay = c.delay;
  o.max_delay = 2;
  o.duplicate = c.duplicate;
  o.seed = 7;
  o.jobs = 2;
  o.bundle = c.bundle;
  league_sim::League league(o);
  if (c.shape == Shape::Tree) {
    EXPECT_EQ(league.parent(4), 2);
    EXPECT_EQ(league.parent(6), 3);
  }
  int held = 0, doubled = 0, failed = 0;
  league_sim::Result r = league.run([&](const league_sim::DayReport& d) {
    held += d.held;


    doubled += d.duplicated;
    for (const league_sim::BbsDay& b : d.bbs) failed += b.failed_jobs;
  });
  EXPECT_EQ(failed, 0) << "a MAINTAIN or INBOUND run failed";
  if (c.delay > 0) {
    EXPECT_GT(held, 0) << "the mailer held no copy back";
  }
  if (c.duplicate > 0) {
    EXPECT_GT(doubled, 0) << "the mailer carried no copy twice";
  }
  EXPECT_GE(league.messages().size(), 20u);
  if (c.length > 0) {
    // Every BBS ended the first tournament (keeping it) and is in the second.
    for (int n = 1; n <= o.bbs_count; ++n) {
      EXPECT_EQ(plat::list_directory(league.dir(n), "RESET-*", false).size(), 1u) << "BBS " << n;
      std::string record;
      read_whole_file(league.dir(n) + "QEL_ZR_T.DAT", 256, &record);
      EXPECT_EQ(record.substr(record.find_last_of(' ') + 1), "2\n") << "BBS " << n << ": " << record;
    }
  }
  for (const std::string& p : r.problems) ADD_FAILURE() << p;
  int within = c.shape == Shape::Wheel ? 2 : r.depth + 1;
  EXPECT_EQ(r.depth, c.shape == Shape::Wheel ? 1 : 2);
  EXPECT_GE(r.days_to_agree(), 0) << "the BBSs never agreed";
  EXPECT_LE(r.days_to_agree(), within);
}

INSTANTIATE_TEST_SUITE_P(Leagues, LeagueSim,
                         ::testing::Values(Case{"WheelLate", Shape::Wheel, 0.3, 0},
                                           Case{"TreeLate", Shape::Tree, 0.3, 0},
                                           Case{"WheelLateAndTwice", Shape::Wheel, 0.3, 0.3},
                                           Case{"TreeLateAndTwice", Shape::Tree, 0.3, 0.3},
                                           Case{"BundledWheelLateAndTwice", Shape::Wheel, 0.3, 0.3, true},
                                           Case{"BundledTreeLateAndTwice", Shape::Tree, 0.3, 0.3, true},
                                           Case{"WheelThroughAnEnd", Shape::Wheel, 0, 0.3, false, 3, 1},
                                           Case{"TreeThroughAnEnd", Shape::Tree, 0, 0.3, false, 3, 1}),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
