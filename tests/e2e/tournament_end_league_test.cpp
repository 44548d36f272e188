// A signed league of three BBSs through the end of a tournament, by its
// length and by the coordinator's RESET, with a member whose maintenance
// runs a night behind the others: afterwards every BBS lists exactly the new
// tournament's players at their home BBS's wealth, and a caller who played
// the old tournament elsewhere is not turned away.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "league/league_test_support.h"
#include "platform/platform.h"
#include "records/player_dat_test_support.h"
#include "tests/e2e/league_fixture.h"
#include "tests/harness/harness.h"

namespace harness {
namespace {

using league_test::make_player;

// Who a BBS lists: handle, home BBS and wealth of each live player, sorted.
using Listing = std::vector<std::tuple<std::string, int, uint32_t>>;

enum class Shape { Wheel, Tree };

class TourEnd : public MailedLeague, public ::testing::WithParamInterface<Shape> {
 protected:
  // A tournament of `length` days.  The tree is the chain 1 -- 2 -- 3: BBS 2
  // passes packages on.
  void start(int length) {
    bool wheel = GetParam() == Shape::Wheel;
    make_league(wheel, wheel ? std::vector<std::string>{} : std::vector<std::string>{"", "1 3", ""}, true, 3,
                {"Length " + std::to_string(length), "Check_For_Dupes TRUE"});
    // Today's maintenance is done everywhere: only MAINTAIN moves a day on.
    for (int n = 1; n <= 3; ++n) dir(n).stamp_today();
  }

  int day(int n) {
    std::string bytes = dir(n).read_file("CURRENT.DAY");
    if (bytes.size() != 2) return -1;
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[0]) | (static_cast<uint8_t>(bytes[1]) << 8));
  }

  void join(int n, const char* handle, const char* real_name, uint32_t wealth) {
    PlayerRecord r = make_player(handle, real_name, static_cast<int16_t>(n), static_cast<int16_t>(std::max(day(n), 0)),
                                 wealth);
    dir(n).write_file("PLAYER.DAT", player_dat::appended(dir(n).player_dat(), r));
  }

  Listing listing(int n) {
    Listing l;
    for (const PlayerRecord& r : player_dat::records_of(dir(n).player_dat()))
      if (!is_deleted_handle(r.handle)) l.emplace_back(r.handle, r.home_bbs, r.wealth);
    std::sort(l.begin(), l.end());
    return l;
  }

  // One night as the guide's cron runs it: every BBS's MAINTAIN but those
  // of `behind`, which run theirs once the others are done; the BBSs that
  // pass packages on take in what has come after each round (the hub's
  // INBOUND runs, and the members' next start).
  void night(const std::set<int>& behind = {}, const std::set<int>& skipped = {}) {
    std::vector<int> order;
    for (int n : {2, 3, 1})
      if (!behind.count(n) && !skipped.count(n)) order.push_back(n);
    for (int n : {2, 3, 1})
      if (behind.count(n) && !skipped.count(n)) order.push_back(n);
    for (int n : order) {
      run(n, "MAINTAIN");
      exchange();
    }
    exchange();
  }

  // The mail carried, and taken in, until nothing more moves.
  void exchange() {
    for (int round = 0; round < 6 && deliver_mail() > 0; ++round)
      for (int n = 1; n <= 3; ++n)
        if (!dir(n).list_files("inbound").empty()) run(n, "INBOUND");
  }

  void expect_new_tournament_everywhere(const Listing& expected, size_t console_since) {
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(listing(n), expected) << "BBS " << n;
    // No record of the new tournament was taken for older news anywhere.
    EXPECT_EQ(console_.find("Old information", console_since), std::string::npos) << console_.substr(console_since);
  }

  // A caller of the old tournament on BBS 3 joins the new one on BBS 2.
  void expect_carol_may_join_on_2() {
    dir(2).stamp_today();
    CallerOptions o;
    o.user_name = "Carol Three";
    ScriptedCaller carol(dir(2), o);
    EXPECT_TRUE(carol.wait_for_text("Would you like to join the Tournament")) << carol.screen_dump();
    EXPECT_EQ(carol.raw_output().find("found playing"), std::string::npos);
    carol.hang_up();
    carol.wait_exit(kJobTimeoutMs);
  }

  void old_tournament() {
    join(1, "Alice", "Alice One", 100);
    join(2, "Bob", "Bob Two", 200);
    join(3, "Carol", "Carol Three", 300);
  }
};

TEST_P(TourEnd, ByLength) {
  start(2);
  if (path_too_long()) GTEST_SKIP() << "the temporary directory is too deep for a netmail subject";
  old_tournament();
  night({}, {3});  // BBS 3's maintenance misses the first night: a day behind from then on
  night({3});
  EXPECT_EQ(day(1), 2);
  EXPECT_EQ(day(3), 1);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(listing(n).size(), 3u) << "BBS " << n << " has the old tournament's players";
  night({3});  // day 3 on BBSs 1 and 2: their tournament ends; BBS 3 is at its last day
  EXPECT_EQ(day(1), 0);
  EXPECT_EQ(day(2), 0);
  EXPECT_EQ(day(3), 2);
  const size_t ended = console_.size();
  // The new tournament's first callers; BBS 3's caller of the day still
  // plays the old one, which ends there the next night.
  join(1, "Alice", "Alice One", 7);
  join(2, "Eve", "Eve Two", 9);
  join(3, "Gus", "Gus Three", 50);
  night({3});
  EXPECT_EQ(day(3), 1) << "BBS 3 ended its tournament and is in the new one";
  join(3, "Fay", "Fay Three", 11);
  night({3});
  EXPECT_EQ(day(1), 2);
  EXPECT_EQ(day(3), 2);
  Listing expected = {{"Alice", 1, 7}, {"Eve", 2, 9}, {"Fay", 3, 11}};
  expect_new_tournament_everywhere(expected, ended);
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(dir(n).exists("LST15PLY.ASC")) << "BBS " << n << " kept the last game";
  expect_carol_may_join_on_2();
}

TEST_P(TourEnd, ByReset) {
  start(10);
  if (path_too_long()) GTEST_SKIP() << "the temporary directory is too deep for a netmail subject";
  old_tournament();
  night({}, {3});
  night({3});
  // The coordinator resets the league a day after a start (the old
  // players' days are low); the members' packages of the old tournament are
  // still on their way, and both send one more before the notice reaches
  // them.
  const size_t ended = console_.size();
  coordinator_resets_the_league();
  join(1, "Alice", "Alice One", 7);
  run(3, "MAINTAIN");  // made before the notice came: the old tournament's
  run(2, "MAINTAIN");
  exchange();
  EXPECT_EQ(day(2), 0);
  EXPECT_EQ(day(3), 0);
  join(2, "Eve", "Eve Two", 9);
  join(3, "Fay", "Fay Three", 11);
  night({3});
  night({3});
  Listing expected = {{"Alice", 1, 7}, {"Eve", 2, 9}, {"Fay", 3, 11}};
  expect_new_tournament_everywhere(expected, ended);
  expect_carol_may_join_on_2();
}

INSTANTIATE_TEST_SUITE_P(L, TourEnd, ::testing::Values(Shape::Wheel, Shape::Tree),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                           return info.param == Shape::Wheel ? std::string("Wheel") : std::string("Tree");
                         });

}  // namespace
}  // namespace harness
