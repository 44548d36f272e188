// A package's tournament: news of an older tournament is passed on and never
// taken, a newer one's waits until this BBS reaches it, and the coordinator's
// newer tournament ends the one here, once.
#include <gtest/gtest.h>

#include "league/league_jobs.h"
#include "league/league_test_support.h"
#include "league/package_journal.h"
#include "league/reset_record.h"
#include "league/tournament_mark.h"
#include "records/player_dat_test_support.h"
#include "gamesdk/site.h"
#include "frame/run_state.h"

namespace league_test {
namespace {

constexpr int32_t kStamp = 1700000000;

std::string mark_bytes(int32_t tournament, int16_t day = 1) {
  TournamentMark mark{tournament, day, 10};
  uint8_t bytes[TOURNAMENT_MARK_SIZE];
  encode_tournament_mark(mark, bytes);
  return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

TEST(TournamentMark, BytesAndStanding) {
  EXPECT_EQ(mark_bytes(0x01020304, 0x0506), std::string("\x04\x03\x02\x01\x06\x05\x0a\x00", 8));
  struct Case {
    int32_t mark, ours;
    TournamentStanding standing;
  } cases[] = {
      {0, 4, TournamentStanding::Unmarked}, {4, 0, TournamentStanding::Unmarked},
      {4, 4, TournamentStanding::Current},  {3, 4, TournamentStanding::Older},
      {5, 4, TournamentStanding::Newer},    {-7, 4, TournamentStanding::Unmarked},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tournament_standing(c.mark, c.ours), c.standing) << c.mark << " against " << c.ours;
}

// BBS 3, a member of the wagon wheel 1 (the hub and coordinator), 2 and 3,
// in tournament 4 with a player of its own.
class Tournaments : public LeagueTest {
 protected:
  void SetUp() override {
    LeagueTest::SetUp();
    become_in_wheel_of_three(3);
    save_player(make_player("Zed", "Zed Local", 3, 3, 5), 0, TARGET_PLAYER_FILE);
    od_control.log_file = dir_ + "QEL1.LOG";
    ASSERT_TRUE(write_reset_record({kStamp - 100000, ResetStep::Done, 4}));
  }

  // A package made by `maker` in tournament `tournament` (0: no mark),
  // passed on by the hub, with a player and a message for Zed.
  std::string package(int maker, int32_t tournament, const char* handle, int32_t created = kStamp,
                      bool notice = false) {
    std::vector<ZipEntry> members = {
        {"QEL_ZR_R.DAT", route_record_bytes(maker, created)},
        {"QEL_ZR_P.DAT", player_bytes({make_player(handle, "Real Name", static_cast<int16_t>(maker), 1, 77)})},
        {"QEL_ZR_M.3", league_message("Zed", "Zed Local", handle, std::string("Hello from ") + handle, maker)},
        {"FROMBBS.DAT", "1:1/1\n"}};
    if (tournament > 0) members.push_back({"QEL_ZR_E.DAT", mark_bytes(tournament)});
    if (notice) members.push_back({"QEL_ZR_N.DAT", reset_notice_bytes(RESET_SIGNATURE)});
    return make_zip(members);
  }
  void arrive(const std::string& name, const std::string& zip) { write_file("inbound/" + name, zip); }
  std::string run() {
    od_test_take_output();
    process_inbound(job);
    return od_test_take_output();
  }
  std::vector<std::string> handles() { return player_dat::live_handles(read_file("PLAYER.DAT")); }
  std::vector<TakenPackage> held() {
    std::vector<TakenPackage> found;
    for (const TakenPackage& t : taken_packages(job))
      if (t.step == TakenStep::Held) found.push_back(t);
    return found;
  }
};

TEST_F(Tournaments, AnOlderTournamentsNewsIsNeverTaken) {
  const std::string before = read_file("PLAYER.DAT");
  arrive("ZR030101.001", package(2, 3, "Old"));
  std::string out = run();
  EXPECT_EQ(read_file("PLAYER.DAT"), before) << out;
  EXPECT_FALSE(plat::file_exists(dir_ + "0.MSG")) << "its messages belong to the old tournament";
  EXPECT_NE(out.find("belongs to tournament 3, before this BBS's 4"), std::string::npos) << out;
  EXPECT_TRUE(taken_packages(job).empty());
  EXPECT_TRUE(plat::list_directory(dir_ + "inbound/", "*").empty());
  // Taken once as far as the history knows: a second copy is a repeat.
  arrive("ZR030102.001", package(2, 3, "Old"));
  EXPECT_NE(run().find("was taken before"), std::string::npos);
}

TEST_F(Tournaments, ANewerTournamentsNewsWaitsUntilThisBbsReachesIt) {
  arrive("ZR030101.001", package(2, 5, "Eve"));
  std::string out = run();
  EXPECT_EQ(handles(), (std::vector<std::string>{"Zed"})) << out;
  EXPECT_FALSE(plat::file_exists(dir_ + "0.MSG"));
  ASSERT_EQ(held().size(), 1u) << out;
  EXPECT_EQ(held()[0].tournament, 5);
  // A second copy while it waits is a repeat, and nothing is taken at a run.
  arrive("ZR030102.001", package(2, 5, "Eve"));
  out = run();
  EXPECT_NE(out.find("was taken before"), std::string::npos) << out;
  EXPECT_EQ(handles(), (std::vector<std::string>{"Zed"}));
  // This BBS's tournament ends by its length: the one after is 5, and the
  // package that waited for it is taken, its message delivered once.
  run_site().config.length = 10;
  current_day = 11;
  tournament_end_check(job);
  take_held_packages(job);
  EXPECT_EQ(this_tournament(site), 5);
  EXPECT_EQ(handles(), (std::vector<std::string>{"Eve"}));
  EXPECT_EQ(count_of(read_file("0.MSG"), "Hello from Eve"), 0u) << "Zed left with the old tournament";
  EXPECT_TRUE(taken_packages(job).empty());
  take_held_packages(job);
  EXPECT_EQ(handles(), (std::vector<std::string>{"Eve"}));
}

TEST_F(Tournaments, APackageHeldForATournamentThisBbsPassedIsDropped) {
  arrive("ZR030101.001", package(2, 5, "Eve"));
  run();
  ASSERT_EQ(held().size(), 1u);
  ASSERT_TRUE(write_reset_record({kStamp, ResetStep::Done, 6}));
  std::string out = run();
  EXPECT_TRUE(taken_packages(job).empty()) << out;
  EXPECT_EQ(handles(), (std::vector<std::string>{"Zed"}));
  EXPECT_NE(read_file("QEL1.LOG").find("Held package of tournament 5 dropped"), std::string::npos);
}

TEST_F(Tournaments, TheCoordinatorsNewerTournamentEndsTheOneHereFirst) {
  // The coordinator's package of tournament 5 comes after a member's of the
  // same tournament in the run: the tournament here ends before either is
  // taken, and both land in the new one.
  arrive("ZR030101.001", package(2, 5, "Eve", kStamp));
  arrive("ZR030102.001", package(1, 5, "Ann", kStamp + 60));
  std::string out = run();
  EXPECT_EQ(this_tournament(site), 5) << out;
  EXPECT_EQ(handles(), (std::vector<std::string>{"Ann", "Eve"})) << out;
  EXPECT_EQ(count_of(read_file("0.MSG"), "Hello from"), 0u) << "Zed left with the old tournament";
  EXPECT_EQ(plat::list_directory(dir_, "RESET-*", false).size(), 1u) << "the old tournament is kept";
  EXPECT_TRUE(taken_packages(job).empty());
}

TEST_F(Tournaments, TheCoordinatorsResetNoticeOfTheNewTournamentResetsOnce) {
  arrive("ZR030101.001", package(1, 5, "Ann", kStamp, true));
  run();
  EXPECT_EQ(this_tournament(site), 5);
  EXPECT_EQ(handles(), (std::vector<std::string>{"Ann"}));
  save_player(make_player("New", "New Caller", 3, 0, 1), 1, TARGET_PLAYER_FILE);
  // The same notice again, in another copy made the same moment, and the
  // coordinator's next package of the same tournament: nobody is reset.
  arrive("ZR030102.001", package(1, 5, "Ann", kStamp, true));
  arrive("ZR030103.001", package(1, 5, "Ann", kStamp + 60, true));
  std::string out = run();
  EXPECT_EQ(handles(), (std::vector<std::string>{"Ann", "New"})) << out;
  EXPECT_EQ(plat::list_directory(dir_, "RESET-*", false).size(), 1u);
}

TEST_F(Tournaments, ABbsThatKnowsNoTournamentJoinsTheCoordinatorsWithoutAReset) {
  plat::remove_file(reset_record_path());
  arrive("ZR030101.001", package(2, 7, "Eve"));  // a member's mark: judged as before
  arrive("ZR030102.001", package(1, 7, "Ann", kStamp + 60));
  std::string out = run();
  EXPECT_EQ(this_tournament(site), 7) << out;
  EXPECT_EQ(handles(), (std::vector<std::string>{"Ann", "Eve", "Zed"})) << out;
  EXPECT_TRUE(plat::list_directory(dir_, "RESET-*", false).empty());
  EXPECT_EQ(count_of(read_file("0.MSG"), "Hello from"), 2u);
}

TEST_F(Tournaments, ABbsThatKnowsNoTournamentObeysTheCoordinatorsNotice) {
  plat::remove_file(reset_record_path());
  arrive("ZR030101.001", package(1, 7, "Ann", kStamp, true));
  std::string out = run();
  EXPECT_EQ(this_tournament(site), 7) << out;
  EXPECT_EQ(handles(), (std::vector<std::string>{"Ann"})) << out;
}

TEST_F(Tournaments, PackagesWithoutAMarkAreJudgedAsBefore) {
  arrive("ZR030101.001", package(2, 0, "Eve"));
  std::string out = run();
  EXPECT_EQ(handles(), (std::vector<std::string>{"Eve", "Zed"})) << out;
  EXPECT_EQ(count_of(read_file("0.MSG"), "Hello from Eve"), 1u);
}

TEST_F(Tournaments, ThisBbsMarksItsPackagesWithItsTournament) {
  save_player(make_player("Zed", "Zed Local", 3, 3, 5), 0, TARGET_PLAYER_FILE);
  current_day = 3;
  run_site().config.length = 10;
  write_file("CURRENT.DAY", std::string("\x02\x00", 2));
  write_file("INTERBBS.CFG", "");
  make_outbound_packages(job, 1);
  std::vector<std::string> copies = outbound_copies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(zip_members(dir_ + "OUTBOUND/" + copies[0]),
            (std::vector<std::string>{"FROMBBS.DAT", "QEL_ZR_E.DAT", "QEL_ZR_P.DAT", "QEL_ZR_R.DAT"}));
  // A BBS that knows no tournament sends none.
  plat::remove_file(reset_record_path());
  empty_game_directory();
  save_player(make_player("Zed", "Zed Local", 3, 3, 5), 0, TARGET_PLAYER_FILE);
  make_outbound_packages(job, 1);
  copies = outbound_copies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(zip_members(dir_ + "OUTBOUND/" + copies[0]),
            (std::vector<std::string>{"FROMBBS.DAT", "QEL_ZR_P.DAT", "QEL_ZR_R.DAT"}));
}

}  // namespace
}  // namespace league_test
