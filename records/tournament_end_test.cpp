/*
 * Runs the reset and the deletion of a player on files in a fresh game directory, then checks the
 * files, the day and the captured output. The reset tests enter through tournament_end_check, so
 * they cover the decision to reset as well as the removal. The deletion tests pass tables of cases
 * to expect_deletion, which writes the player file anew for each case and can make file steps
 * fail.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/testing/memory_link.h"
#include "records/records_test_support.h"
#include "league/league_job.h"
#include "league/league_jobs.h"
#include "platform/file_faults.h"
#include "records/tournament_end.h"
#include "gamesdk/site.h"
#include "frame/run_state.h"

namespace {

using records_test::count_of;
using records_test::node;
using records_test::player;

struct DeletionCase {
  const char* name;
  int16_t account;
  plat::FileFault fault;  // steps 0: no fault
  PlayerDeletion result;
  const char* handle_after;  // of account 1
};

class TournamentEnd : public records_test::GameDir {
 protected:
  void SetUp() override {
    GameDir::SetUp();
    plat::make_directory(dir_ + "OUT");
  }
  // The reset leaves no player file behind, so its absence tells a reset from a check that did
  // nothing.
  bool was_reset() { return !exists("PLAYER.DAT"); }

  // Marks `c.account` of a file of Alice and Bob deleted under `c.fault`, and
  // checks what the call said and that Bob's record kept every other byte.
  void expect_deletion(const DeletionCase& c) {
    // Alice becomes account 0 and Bob account 1, the record read back below.
    write_players({player("Alice", 30), player("Bob", 20)});
    PlayerDeletion result;
    {
      // The inner block ends the faults before the read-back; a lasting read fault would otherwise
      // reach load_player too.
      plat::FileFaults faults;
      if (c.fault.steps) faults.fail(c.fault);
      result = mark_player_deleted(c.account);
    }
    EXPECT_EQ(c.result, result) << c.name;
    PlayerRecord r;
    ASSERT_EQ(0, load_player(&r, 1, TARGET_PLAYER_FILE)) << c.name;
    EXPECT_STREQ(c.handle_after, r.handle) << c.name;
    EXPECT_STREQ("Real Bob", r.real_name) << c.name;
    EXPECT_EQ(20u, r.wealth) << c.name;
    EXPECT_EQ(2 * static_cast<int64_t>(PLAYER_RECORD_SIZE), plat::file_size(dir_ + "PLAYER.DAT")) << c.name;
  }
};

struct EndCase {
  int16_t length;
  int16_t day;
  bool resets;
};

// Length 0 means no reset, even on day 32767. For other lengths, negative ones too, the day must
// be greater: with length -5, day -4 resets and day -5 does not.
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
    // Empties the captured output, so that one case's text does not pile up into the next.
    od_test_take_output();
  }
}

TEST_F(TournamentEnd, ResetRemovesTheTournamentsFiles) {
  // Six records, accounts 0 to 5: three live players and three marked deleted in differing letter
  // case.
  write_players({player("Zero", 50), player("Deleted", 0), player("Two", 70), player("deleted", 0),
                 player("DELETED", 0), player("Five", 10)});
  for (int account : {0, 1, 2, 3, 4, 5, 9}) write_file(std::to_string(account) + ".MSG", "mail");
  run_site().netmail.nodes = {node(1, "One"), node(2, "Two"), node(3, "Three")};
  // No node has number 7, so QEL_ZR_M.7 must survive the removal of outbound files.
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
  // In both dotted lines the first two dots belong to the heading; the other three stand for the
  // three live players and the three nodes.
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
    // The next search starts at this find, which checks the order; a missing text leaves the
    // position alone, so the later ones are still checked.
    if (found != std::string::npos) at = found;
  }
}



// The file holds accounts 0 and 1 only, so 7 lies past its end and Bob must stay as he was.
TEST_F(TournamentEnd, MarkingAPlayerDeleted) {
  const DeletionCase cases[] = {
      {"a live player", 1, {.steps = 0}, PlayerDeletion::Deleted, "Deleted"},
      {"past the file's end", 7, {.steps = 0}, PlayerDeletion::Unreadable, "Bob"},
  };
  for (const DeletionCase& c : cases) expect_deletion(c);
}

TEST_F(TournamentEnd, MarkingAPlayerDeletedInAFileThatFails) {
  if (!plat::STREAMS_THROUGH_FILE_CALLS)
    GTEST_SKIP() << "this C library makes no stream from functions (fopencookie): the player file's reads are not seen";
  // Both faults are lasting, so trying again cannot get past them; either way Bob's old record
  // must remain.
  const DeletionCase cases[] = {
      {"a record that cannot be read", 1, {.steps = plat::STEP_READ, .lasting = true}, PlayerDeletion::Unreadable, "Bob"},
      {"a record that cannot be written", 1, {.steps = plat::STEP_WRITE, .lasting = true},
       PlayerDeletion::NotWritten, "Bob"},
  };
  for (const DeletionCase& c : cases) expect_deletion(c);
}

}  // namespace
