/*
 * Checks that the console and the log agree on whether this BBS is told that the league does not
 * list it. Each case sets an address and perhaps writes a league file, loads the league and asks
 * for the report. Address and file must be in place before load_run_league, because the report
 * goes by the number found then. A last test goes through the daily maintenance instead.
 */
#include "league/league_membership.h"

#include <gtest/gtest.h>

#include <string>

#include "doorkit/testing/memory_link.h"
#include "league/league_jobs.h"
#include "league/league_test_support.h"
#include "gamesdk/site.h"
#include "frame/run_state.h"

namespace league_test {
namespace {

const char* const kNotListed = "The league does not list this BBS";

struct MembershipCase {
  const char* name;
  const char* address;      // this BBS's, in QEL_ZR.CFG
  const char* league_file;  // INTERBBS.CFG; nullptr: none
  bool told;
};

class Membership : public LeagueTest, public ::testing::WithParamInterface<MembershipCase> {};

TEST_P(Membership, IsToldWhenTheLeagueFileGivesThisAddressNoNumber) {
  const MembershipCase& c = GetParam();
  od_control.log_file = dir_ + "QEL1.LOG";
  std::snprintf(run_site().config.this_bbs_address, sizeof run_site().config.this_bbs_address, "%s", c.address);
  if (c.league_file) write_file("INTERBBS.CFG", c.league_file);
  load_run_league();
  // Drops what was printed so far, so that `shown` holds the report's words alone.
  od_test_take_output();
  report_league_membership(job);
  const std::string shown = od_test_take_output();
  const std::string logged = read_file("QEL1.LOG");
  EXPECT_EQ(shown.find(kNotListed) != std::string::npos, c.told) << shown;
  EXPECT_EQ(logged.find(kNotListed) != std::string::npos, c.told) << logged;
  if (c.told) {
    // The log must name the address looked for, or say "(none" when the configuration gives none.
    EXPECT_NE(logged.find(std::string("its address ") + (*c.address ? c.address : "(none")), std::string::npos)
        << logged;
  }
}

// Gives numbers to 1:1/1 and 1:1/2 only, so 1:1/3 stands for a BBS taken out of the list.
const char* const kTwoBbs = "LinkWith 1:1/1\r\nLinkNumber 1\r\nLinkWith 1:1/2\r\nLinkNumber 2\r\n";

// A block for the address is not enough: in BlockWithoutNumber 1:1/3 has a name but no LinkNumber,
// and is told all the same.
INSTANTIATE_TEST_SUITE_P(
    League, Membership,
    ::testing::Values(MembershipCase{"Listed", "1:1/2", kTwoBbs, false},
                      MembershipCase{"TakenOut", "1:1/3", kTwoBbs, true},
                      MembershipCase{"BlockWithoutNumber", "1:1/3",
                                     "LinkWith 1:1/1\r\nLinkNumber 1\r\nLinkWith 1:1/3\r\nLinkName Three\r\n", true},
                      MembershipCase{"NoAddressOfItsOwn", "", kTwoBbs, true},
                      MembershipCase{"AGameOfItsOwn", "1:1/3", nullptr, false}),
    [](const ::testing::TestParamInfo<MembershipCase>& info) { return std::string(info.param.name); });

// The word comes at every maintenance.
TEST_F(LeagueTest, EveryMaintenanceSaysWhenTheLeagueNoLongerListsThisBbs) {
  od_control.log_file = dir_ + "QEL1.LOG";
  std::snprintf(run_site().config.this_bbs_address, sizeof run_site().config.this_bbs_address, "1:1/3");
  write_file("INTERBBS.CFG", kTwoBbs);
  load_run_league();
  daily_maintenance(job);
  // The second run on the same day is not skipped, since daily_maintenance is called directly and
  // not through daily_maintenance_if_due; hence two lines are expected.
  daily_maintenance(job);
  const std::string logged = read_file("QEL1.LOG");
  size_t lines = 0;
  for (size_t at = logged.find(kNotListed); at != std::string::npos; at = logged.find(kNotListed, at + 1)) ++lines;
  EXPECT_EQ(lines, 2u) << logged;
}

}  // namespace
}  // namespace league_test
