/*
 * Checks how a package is judged against the league's last reset, and how the record of that reset
 * is kept as one line of text. The judging tests call made_before_last_reset on values built by
 * hand and touch no files. The fixture tests write QEL_ZR_T.DAT, through write_reset_record or as
 * raw text, and read it back with read_reset_record, which holds the writer and the reader to the
 * same line format.
 */
#include "league/reset_record.h"

#include <gtest/gtest.h>

#include "league/league_test_support.h"

namespace league_test {
namespace {

constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 24 * kHour;
// The file tests spell this number out in their expected text, so it cannot change here alone.
constexpr int64_t kReset = 1800000000;

TEST(OlderTournament, APackageIsJudgedByItsStampAndItsPlayersDays) {
  ResetRecord reset{kReset, ResetStep::Done};
  // The two rows without players fix the clock allowance between 11 and 13 hours: a stamp 11 hours
  // before the reset is not older, one 13 hours before is.
  struct Case {
    const char* what;
    bool has_stamp;
    int64_t created;
    bool has_players;
    // The gap between the two days does not decide alone: day 30 against 1 is older one day after
    // the reset, while 90 against 30 a month after is not.
    int16_t latest_day;
    int16_t current_day;
    bool older;
  } cases[] = {
      {"stamped two days before the reset", true, kReset - 2 * kDay, false, 0, 0, true},
      {"stamped an hour before, by a clock an hour behind, new players", true, kReset - kHour, true, 0, 0, false},
      {"stamped an hour before, the last tournament's players", true, kReset - kHour, true, 30, 0, true},
      {"stamped 11 hours before: clocks may differ so much", true, kReset - 11 * kHour, false, 0, 0, false},
      {"stamped 13 hours before: clocks do not differ so much", true, kReset - 13 * kHour, false, 0, 0, true},
      {"a day after, by a BBS that has not had the notice yet", true, kReset + kDay, true, 30, 1, true},
      {"a day after, the new tournament's players", true, kReset + kDay, true, 1, 1, false},
      {"three days after, players a few days on", true, kReset + 3 * kDay, true, 6, 3, false},
      {"a month after, a BBS whose days run ahead", true, kReset + 30 * kDay, true, 90, 30, false},
      {"a week after, this BBS far behind the others", true, kReset + 6 * kDay, true, 7, 1, false},
      {"no stamp, old players", false, 0, true, 30, 2, true},
      {"no stamp, nothing to judge", false, 0, false, 0, 0, false},
  };
  for (const Case& c : cases) {
    PackageAge age{c.has_stamp, c.created, c.has_players, c.latest_day};
    EXPECT_EQ(made_before_last_reset(age, reset, c.current_day), c.older) << c.what;
  }
}

TEST(OlderTournament, WithoutALeagueResetNothingIsOlder) {
  // Both the stamp and the day would point to an old package if there were a reset to compare them
  // with.
  PackageAge ancient{true, 5, true, 900};
  EXPECT_FALSE(made_before_last_reset(ancient, ResetRecord{}, 0));
}

class ResetRecordFile : public LeagueTest {};

TEST_F(ResetRecordFile, EachStepIsReplacedWhole) {
  EXPECT_EQ(read_reset_record().step, ResetStep::None);
  ASSERT_TRUE(write_reset_record({kReset, ResetStep::Bulletins, 4}));
  EXPECT_EQ(read_file("QEL_ZR_T.DAT"), "1800000000 BULLETINS 4\n");
  ASSERT_TRUE(write_reset_record({kReset, ResetStep::Done, 5}));
  ResetRecord r = read_reset_record();
  EXPECT_EQ(r.league_reset_at, kReset);
  EXPECT_EQ(r.step, ResetStep::Done);
  EXPECT_EQ(r.tournament, 5);
  // A line that cannot be parsed reads the same as no file at all.
  write_file("QEL_ZR_T.DAT", "damaged");
  EXPECT_EQ(read_reset_record().step, ResetStep::None);
}

// A tournament number that is absent, negative or too large for int32 reads as 0, while the step
// and the time on the same line are still kept.
TEST_F(ResetRecordFile, ARecordOfAnEarlierBuildKnowsNoTournament) {
  struct Case {
    const char* line;
    ResetStep step;
    int32_t tournament;
  } cases[] = {
      {"1800000000 DONE\n", ResetStep::Done, 0},
      {"1800000000 FILES 7\n", ResetStep::Files, 7},
      {"1800000000 DONE -3\n", ResetStep::Done, 0},
      {"1800000000 DONE 99999999999\n", ResetStep::Done, 0},
  };
  for (const Case& c : cases) {
    write_file("QEL_ZR_T.DAT", c.line);
    ResetRecord r = read_reset_record();
    EXPECT_EQ(r.step, c.step) << c.line;
    EXPECT_EQ(r.tournament, c.tournament) << c.line;
    EXPECT_EQ(r.league_reset_at, kReset) << c.line;
  }
}

}  // namespace
}  // namespace league_test
