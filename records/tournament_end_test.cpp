#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/testing/memory_link.h"
#include "records/records_test_support.h"
#include "league/league_job.h"
#include "league/league_jobs.h"
#include "records/tournament_end.h"
#include "gamesdk/site.h"

namespace {

using records_test::count_of;
using records_test::node;
using records_test::player;

class TournamentEnd : public records_test::GameDir {
 protected:
  void SetUp() override {
    GameDir::SetUp();
    plat::make_directory(dir_ + "OUT");
  }
  bool was_reset() { return !exists("PLAYER.DAT"); }
};

struct EndCase {
  int16_t length;
  int16_t day;
  bool resets;
};

TEST_F(TournamentEnd, ResetsOnlyOnceTheDayHasPassedTheLength) {
  const EndCase cases[] = {
      {10, 10, false}, {10, 11, true},   {10, 9, false},   {0, 0, false},     {0, 32767, false},
      {0, -1, false},  {-5, 0, true},    {-5, -4, true},   {-5, -5, false},   {1, 2, true},
  };
  for (const EndCase& c : cases) {
    write_players({player("A", 1)});
    run_site().config.length = c.length;
    current_day = c.day;
    tournament_end_check(run_job());
    EXPECT_EQ(c.resets, was_reset()) << "length " << c.length << " day " << c.day;
    if (c.resets) {
      EXPECT_EQ(0, current_day);
    }
    od_test_take_output();
  }
}

TEST_F(TournamentEnd, ResetRemovesTheTournamentsFiles) {
  write_players({player("Zero", 50), player("Deleted", 0), player("Two", 70), player("deleted", 0),
                 player("DELETED", 0), player("Five", 10)});
  for (int account : {0, 1, 2, 3, 4, 5, 9}) write_file(std::to_string(account) + ".MSG", "mail");
  run_site().netmail.nodes = {node(1, "One"), node(2, "Two"), node(3, "Three")};
  for (const char* name : {"OUT/QEL_ZR_M.1", "OUT/QEL_ZR_M.2", "OUT/QEL_ZR_M.3", "OUT/QEL_ZR_M.7",
                           "TOP15PLY.ASC", "QEL_ZR_D.DAT", "ROUTEINF.DAT"})
    write_file(name, "keep?");
  write_day(31);
  current_day = 31;
  run_site().config.length = 30;
  tournament_end_check(run_job());
  for (int account : {0, 1, 2, 3, 4, 5}) EXPECT_FALSE(exists(std::to_string(account) + ".MSG")) << account;
  EXPECT_TRUE(exists("9.MSG"));  // never an account of this file
  for (const char* gone : {"OUT/QEL_ZR_M.1", "OUT/QEL_ZR_M.2", "OUT/QEL_ZR_M.3", "PLAYER.DAT"})
    EXPECT_FALSE(exists(gone)) << gone;
  for (const char* kept : {"OUT/QEL_ZR_M.7", "TOP15PLY.ASC", "QEL_ZR_D.DAT", "ROUTEINF.DAT"})
    EXPECT_EQ("keep?", read_file(kept)) << kept;
  EXPECT_EQ(std::string(2, '\0'), read_file("CURRENT.DAY"));
  EXPECT_EQ(0, current_day);
  EXPECT_TRUE(player_directory.empty());
  // The final standings stay readable as the last tournament's bulletins.
  std::string last = read_file("LST15PLY.ASC");
  EXPECT_NE(std::string::npos, last.find("    1   Two                  $        70"));
  EXPECT_NE(std::string::npos, last.find("    3   Five "));
  EXPECT_TRUE(exists("LST15BBS.ANS"));

  std::string out = od_test_take_output();
  const char* texts[] = {
      "The Tournament Zarlo V1.10 game has ended, the game will be reset.\n\r\n\r",
      "Removing player message files.....\n\r",  // one dot per live player
      "\n\rRemoving Outbound Inter-BBS Message Files.....\n\r",
      "Removing player data file...\n\r",
      "Resetting the current day file...\n\r",
      "FINISHED resetting.\n\r",
  };
  size_t at = 0;
  for (const char* text : texts) {
    size_t found = out.find(text, at);
    EXPECT_NE(std::string::npos, found) << text;
    if (found != std::string::npos) at = found;
  }
}

TEST_F(TournamentEnd, DeletingKeepsTheRecordsPlace) {
  write_players({player("Alice", 30), player("Bob", 20), player("Carol", 10)});
  od_test_feed_keys("nBob\ryyq");
  bool written = false;
  run([&] { written = delete_players(); });
  EXPECT_TRUE(written);
  load_player_directory(ORDER_BY_WEALTH);
  ASSERT_EQ(2u, player_directory.size());
  EXPECT_EQ(0, player_directory[0].account);
  EXPECT_EQ(2, player_directory[1].account);
  PlayerRecord r;
  EXPECT_EQ(0, load_player(&r, 1, TARGET_PLAYER_FILE));
  EXPECT_STREQ("Deleted", r.handle);
  EXPECT_STREQ("Real Bob", r.real_name);  // every other byte kept
  EXPECT_EQ(20u, r.wealth);
  EXPECT_EQ(3 * static_cast<int64_t>(PLAYER_RECORD_SIZE), plat::file_size(dir_ + "PLAYER.DAT"));
  std::string out = od_test_take_output();
  EXPECT_NE(std::string::npos, out.find("Enter the handle of the person you want to delete:"));
  EXPECT_NE(std::string::npos, out.find("Handle: Bob,  Real Name: Real Bob"));
  // What it did is said on the next page, before the next question.
  size_t said = out.find("Bob was deleted: account 1 of PLAYER.DAT is marked Deleted.");
  EXPECT_NE(std::string::npos, said) << out;
  EXPECT_LT(said, out.rfind("Do you want to view the list of players")) << out;
}

TEST_F(TournamentEnd, DeletingOnAnAnsiTerminalAsksInAWindow) {
  write_players({player("Alice", 30), player("Bob", 20)});
  od_test_begin(true);
  od_test_feed_keys("nAli\ryyq");
  EXPECT_EQ(-1000, run([] { delete_players(); }));
  PlayerRecord r;
  EXPECT_EQ(0, load_player(&r, 0, TARGET_PLAYER_FILE));
  EXPECT_STREQ("Deleted", r.handle);
  EXPECT_EQ(0, load_player(&r, 1, TARGET_PLAYER_FILE));
  EXPECT_STREQ("Bob", r.handle);
  EXPECT_NE(std::string::npos, od_test_take_output().find("Make your choice"));
}

TEST_F(TournamentEnd, DeclinedOrUnknownDeletesNothing) {
  write_players({player("Alice", 30), player("Bob", 20)});
  // Bob found but not wanted; then a name nobody has; then quit.
  od_test_feed_keys("\rBob\ryn\rNobody\rxq");
  EXPECT_EQ(-1000, run([] { delete_players(); }));
  load_player_directory(ORDER_BY_WEALTH);
  EXPECT_EQ(2u, player_directory.size());
  EXPECT_EQ(1, count_of(od_test_take_output(), "Nobody is an Invalid Name!"));
}

TEST_F(TournamentEnd, ViewingTheListFirst) {
  write_players({player("Alice", 30)});
  // View the list, a key after it, an empty handle (it matches everyone),
  // Alice declined, a key for the "Invalid Name" notice, then quit.
  od_test_feed_keys("yx\rnkq");
  EXPECT_EQ(-1000, run([] { delete_players(); }));
  std::string out = od_test_take_output();
  EXPECT_NE(std::string::npos, out.find("Listing of all Players in this Tournament."));
  EXPECT_NE(std::string::npos, out.find("    1   Alice "));
}

}  // namespace
