#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "core/game.h"
#include "frame/login.h"
#include "gamesdk/league_config.h"
#include "platform/platform.h"
#include "records/player_file.h"
#include "tests/harness/unit_game_dir.h"

namespace {

class LoginTest : public UnitGameDir {
 protected:
  void SetUp() override {
    UnitGameDir::SetUp();
    od_control.node = 1;
    std::strcpy(od_control.system_name, "Test BBS");
    this_bbs_number = 1;
  }

  void add_player(int16_t account, const char* handle, const char* real_name, int16_t home,
                  uint32_t wealth) {
    PlayerRecord r;
    std::strcpy(r.handle, handle);
    std::strcpy(r.real_name, real_name);
    r.home_bbs = home;
    r.wealth = wealth;
    r.account = account;
    save_player(r, account, TARGET_PLAYER_FILE);
  }
  PlayerRecord read_player(int16_t account) {
    PlayerRecord r;
    load_player(&r, account, TARGET_PLAYER_FILE);
    return r;
  }
  int64_t player_file_size() { return plat::file_size(dir_ + "PLAYER.DAT"); }
  void caller(const char* name) { std::strcpy(od_control.user_name, name); }
  // Runs log_in_caller; returns the exit code when the caller was ended, -1 otherwise.
  int run_login(const std::string& keys) {
    od_test_feed_keys(keys);
    try {
      log_in_caller();
    } catch (const OdExitCalled& e) {
      return e.code;
    }
    return -1;
  }
};

TEST_F(LoginTest, ReturningCallerIsFoundByRealNameInAnyCase) {
  add_player(0, "Zed", "Alice Smith", 1, 10);
  add_player(1, "Bobby", "Bob Jones", 1, 20);
  caller("bob JONES");
  ASSERT_EQ(-1, run_login(""));
  EXPECT_TRUE(player_loaded);
  EXPECT_EQ(1, caller_record.account);
  EXPECT_STREQ("Bobby", caller_record.handle);
  EXPECT_EQ(2 * 126, player_file_size());
}

TEST_F(LoginTest, NewDayClearsTheGamesOfTheDay) {
  PlayerRecord r;
  std::strcpy(r.handle, "Old");
  std::strcpy(r.real_name, "Old Timer");
  r.home_bbs = 1;
  r.last_day = 2;
  r.games_today = 4;
  save_player(r, 0, TARGET_PLAYER_FILE);
  uint8_t day[2] = {5, 0};
  int fd = plat::open_file(dir_ + "CURRENT.DAY", plat::OPEN_WRITE | plat::OPEN_CREATE | plat::OPEN_TRUNCATE,
                           plat::Share::DenyReadWrite, nullptr);
  plat::write_at(fd, 0, day, 2);
  plat::close_file(fd);
  caller("Old Timer");
  ASSERT_EQ(-1, run_login(""));
  EXPECT_EQ(0, caller_record.games_today);
  EXPECT_EQ(5, caller_record.last_day);
  EXPECT_EQ(5, read_player(0).last_day);
}

TEST_F(LoginTest, DuplicateOnAnotherBbsIsTurnedAwayOnlyWhileTheCheckIsOn) {
  add_player(0, "Far", "Carol Far", 2, 50);
  caller("Carol Far");
  int64_t before = player_file_size();
  EXPECT_EQ(0, run_login("x"));
  EXPECT_FALSE(player_loaded);
  EXPECT_EQ(before, player_file_size());
  EXPECT_NE(std::string::npos, od_test_take_output().find("Duplicate player name found"));

  check_for_dupes = false;
  ASSERT_EQ(-1, run_login(""));
  EXPECT_EQ(0, caller_record.account);
  EXPECT_EQ(2, caller_record.home_bbs);
}

TEST_F(LoginTest, HomeBbsZeroIsAcceptedAndGetsThisBbs) {
  add_player(0, "Nomad", "Dan Nomad", 0, 5);
  caller("Dan Nomad");
  ASSERT_EQ(-1, run_login(""));
  EXPECT_EQ(1, caller_record.home_bbs);
  EXPECT_EQ(1, read_player(0).home_bbs);
}

TEST_F(LoginTest, OfTwoRecordsWithTheCallersNameTheWealthierDecides) {
  add_player(0, "Poor", "Eve Twin", 1, 5);
  add_player(1, "Rich", "Eve Twin", 1, 500);
  caller("Eve Twin");
  ASSERT_EQ(-1, run_login(""));
  EXPECT_STREQ("Rich", caller_record.handle);
}

TEST_F(LoginTest, ThisBbsPlayerIsNotHiddenByAWealthierOneOfTheSameNameElsewhere) {
  add_player(0, "Ann", "Ann Same", 1, 5);
  add_player(1, "Ann", "Ann Same", 2, 900);  // BBS 2's player of the same name, listed first
  caller("Ann Same");
  ASSERT_EQ(-1, run_login(""));
  EXPECT_EQ(0, caller_record.account);
  EXPECT_EQ(1, caller_record.home_bbs);
  EXPECT_EQ(900u, read_player(1).wealth);
}

TEST_F(LoginTest, JoiningGivesTheNextAccountAndEnterMeansYes) {
  caller("First Caller");
  ASSERT_EQ(-1, run_login("\rAce\rn"));
  EXPECT_EQ(0, caller_record.account);
  EXPECT_STREQ("Ace", caller_record.handle);
  EXPECT_STREQ("First Caller", read_player(0).real_name);

  add_player(1, "Deleted", "Gone", 1, 0);
  add_player(2, "Third", "Third Caller", 1, 0);
  player_loaded = false;
  caller("Fourth Caller");
  ASSERT_EQ(-1, run_login("y4th\rn"));
  EXPECT_EQ(3, caller_record.account);
  EXPECT_EQ(4 * 126, player_file_size());
}

TEST_F(LoginTest, DecliningToJoinWritesNothing) {
  caller("Shy Caller");
  EXPECT_EQ(0, run_login("n"));
  EXPECT_FALSE(plat::file_exists(dir_ + "PLAYER.DAT"));
  EXPECT_FALSE(player_loaded);
}

TEST_F(LoginTest, HandleTakenOnThisBbsIsAskedAgainOnAnotherIsAccepted) {
  add_player(0, "Taken", "Someone Here", 1, 0);
  add_player(1, "Elsewhere", "Someone There", 2, 0);
  caller("New Caller");
  // "taken" is refused (any key closes the notice), then "Elsewhere" is accepted.
  ASSERT_EQ(-1, run_login("ytaken\r Elsewhere\rn"));
  EXPECT_STREQ("Elsewhere", caller_record.handle);
  EXPECT_EQ(2, caller_record.account);
}

TEST_F(LoginTest, HandleTakenRefusesBlankAndDeletedSilently) {
  EXPECT_EQ(-1, handle_taken(""));
  EXPECT_EQ(-1, handle_taken("          "));
  EXPECT_EQ(-1, handle_taken("deleted"));
  EXPECT_EQ(0, handle_taken(" lead blank"));
  EXPECT_EQ("", od_test_take_output());
}

TEST_F(LoginTest, ExitRoutineSavesAndRemovesTheNodeFiles) {
  caller("Node Caller");
  ASSERT_EQ(-1, run_login("yNode\rn"));
  write_online_file();
  ASSERT_EQ(static_cast<int64_t>(ONLINE_FILE_SIZE), plat::file_size(dir_ + "ONLINE.1"));
  plat::copy_file(dir_ + "ONLINE.1", dir_ + "CHATLINE.1", true);
  caller_record.wealth = 75;
  before_exit();
  EXPECT_FALSE(plat::file_exists(dir_ + "ONLINE.1"));
  EXPECT_FALSE(plat::file_exists(dir_ + "CHATLINE.1"));
  EXPECT_EQ(75u, read_player(0).wealth);
}

TEST_F(LoginTest, ARecordWhoseSlotNoLongerHoldsTheCallerIsNotWrittenBack) {
  add_player(0, "Keeper", "Kay Keeper", 1, 0);
  caller("Kay Keeper");
  ASSERT_EQ(-1, run_login(""));
  // A reset on another node removes the tournament meanwhile...
  plat::remove_file(dir_ + "PLAYER.DAT");
  caller_record.wealth = 999;
  save_caller_record();
  EXPECT_LE(player_file_size(), 0);
  // ...or someone else now holds the account.
  add_player(0, "Newbie", "Nick New", 1, 0);
  save_caller_record();
  EXPECT_STREQ("Nick New", read_player(0).real_name);
}


// Another node's ONLINE file for `handle`, written the way a node writes it.
void write_online(const std::string& path, const char* handle) {
  uint8_t bytes[ONLINE_FILE_SIZE] = {};
  std::strncpy(reinterpret_cast<char*>(bytes), handle, 20);
  plat::OpenError error;
  int fd = plat::open_file(path, plat::OPEN_READ_WRITE | plat::OPEN_CREATE, plat::Share::DenyNone, &error);
  ASSERT_GE(fd, 0);
  plat::write_at(fd, 0, bytes, sizeof bytes);
  plat::close_file(fd);
}

TEST_F(LoginTest, APlayerHeldOnAnotherNodeIsSentBackWithoutTouchingTheRecord) {
  add_player(0, "Twin", "Tom Twin", 1, 40);
  PlayerRecord before = read_player(0);
  before.games_today = 3;
  before.last_day = -1;  // yesterday: a login here would clear the games
  save_player(before, 0, TARGET_PLAYER_FILE);
  write_online(dir_ + "ONLINE.2", "Twin");
  plat::OpenError error;
  int held = plat::open_file(dir_ + "ONLINE.2", plat::OPEN_READ, plat::Share::DenyWrite, &error);
  ASSERT_GE(held, 0);  // node 2 is in its call
  caller("Tom Twin");
  EXPECT_EQ(0, run_login(" "));
  plat::close_file(held);
  EXPECT_FALSE(player_loaded);
  EXPECT_NE(od_test_take_output().find("You are already playing on another node."), std::string::npos);
  PlayerRecord after = read_player(0);
  EXPECT_EQ(3, after.games_today);
  EXPECT_EQ(-1, after.last_day);
  EXPECT_FALSE(plat::file_exists(dir_ + "ONLINE.1"));
}

TEST_F(LoginTest, AStaleOnlineFileOfADeadNodeLocksNobodyOut) {
  add_player(0, "Twin", "Tom Twin", 1, 40);
  write_online(dir_ + "ONLINE.2", "Twin");  // nobody holds it
  write_online(dir_ + "ONLINE.3", "Other");
  caller("Tom Twin");
  ASSERT_EQ(-1, run_login(""));
  EXPECT_TRUE(player_loaded);
  EXPECT_EQ(static_cast<int64_t>(ONLINE_FILE_SIZE), plat::file_size(dir_ + "ONLINE.1"));
  before_exit();
}

TEST_F(LoginTest, TheNodeHoldsItsOnlineFileForTheWholeCall) {
  add_player(0, "Holder", "Hal Holder", 1, 0);
  caller("Hal Holder");
  ASSERT_EQ(-1, run_login(""));
  write_online_file();  // the door run writes it again: the same file, still held
  plat::OpenError error;
  int probe = plat::open_file(dir_ + "ONLINE.1", plat::OPEN_READ, plat::Share::DenyReadWrite, &error);
  EXPECT_LT(probe, 0);
  EXPECT_EQ(plat::OpenError::Denied, error);
  char text[22] = {};
  int fd = plat::open_file(dir_ + "ONLINE.1", plat::OPEN_READ, plat::Share::DenyNone, &error);
  ASSERT_GE(fd, 0);
  plat::read_at(fd, 0, text, 21);
  plat::close_file(fd);
  EXPECT_STREQ("Holder", text);
  before_exit();
  EXPECT_FALSE(plat::file_exists(dir_ + "ONLINE.1"));
}

}  // namespace
