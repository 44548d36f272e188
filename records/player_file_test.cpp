/*
 * Checks the player file layer against actual files in a game directory: a test lays down
 * PLAYER.DAT, CURRENT.DAY or the date stamp, calls the layer, then compares the return value, the
 * files left behind and the text told to the player. Two globals carry results between calls,
 * player_directory and current_day, so tests give them stale values first where clearing or
 * keeping them is the point. Taking the output also empties it, so a later check sees what was
 * told since the last take. Failures come from a second opener that denies sharing, or from faults
 * injected into chosen file steps.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "core/game.h"
#include "core/text.h"
#include "gamesdk/league_config.h"
#include "platform/file_faults.h"
#include "platform/platform.h"
#include "records/player_file.h"
#include "records/records_test_support.h"
#include "core/shared_file.h"
#include "gamesdk/site.h"

namespace {

// Fixture for the tests that need a game directory; both helpers read state back independently of
// the calls under test, one from the raw bytes on disk and one from the global directory.
class PlayerFile : public records_test::GameDir {
 protected:
  void SetUp() override {
    records_test::GameDir::SetUp();
    set_collision_wait_ms(0);  // collision waits take no time
  }

  // Decodes the day from the file's own bytes instead of trusting current_day, so a test can tell
  // the two apart. EXPECT_EQ does not stop the function, hence the separate size check before the
  // bytes are read; -32768 is then returned, a day no test expects.
  int16_t file_day() {
    std::string s = read_file("CURRENT.DAY");
    EXPECT_EQ(2u, s.size());
    if (s.size() < 2) return -32768;
    return get_le16_signed(s, 0);
  }
  // Account numbers in directory order, widened to int so that a whole ordering can be compared
  // with one vector literal.
  std::vector<int> accounts() {
    std::vector<int> a;
    for (const PlayerEntry& e : player_directory) a.push_back(e.account);
    return a;
  }

};

// An account number is the record's position in the file, so a deleted record must still use up
// its number: "Three" is the second row but stays account 2. Renumbering would point saves at
// somebody else's record. The deleted player's wealth of 50 would have put it first had it been
// listed.
TEST_F(PlayerFile, DeletedRecordsAreSkippedAndKeepTheirPlace) {
  write_players({records_test::player("One", 10), records_test::player("DELETED", 50), records_test::player("Three", 5)});
  load_player_directory(ORDER_BY_WEALTH);
  EXPECT_EQ((std::vector<int>{0, 2}), accounts());
  EXPECT_STREQ("One", player_directory[0].handle);
  EXPECT_STREQ("Real One", player_directory[0].real_name);
  EXPECT_EQ(10u, player_directory[0].wealth);
  EXPECT_EQ(1, player_directory[0].home_bbs);
}

// D (4294967295) and B (2147483648) come first; read as signed values they would be negative and
// sink below F. A, C and E tie at 100 and come out as 4, 2, 0, the reverse of their file order.
TEST_F(PlayerFile, WealthOrderIsUnsignedAndLaterFirstAmongEquals) {
  write_players({records_test::player("A", 100), records_test::player("B", 2147483648u), records_test::player("C", 100),
                 records_test::player("D", 0xFFFFFFFFu), records_test::player("E", 100), records_test::player("F", 0)});
  load_player_directory(ORDER_BY_WEALTH);
  EXPECT_EQ((std::vector<int>{3, 1, 4, 2, 0, 5}), accounts());
}

// Unlike wealth, the BBS number is signed: B's -1 goes last, where an unsigned reading would make
// it 65535 and put it first. A and D tie at 2, so account 3 precedes account 0.
TEST_F(PlayerFile, BbsOrderIsSignedDescendingAndLaterFirstAmongEquals) {
  write_players({records_test::player("A", 1, 2), records_test::player("B", 1, -1), records_test::player("C", 1, 3),
                 records_test::player("D", 1, 2), records_test::player("E", 1, 0)});
  load_player_directory(ORDER_BY_BBS);
  EXPECT_EQ((std::vector<int>{2, 3, 0, 4, 1}), accounts());
}

// The directory must come out exactly as inserting the records one after
// another would place them, also for a large league with many ties.
TEST_F(PlayerFile, LargeDirectoryMatchesOneByOneInsertion) {
  // A fixed seed gives the same 3000 records on every run, so a failing row can be reproduced.
  std::mt19937 gen(7);
  std::vector<PlayerRecord> records;
  for (int i = 0; i < 3000; ++i) {
    // About a quarter of the players draw from five values starting at 0x80000000 and the rest
    // from 0 to 49. That forces many ties and keeps values on both sides of the signed boundary.
    uint32_t wealth = (gen() % 4 == 0) ? 0x80000000u + gen() % 5 : gen() % 50;
    char handle[21];
    std::snprintf(handle, sizeof handle, "P%d", i);
    // Every 97th record from number 5 on is deleted, which leaves gaps in the account numbers. BBS
    // numbers run from -2 to 4: the subtraction is unsigned and wraps for remainders 0 and 1, and
    // the cast to int16_t brings back -2 and -1.
    records.push_back(records_test::player(i % 97 == 5 ? "Deleted" : handle, wealth, static_cast<int16_t>(gen() % 7 - 2)));
  }
  write_players(records);
  for (int order : {ORDER_BY_WEALTH, ORDER_BY_BBS}) {
    load_player_directory(order);
    // The bulk result must be copied out first, because insert_player_entry builds its answer in
    // the same global directory that is emptied on the next line.
    std::vector<PlayerEntry> loaded = player_directory;
    free_player_directory();
    for (size_t i = 0; i < records.size(); ++i) {
      if (is_deleted_handle(records[i].handle)) continue;
      PlayerEntry e;
      // The account is the index among all records, deleted ones included, as the load numbers
      // them.
      e.account = static_cast<int16_t>(i);
      std::memcpy(e.handle, records[i].handle, sizeof e.handle);
      e.wealth = records[i].wealth;
      e.home_bbs = records[i].home_bbs;
      insert_player_entry(e, order);
    }
    // A fatal check, since the loop below indexes both vectors by the size of one.
    ASSERT_EQ(player_directory.size(), loaded.size());
    for (size_t i = 0; i < loaded.size(); ++i)
      ASSERT_EQ(player_directory[i].account, loaded[i].account) << "order " << order << " row " << i;
  }
}

TEST_F(PlayerFile, MissingPlayerFileGivesAnEmptyDirectoryQuietly) {
  write_day(4);
  // A stale entry, so that an empty directory afterwards shows the load cleared it and did not
  // merely add nothing. The day is still read although there are no players to load.
  player_directory.push_back(PlayerEntry{});
  load_player_directory(ORDER_BY_WEALTH);
  EXPECT_TRUE(player_directory.empty());
  EXPECT_EQ(4, current_day);
  EXPECT_EQ("", od_test_take_output());
}

// Loading the directory and loading one player treat a missing CURRENT.DAY differently: here the
// day in memory drops from 9 to 0 and no file is made.
TEST_F(PlayerFile, DirectoryWithoutCurrentDaySetsDayZeroAndCreatesNothing) {
  current_day = 9;
  load_player_directory(ORDER_BY_WEALTH);
  EXPECT_EQ(0, current_day);
  EXPECT_FALSE(plat::file_exists(dir_ + "CURRENT.DAY"));
}

// Loading one player creates the missing day file with no bytes in it and leaves the day in memory
// at 9. An empty file holds no day, so a later save can still fill it in.
TEST_F(PlayerFile, LoadPlayerWithoutCurrentDayCreatesItEmptyAndKeepsTheDay) {
  write_players({records_test::player("One", 1)});
  current_day = 9;
  PlayerRecord r;
  EXPECT_EQ(0, load_player(&r, 0, TARGET_PLAYER_FILE));
  EXPECT_EQ(9, current_day);
  EXPECT_EQ(0, plat::file_size(dir_ + "CURRENT.DAY"));
  EXPECT_STREQ("One", r.handle);
}

TEST_F(PlayerFile, LoadPlayerReadsTheDayAndTheRecord) {
  write_day(-3);
  write_players({records_test::player("One", 1), records_test::player("Two", 2)});
  PlayerRecord r;
  EXPECT_EQ(0, load_player(&r, 1, TARGET_PLAYER_FILE));
  EXPECT_EQ(-3, current_day);
  EXPECT_STREQ("Two", r.handle);
  EXPECT_EQ(2u, r.wealth);
  EXPECT_EQ(1, r.account);
}

// With two records the valid accounts are 0 and 1, so 2 is the first number past the end. A
// refused load keeps the caller's handle and wealth but has already set the account field to the
// number asked for, so that field does not prove a record was read.
TEST_F(PlayerFile, LoadPlayerBeyondTheFileIsAnInvalidAccount) {
  write_players({records_test::player("One", 1), records_test::player("Two", 2)});
  PlayerRecord r = records_test::player("Kept", 77);
  EXPECT_EQ(-1, load_player(&r, 2, TARGET_PLAYER_FILE));
  EXPECT_EQ("2 is an Invalid Account Number! List players for account numbers.\n\r", od_test_take_output());
  EXPECT_STREQ("Kept", r.handle);
  EXPECT_EQ(77u, r.wealth);
  EXPECT_EQ(2, r.account);
  EXPECT_EQ(-1, load_player(&r, -1, TARGET_PLAYER_FILE));
  EXPECT_EQ("-1 is an Invalid Account Number! List players for account numbers.\n\r", od_test_take_output());
}

// Both sources give the same message, so the text names PLAYER.DAT even when the league file is
// the one that is absent.
TEST_F(PlayerFile, LoadPlayerWithoutTheFile) {
  PlayerRecord r;
  EXPECT_EQ(-1, load_player(&r, 0, TARGET_PLAYER_FILE));
  EXPECT_EQ("No PLAYER.DAT file found\n\r", od_test_take_output());
  EXPECT_EQ(-1, load_player(&r, 0, TARGET_LEAGUE_FILE));
  EXPECT_EQ("No PLAYER.DAT file found\n\r", od_test_take_output());
}

// Account 2 in a file of two records starts exactly at its end, so the save grows the file by one
// record. Saving account 0 afterwards replaces that record in place and leaves the size at three
// records.
TEST_F(PlayerFile, SavingAtTheCountAppends) {
  write_players({records_test::player("One", 1), records_test::player("Two", 2)});
  save_player(records_test::player("Three", 3), 2, TARGET_PLAYER_FILE);
  EXPECT_EQ(3 * static_cast<int64_t>(PLAYER_RECORD_SIZE), plat::file_size(dir_ + "PLAYER.DAT"));
  PlayerRecord r;
  EXPECT_EQ(0, load_player(&r, 2, TARGET_PLAYER_FILE));
  EXPECT_STREQ("Three", r.handle);
  save_player(records_test::player("Uno", 11), 0, TARGET_PLAYER_FILE);
  EXPECT_EQ(3 * static_cast<int64_t>(PLAYER_RECORD_SIZE), plat::file_size(dir_ + "PLAYER.DAT"));
  EXPECT_EQ(0, load_player(&r, 0, TARGET_PLAYER_FILE));
  EXPECT_STREQ("Uno", r.handle);
}

TEST_F(PlayerFile, LeagueFilesLiveInOutAndIn) {
  ASSERT_TRUE(plat::make_directory(dir_ + "OUT"));
  ASSERT_TRUE(plat::make_directory(dir_ + "IN"));
  save_player(records_test::player("Away", 5, 3), 0, TARGET_LEAGUE_FILE);
  EXPECT_EQ(static_cast<int64_t>(PLAYER_RECORD_SIZE), plat::file_size(dir_ + "OUT/QEL_ZR_P.DAT"));
  EXPECT_FALSE(plat::file_exists(dir_ + "PLAYER.DAT"));
  // Saving and loading the league target use different directories, so the saved file has to be
  // carried from OUT to IN before it can be read back.
  ASSERT_TRUE(plat::copy_file(dir_ + "OUT/QEL_ZR_P.DAT", dir_ + "IN/QEL_ZR_P.DAT", false));
  PlayerRecord r;
  EXPECT_EQ(0, load_player(&r, 0, TARGET_LEAGUE_FILE));
  EXPECT_STREQ("Away", r.handle);
  EXPECT_EQ(3, r.home_bbs);
}

// One starting state for a save: what CURRENT.DAY holds, the value of current_day beforehand, and
// the day the file must hold afterwards.
struct DayCase {
  const char* name;
  int file_state;  // -1 missing, -2 one stray byte, else the day the file holds
  int16_t memory;
  int16_t expected;
};

// A save creates the day when the file holds none, and never changes a day
// that is there: the daily advance and the reset write it themselves.
TEST_F(PlayerFile, SaveNeverTurnsTheDayBack) {
  // A file without a whole day takes the day from memory, so the missing and one-byte cases both
  // end at 3. A whole day wins whichever way it differs: 5 stays over a memory of 3, and 0 stays
  // over 12, which keeps a reset from being undone by a program still holding the old day.
  const DayCase cases[] = {
      {"missing file", -1, 3, 3},
      {"short file", -2, 3, 3},
      {"newer day on file", 5, 3, 5},
      {"reset to 0 on file", 0, 12, 0},
      {"same day", 7, 7, 7},
  };
  for (const DayCase& c : cases) {
    // The previous case leaves its day file behind, so it is removed before the next state is set
    // up.
    plat::remove_file(dir_ + "CURRENT.DAY");
    if (c.file_state == -2) write_file("CURRENT.DAY", "\x05");
    else if (c.file_state >= 0) write_day(static_cast<int16_t>(c.file_state));
    current_day = c.memory;
    save_player(records_test::player("One", 1), 0, TARGET_PLAYER_FILE);
    EXPECT_EQ(c.expected, file_day()) << c.name;
  }
}

// Moving the day has no direction check: it goes from 5 to 6, then back to 0. The last step covers
// a missing file and a negative day, -300 being stored as the bytes D4 FE.
TEST_F(PlayerFile, WriteCurrentDayMovesTheDay) {
  write_day(5);
  EXPECT_TRUE(write_current_day(6));
  EXPECT_EQ(6, file_day());
  EXPECT_EQ(6, current_day);
  EXPECT_TRUE(write_current_day(0));
  EXPECT_EQ(0, file_day());
  plat::remove_file(dir_ + "CURRENT.DAY");
  EXPECT_TRUE(write_current_day(-300));
  EXPECT_EQ(-300, file_day());
}

TEST_F(PlayerFile, ReadCurrentDayTakesTheFirstTwoBytes) {
  const struct {
    const char* name;
    bool present;
    // Contents with a zero byte are built with an explicit length, since a plain literal would end
    // at that byte. Low byte first, 2C 01 is 44 + 256 = 300.
    std::string bytes;
    DayRead result;
    int16_t day;
  } cases[] = {
      {"missing", false, "", DayRead::NoDay, 77},
      {"empty", true, "", DayRead::NoDay, 77},
      {"one byte", true, "\x05", DayRead::NoDay, 77},
      {"day 5", true, std::string("\x05\x00", 2), DayRead::Read, 5},
      {"day 300", true, std::string("\x2c\x01", 2), DayRead::Read, 300},
      {"day -2", true, "\xfe\xff", DayRead::Read, -2},
      {"trailing bytes", true, std::string("\x07\x00\x09", 3), DayRead::Read, 7},
  };
  for (const auto& c : cases) {
    plat::remove_file(dir_ + "CURRENT.DAY");
    if (c.present) write_file("CURRENT.DAY", c.bytes);
    // A marker value: the NoDay cases expect 77 back, so the caller's variable must stay untouched
    // when no day is read.
    int16_t day = 77;
    EXPECT_EQ(c.result, read_current_day(&day)) << c.name;
    EXPECT_EQ(c.day, day) << c.name;
    EXPECT_TRUE(plat::file_exists(dir_ + "CURRENT.DAY")) << c.name << ": made when missing";
  }
}

TEST_F(PlayerFile, DamagedFileIsReadSafely) {
  write_players({records_test::player("One", 1), records_test::player("Two", 2)});
  std::string bytes = read_file("PLAYER.DAT");
  // Record 1 without any terminators, then a short last record of 90 bytes.
  std::memset(&bytes[PLAYER_RECORD_SIZE], 'X', 72);
  std::string partial(90, 'Y');
  write_file("PLAYER.DAT", bytes + partial);
  load_player_directory(ORDER_BY_WEALTH);
  // The 90-byte tail is long enough to hold a handle but is not a whole record, so it is reported
  // and left out. The two whole records are still listed.
  ASSERT_EQ(2u, player_directory.size());
  // Names without a terminator are cut to what the entry's arrays hold beside their own ending
  // NUL: 20 of 21 bytes for the handle, 50 of 51 for the real name.
  EXPECT_EQ(std::string(20, 'X'), player_directory[0].handle);
  EXPECT_EQ(std::string(50, 'X'), player_directory[0].real_name);
  EXPECT_NE(std::string::npos, od_test_take_output().find("damaged record"));
  PlayerRecord r;
  EXPECT_EQ(-1, load_player(&r, 2, TARGET_PLAYER_FILE));  // the cut record is not whole
  od_test_take_output();
  // A new player writes over the cut record and the file is whole again.
  save_player(records_test::player("New", 1), 2, TARGET_PLAYER_FILE);
  EXPECT_EQ(3 * static_cast<int64_t>(PLAYER_RECORD_SIZE), plat::file_size(dir_ + "PLAYER.DAT"));
  load_player_directory(ORDER_BY_WEALTH);
  EXPECT_EQ(3u, player_directory.size());
  // Record 1 still lacks its terminators here, yet nothing is reported, so the earlier message
  // came from the cut record at the end.
  EXPECT_EQ("", od_test_take_output());
}

// Twenty bytes are one short of the 21-byte handle field, so the tail is passed over without the
// damaged record message that a longer one gets.
TEST_F(PlayerFile, TrailingBytesShorterThanAHandleEndTheFileQuietly) {
  write_players({records_test::player("One", 1)});
  write_file("PLAYER.DAT", read_file("PLAYER.DAT") + std::string(20, 'Z'));
  load_player_directory(ORDER_BY_WEALTH);
  EXPECT_EQ(1u, player_directory.size());
  EXPECT_EQ("", od_test_take_output());
}

TEST_F(PlayerFile, PlayerFileHeldByAnotherOpenerEndsTheProgram) {
  write_players({records_test::player("One", 1)});
  plat::OpenError error;
  // Holding the file with sharing denied makes it present but impossible to open, which the layer
  // must tell apart from a missing file.
  int holder = plat::open_file(dir_ + "PLAYER.DAT", plat::OPEN_READ_WRITE, plat::Share::DenyReadWrite, &error);
  ASSERT_GE(holder, 0);
  PlayerRecord r;
  // The end of the run shows up here as an OdExitCalled exception with exit code 1. Reaching the
  // line after the call means the reaction did not run, so that is recorded as a failure.
  try {
    load_player(&r, 0, TARGET_PLAYER_FILE);
    ADD_FAILURE() << "load_player returned";
  } catch (const OdExitCalled& e) {
    EXPECT_EQ(1, e.code);
  }
  try {
    load_player_directory(ORDER_BY_WEALTH);
    ADD_FAILURE() << "load_player_directory returned";
  } catch (const OdExitCalled& e) {
    EXPECT_EQ(1, e.code);
  }
  EXPECT_NE(std::string::npos, od_test_take_output().find("ERROR OPENING " + dir_ + "PLAYER.DAT\n\r"));
  try {
    save_player(r, 0, TARGET_PLAYER_FILE);
    ADD_FAILURE() << "save_player returned";
  } catch (const OdExitCalled& e) {
    EXPECT_EQ(1, e.code);
  }
  EXPECT_NE(std::string::npos, od_test_take_output().find("ERROR OPENING " + dir_ + "PLAYER.DAT\n\r"));
  plat::close_file(holder);
}

// Without the end of the run handed in, each call reports the file it could
// not open and returns its failure.
TEST_F(PlayerFile, PlayerFileHeldByAnotherOpenerIsAFailureReturned) {
  write_players({records_test::player("One", 1)});
  // Takes away the reaction that would end the run, so the calls come back with their own failure
  // values.
  on_player_file_unopenable(nullptr);
  plat::OpenError error;
  int holder = plat::open_file(dir_ + "PLAYER.DAT", plat::OPEN_READ_WRITE, plat::Share::DenyReadWrite, &error);
  ASSERT_GE(holder, 0);
  PlayerRecord r;
  EXPECT_EQ(-2, load_player(&r, 0, TARGET_PLAYER_FILE));
  EXPECT_FALSE(load_player_directory(ORDER_BY_WEALTH));
  EXPECT_TRUE(player_directory.empty());
  EXPECT_FALSE(save_player(r, 0, TARGET_PLAYER_FILE));
  // load_player's report goes to the standard output, not through the kit.
  EXPECT_EQ(2, records_test::count_of(od_test_take_output(), "ERROR OPENING " + dir_ + "PLAYER.DAT"));
  plat::close_file(holder);
  // Once the holder has let go, the same call succeeds, so an earlier failure leaves nothing
  // behind that blocks a retry.
  EXPECT_TRUE(load_player_directory(ORDER_BY_WEALTH));
  EXPECT_EQ(1u, player_directory.size());
}

// The day file is secondary to the players: when it is held, save and load report it and still
// handle the record. For the load the day falls from 8 to 0, whereas a missing file would have
// left it at 8.
TEST_F(PlayerFile, HeldCurrentDayIsReportedAndTheSaveGoesOn) {
  write_day(4);
  plat::OpenError error;
  int holder = plat::open_file(dir_ + "CURRENT.DAY", plat::OPEN_READ_WRITE, plat::Share::DenyReadWrite, &error);
  ASSERT_GE(holder, 0);
  save_player(records_test::player("One", 1), 0, TARGET_PLAYER_FILE);
  std::string out = od_test_take_output();
  EXPECT_NE(std::string::npos, out.find("ERROR OPENING " + dir_ + "CURRENT.DAY to write current day.\n\r"));
  EXPECT_EQ(static_cast<int64_t>(PLAYER_RECORD_SIZE), plat::file_size(dir_ + "PLAYER.DAT"));
  current_day = 8;
  PlayerRecord r;
  EXPECT_EQ(0, load_player(&r, 0, TARGET_PLAYER_FILE));
  EXPECT_EQ(0, current_day);
  EXPECT_NE(std::string::npos,
            od_test_take_output().find("ERROR OPENING " + dir_ + "CURRENT.DAY current day set to 0.\n\r"));
  plat::close_file(holder);
}

// Joining resets the wealth and the counters but must not wipe the whole record: the handle and
// last_day set beforehand survive.
TEST_F(PlayerFile, JoinDefaultsClearTheCounters) {
  PlayerRecord r = records_test::player("New", 500);
  r.games_won = 3;
  r.reserved_a = 4;
  r.games_today = 5;
  r.game_saved = 1;
  r.last_day = 6;
  join_defaults(&r);
  EXPECT_EQ(0u, r.wealth);
  EXPECT_EQ(0, r.games_won);
  EXPECT_EQ(0, r.reserved_a);
  EXPECT_EQ(0, r.games_today);
  EXPECT_EQ(0, r.game_saved);
  EXPECT_EQ(6, r.last_day);
  EXPECT_STREQ("New", r.handle);
}

TEST_F(PlayerFile, BbsNames) {
  Site site;
  site.bbs_name = "Home Board";
  LeagueNode a, b, c;
  std::strcpy(a.name, "First Two");
  a.number = 2;
  std::strcpy(b.name, "Second Two");
  b.number = 2;
  std::strcpy(c.name, "Listed Self");
  c.number = 4;
  // Two nodes share number 2, so the lookup has to settle on the first in list order. Number 4 is
  // listed under another name to show that the site's own name is preferred.
  site.netmail.nodes = {a, b, c};
  site.bbs_number = 4;
  EXPECT_STREQ("Home Board", bbs_name(site, 4));  // own number, even though listed
  EXPECT_STREQ("First Two", bbs_name(site, 2));
  EXPECT_STREQ("BBS 7 (Unknown)", bbs_name(site, 7));
  EXPECT_STREQ("BBS 0 (Unknown)", bbs_name(site, 0));
  site.bbs_number = 0;
  EXPECT_STREQ("Home Board", bbs_name(site, 0));  // no league: players without a BBS are ours
}

// The upper bound is included: random_upto(3) yields four values, 0 to 3, and random_upto(0) can
// yield nothing but 0. With 2000 draws, a value that never turns up points to a wrong range, not
// to bad luck.
TEST(RandomUpto, StaysWithinItsRange) {
  std::srand(1);
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(0, random_upto(0));
  bool seen[4] = {};
  for (int i = 0; i < 2000; ++i) {
    int r = random_upto(3);
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 3);
    seen[r] = true;
  }
  for (bool s : seen) EXPECT_TRUE(s);
  for (int i = 0; i < 2000; ++i) {
    int r = random_upto(5);
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 5);
  }
}

// The stamp is compared by its first word, so blanks around the date and words after it do not
// matter. An empty stamp counts as a new day without a message, unlike a missing one.
TEST_F(PlayerFile, CalendarDayByTheStamp) {
  std::string today = plat::local_date_mmddyy();
  write_file("QEL_ZR_D.DAT", "01/01/70\n");
  EXPECT_TRUE(new_calendar_day());
  write_file("QEL_ZR_D.DAT", today + "\n");
  EXPECT_FALSE(new_calendar_day());
  write_file("QEL_ZR_D.DAT", "  " + today + "   trailing words\n");
  EXPECT_FALSE(new_calendar_day());
  write_file("QEL_ZR_D.DAT", "");
  EXPECT_TRUE(new_calendar_day());
  EXPECT_EQ("", od_test_take_output());
}

// The date stamp and FROMBBS.DAT are read by their first word, within the
// first 256 bytes.
TEST_F(PlayerFile, FirstWordOfAFile) {
  // The last two cases mark the edge of the 256 bytes. After 256 blanks "late" begins just outside
  // and gives an empty word; after 250 blanks six bytes remain, so "cut-off" is cut to "cut-of".
  const struct {
    std::string content, word;
  } cases[] = {{"01-02-24\n", "01-02-24"},
               {"  \t\r\n1:234/567@fidonet rest\r\n", "1:234/567@fidonet"},
               {"word\tnext", "word"},
               {std::string("ab\0cd", 5), "ab"},
               {"", ""},
               {" \r\n", ""},
               {std::string(256, ' ') + "late", ""},
               {std::string(250, ' ') + "cut-off", "cut-of"}};
  for (const auto& c : cases) {
    write_file("WORD.TXT", c.content);
    // Filled beforehand so that an empty result, or a file that cannot be opened, is seen to clear
    // the caller's word.
    std::string word = "left over";
    EXPECT_TRUE(read_first_word(dir_ + "WORD.TXT", &word)) << c.content;
    EXPECT_EQ(c.word, word) << c.content;
  }
  std::string word = "left over";
  EXPECT_FALSE(read_first_word(dir_ + "NONE.TXT", &word));
  EXPECT_EQ("", word);
}

// The first call reports the missing stamp and writes today's date itself, which is why the second
// call no longer sees a new day.
TEST_F(PlayerFile, MissingStampCountsAsANewDayAndIsCreated) {
  EXPECT_TRUE(new_calendar_day());
  EXPECT_EQ("ERROR " + dir_ + "QEL_ZR_D.DAT does not exist\n\r", od_test_take_output());
  EXPECT_EQ(plat::local_date_mmddyy() + "\n", read_file("QEL_ZR_D.DAT"));
  EXPECT_FALSE(new_calendar_day());
}

// A stamp that is there but cannot be opened is no stamp: reported and
// logged as a missing one, and made again with today's date.
TEST_F(PlayerFile, AStampThatCannotBeOpenedIsReportedAndMadeAgain) {
  od_control.log_file = dir_ + "QEL1.LOG";
  write_file("QEL_ZR_D.DAT", "01/01/70\n");
  {
    plat::FileFaults faults;
    // Only opening for reading fails, and it keeps failing while the faults last; opening for
    // writing still works, so the stamp can be made again.
    faults.fail({.steps = plat::STEP_OPEN_READ, .nth = 1, .error = EIO, .lasting = true, .path_part = "_D.DAT"});
    EXPECT_TRUE(new_calendar_day());
    // Guards against a test that passes because the fault matched no file step at all.
    EXPECT_GT(faults.failures(), 0);
  }
  std::string shown = od_test_take_output();
  EXPECT_NE(shown.find("ERROR " + dir_ + "QEL_ZR_D.DAT does not exist\n\r"), std::string::npos) << shown;
  EXPECT_NE(read_file("QEL1.LOG").find("ERROR: QEL_ZR_D.DAT does not exist file"), std::string::npos);
  EXPECT_EQ(plat::local_date_mmddyy() + "\n", read_file("QEL_ZR_D.DAT"));
  EXPECT_FALSE(new_calendar_day());
}

// Runs one clean stamp to count its writing steps, then repeats the job with a failure at the
// first step, the second, and so on to the last. Whichever step breaks, the stamp must hold the
// whole old line or the whole new one, never a mixture.
TEST_F(PlayerFile, AStampThatCannotBeWrittenStaysAsItWas) {
  const std::string older = "01/01/99\n";
  int steps;
  {
    // Written before the counter exists, so that the setup's own writes do not add to the number
    // of steps.
    write_file("QEL_ZR_D.DAT", older);
    plat::FileFaults counting;
    ASSERT_TRUE(stamp_calendar_day());
    steps = counting.count(plat::STEPS_THAT_WRITE);
  }
  for (int n = 1; n <= steps; ++n) {
    SCOPED_TRACE("write step " + std::to_string(n));
    write_file("QEL_ZR_D.DAT", older);
    // Declared outside the block so that the checks on the files run after the faults are gone.
    bool stamped;
    {
      plat::FileFaults faults;
      faults.fail({.steps = plat::STEPS_THAT_WRITE, .nth = n, .error = ENOSPC, .partial_bytes = 3});
      stamped = stamp_calendar_day();
    }
    std::string now = read_file("QEL_ZR_D.DAT");
    // A failing step need not fail the whole stamp, so either result is accepted as long as the
    // file agrees with it.
    if (stamped) EXPECT_EQ(plat::local_date_mmddyy() + "\n", now);
    else EXPECT_EQ(older, now);
    EXPECT_FALSE(exists("QEL_ZR_D.DAT.NEW"));
  }
}

// A save the caller is told of is forced to the disk, and one the disk did
// not take for good is a failure; an ordinary save is not forced.
TEST_F(PlayerFile, ADurableSaveIsForcedToTheDisk) {
  const PlayerRecord r = records_test::player("Kept", 1);
  {
    plat::FileFaults counting;
    ASSERT_TRUE(save_player(r, 0, TARGET_PLAYER_FILE));
    // Pins down that an ordinary save does not pay for a forced write; the durable one below does
    // so exactly once.
    EXPECT_EQ(counting.count(plat::STEP_SYNC, "PLAYER.DAT"), 0);
    ASSERT_TRUE(save_player_durably(r, 1, TARGET_PLAYER_FILE));
    EXPECT_EQ(counting.count(plat::STEP_SYNC, "PLAYER.DAT"), 1);
  }
  EXPECT_EQ(player_dat::record_at(read_file("PLAYER.DAT"), 1).handle, std::string("Kept"));
  od_test_take_output();
  {
    plat::FileFaults faults;
    // The bytes can be written and still not be on the disk for good, so a failed sync alone must
    // turn the durable save into a reported failure.
    faults.fail({.steps = plat::STEP_SYNC, .nth = 1, .error = EIO, .path_part = "PLAYER.DAT"});
    EXPECT_FALSE(save_player_durably(r, 0, TARGET_PLAYER_FILE));
    EXPECT_EQ(faults.failures(), 1);
  }
  EXPECT_NE(od_test_take_output().find("ERROR WRITING " + dir_ + "PLAYER.DAT"), std::string::npos);
}

TEST_F(PlayerFile, StampWritesTodayOverAnOlderStamp) {
  // The old line is longer than the new stamp, so any of it left behind the date would break the
  // exact comparison below.
  write_file("QEL_ZR_D.DAT", "12/31/99 and a much longer old line\n");
  EXPECT_TRUE(stamp_calendar_day());
  EXPECT_EQ(plat::local_date_mmddyy() + "\n", read_file("QEL_ZR_D.DAT"));
}

}  // namespace
