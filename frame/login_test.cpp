#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "core/game.h"
#include "frame/login.h"
#include "gamesdk/league_config.h"
#include "platform/platform.h"
#include "records/player_file.h"
#include "tests/harness/unit_game_dir.h"
#include "gamesdk/site.h"
#include "frame/run_state.h"

namespace {

class LoginTest : public UnitGameDir {
 protected:
  void SetUp() override {
    UnitGameDir::SetUp();
    od_control.node = 1;
    std::strcpy(od_control.system_name, "Test BBS");
    run_site().bbs_number = 1;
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

  run_site().check_for_dupes = false;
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
  ASSERT_TRUE(plat::copy_file(dir_ + "ONLINE.1", dir_ + "CHATLINE.1", true));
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


// Another node's ONLINE file for a player, written the way a node writes it:
// the first 36 bytes of the record.
void write_online(const std::string& path, const char* handle, const char* real_name) {
  PlayerRecord r;
  std::strcpy(r.handle, handle);
  std::strcpy(r.real_name, real_name);
  uint8_t bytes[PLAYER_RECORD_SIZE];
  encode_player_record(r, bytes);
  plat::OpenError error;
  int fd = plat::open_file(path, plat::OPEN_READ_WRITE | plat::OPEN_CREATE, plat::Share::DenyNone, &error);
  ASSERT_GE(fd, 0);
  plat::write_at(fd, 0, bytes, ONLINE_FILE_SIZE);
  plat::close_file(fd);
}

// Another node in its call with a player: its ONLINE file held, and the
// player's account held in the lock file.
class OtherNode {
 public:
  OtherNode(const std::string& dir, int node, int16_t account, const char* handle, const char* real_name) {
    std::string path = dir + "ONLINE." + std::to_string(node);
    write_online(path, handle, real_name);
    plat::OpenError error;
    online_ = plat::open_file(path, plat::OPEN_READ, plat::Share::DenyWrite, &error);
    bool busy = false;
    account_.try_acquire_byte(dir + "QEL_ZR_A.LCK", account, &busy);
  }
  ~OtherNode() { plat::close_file(online_); }
  bool in_call() const { return online_ >= 0 && account_.held(); }

 private:
  int online_ = -1;
  plat::FileLock account_;
};

TEST_F(LoginTest, APlayerHeldOnAnotherNodeIsSentBackWithoutTouchingTheRecord) {
  add_player(0, "Twin", "Tom Twin", 1, 40);
  PlayerRecord before = read_player(0);
  before.games_today = 3;
  before.last_day = -1;  // yesterday: a login here would clear the games
  save_player(before, 0, TARGET_PLAYER_FILE);
  auto node2 = std::make_unique<OtherNode>(dir_, 2, 0, "Twin", "Tom Twin");
  ASSERT_TRUE(node2->in_call());
  caller("Tom Twin");
  EXPECT_EQ(0, run_login(" "));
  node2.reset();
  EXPECT_FALSE(player_loaded);
  EXPECT_NE(od_test_take_output().find("You are already playing on another node."), std::string::npos);
  PlayerRecord after = read_player(0);
  EXPECT_EQ(3, after.games_today);
  EXPECT_EQ(-1, after.last_day);
  EXPECT_FALSE(plat::file_exists(dir_ + "ONLINE.1"));
}

// Two players of two BBSs may share a handle (Check_For_Dupes off lets the
// other BBS's player in here): one on another node keeps nobody else out.
TEST_F(LoginTest, TheSameHandleOfAnotherPlayerOnAnotherNodeKeepsNobodyOut) {
  run_site().check_for_dupes = false;
  add_player(0, "Ace", "Ann Archer", 1, 40);
  add_player(1, "Ace", "Bob Baker", 2, 30);
  OtherNode node2(dir_, 2, 0, "Ace", "Ann Archer");
  ASSERT_TRUE(node2.in_call());
  caller("Bob Baker");
  ASSERT_EQ(-1, run_login(""));
  EXPECT_TRUE(player_loaded);
  EXPECT_EQ(1, caller_record.account);
  before_exit();
}

// Where the lock file cannot be used, the ONLINE files alone decide, by the
// handle and the start of the real name.
TEST_F(LoginTest, WithoutTheLockFileTheOnlineFilesTellThePlayersApart) {
  run_site().check_for_dupes = false;
  add_player(0, "Ace", "Ann Archer", 1, 40);
  add_player(1, "Ace", "Bob Baker", 2, 30);
  plat::make_directory(dir_ + "QEL_ZR_A.LCK");  // no lock file can be opened there
  write_online(dir_ + "ONLINE.2", "Ace", "Ann Archer");
  plat::OpenError error;
  int held = plat::open_file(dir_ + "ONLINE.2", plat::OPEN_READ, plat::Share::DenyWrite, &error);
  ASSERT_GE(held, 0);
  caller("Bob Baker");
  ASSERT_EQ(-1, run_login(""));
  EXPECT_EQ(1, caller_record.account);
  before_exit();
  player_loaded = false;
  caller("Ann Archer");
  EXPECT_EQ(0, run_login(" "));
  EXPECT_FALSE(player_loaded);
  plat::close_file(held);
}

// A node that still holds an account a reset gave to someone else keeps the
// new owner of the account in: the held ONLINE file names another player.
TEST_F(LoginTest, AnAccountHeldForAPlayerWhomAResetRemovedKeepsNobodyOut) {
  add_player(0, "Newbie", "Nick New", 1, 0);
  OtherNode node2(dir_, 2, 0, "Oldie", "Olga Old");
  ASSERT_TRUE(node2.in_call());
  caller("Nick New");
  ASSERT_EQ(-1, run_login(""));
  EXPECT_TRUE(player_loaded);
  before_exit();
}

// Every account up to 32767 is taken: the new caller is told so before the
// join dialogue, logged, and nothing is written.
TEST_F(LoginTest, AFullPlayerFileTurnsANewCallerAway) {
  od_control.log_file = dir_ + "QEL1.LOG";
  PlayerRecord last;
  std::strcpy(last.handle, "Last");
  std::strcpy(last.real_name, "Larry Last");
  last.home_bbs = 1;
  save_player(last, INT16_MAX, TARGET_PLAYER_FILE);  // the records before it are empty: not deleted, live
  std::string before = read_file("PLAYER.DAT");
  caller("Late Comer");
  EXPECT_EQ(0, run_login(" "));
  EXPECT_FALSE(player_loaded);
  std::string shown = od_test_take_output();
  EXPECT_NE(shown.find("The tournament is full. Please try again after the next reset."), std::string::npos);
  EXPECT_EQ(std::string::npos, shown.find("Would you like to join"));
  EXPECT_TRUE(read_file("PLAYER.DAT") == before);
  EXPECT_NE(read_file("QEL1.LOG").find("Late Comer could not join: the tournament is full (32768 accounts"),
            std::string::npos);
  EXPECT_FALSE(plat::file_exists(dir_ + "ONLINE.1"));
}

TEST_F(LoginTest, AStaleOnlineFileOfADeadNodeLocksNobodyOut) {
  add_player(0, "Twin", "Tom Twin", 1, 40);
  write_online(dir_ + "ONLINE.2", "Twin", "Tom Twin");  // nobody holds it
  write_online(dir_ + "ONLINE.3", "Other", "Otto Other");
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
