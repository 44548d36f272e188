/*
 * Drives the daily maintenance, the end by length and the resets against a scratch game directory,
 * then judges them by the files left there, the console output and the job's report. Tests of the
 * day set CURRENT.DAY, the date stamp and QEL_ZR_D.RUN beforehand, since those three decide
 * whether the day moves. Tests of a reset put down a player file first and answer the dialogue
 * with keys fed in advance. One test starts the built program several times over, because the lock
 * between nodes matters only across processes.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "doorkit/testing/memory_link.h"
#include "platform/file_faults.h"
#include "frame/reset_dialogue.h"
#include "league/league_jobs.h"
#include "league/league_test_support.h"
#include "league/parallel_jobs_test_support.h"
#include "league/reset_record.h"
#include "records/player_file.h"
#include "gamesdk/site.h"
#include "league/league_job.h"
#include "frame/run_state.h"

namespace league_test {
namespace {

using league_test::run_inbound_at_once;

class Maintenance : public LeagueTest {
 protected:
  // Reads the file and not current_day, so that a day moved in memory alone does not pass. A
  // missing or short file gives -999, which no test expects as a day.
  int16_t day_on_disk() {
    std::string b = read_file("CURRENT.DAY");
    if (b.size() < 2) return -999;
    return get_le16_signed(b, 0);
  }
  // A failed assertion leaves only this helper; the test that called it goes on.
  void set_day(int16_t day) { ASSERT_TRUE(write_current_day(day)); }
  void stamp_yesterday() { write_file("QEL_ZR_D.DAT", "01/01/99\n"); }
  void add_player() { save_player(make_player("Old", "Old Real", run_site().bbs_number, 1, 1), 0, TARGET_PLAYER_FILE); }
  // The missing player file is the sign of a reset, so this tells something only after the test
  // has put one there.
  bool was_reset() { return !exists("PLAYER.DAT"); }
};

// With no day on file advance_day takes -1 as the old day and 1 as the new one, and land_advance
// writes because the file still holds none.
TEST_F(Maintenance, MissingCurrentDayBecomesOne) {
  daily_maintenance(job);
  EXPECT_EQ(day_on_disk(), 1);
  EXPECT_EQ(current_day, 1);
  EXPECT_NE(od_test_take_output().find("Advancing current day to 1."), std::string::npos);
}

TEST_F(Maintenance, DayNineBecomesTenAndTheDateIsStamped) {
  set_day(9);
  stamp_yesterday();
  EXPECT_TRUE(daily_maintenance_if_due(job, nullptr));
  EXPECT_EQ(day_on_disk(), 10);
  EXPECT_NE(od_test_take_output().find("Advancing current day to 10."), std::string::npos);
  // The stamp now bears today's date, so asking again finds no new day.
  EXPECT_FALSE(new_calendar_day());
  EXPECT_TRUE(outbound_copies().empty());  // no INTERBBS.CFG: nothing is sent
}

TEST_F(Maintenance, TheDayMovesOncePerCalendarDay) {
  set_day(4);
  stamp_yesterday();
  EXPECT_TRUE(daily_maintenance_if_due(job, "Please wait\n\r"));
  // Stamp and record both speak of today, so this returns before it takes the lock.
  EXPECT_FALSE(daily_maintenance_if_due(job, "Please wait\n\r"));
  EXPECT_EQ(day_on_disk(), 5);
  // The sysop's MAINTAIN always advances.
  daily_maintenance(job);
  // daily_maintenance throws away a DONE record and starts afresh: 5 becomes 6.
  EXPECT_EQ(day_on_disk(), 6);
}

TEST_F(Maintenance, AMaintenanceThatEndedEarlyDoesNotAdvanceAgain) {
  set_day(4);
  // Today's advance was made, then the program ended before the rest.
  write_file("QEL_ZR_D.DAT", plat::local_date_mmddyy() + "\n");
  // The record carries no day here: progress_today reads two fields, still takes the state as
  // Advanced and falls back on current_day.
  write_file("QEL_ZR_D.RUN", plat::local_date_mmddyy() + " ADVANCED\n");
  // Due in spite of today's stamp, because an ADVANCED record asks for the remaining steps.
  EXPECT_TRUE(daily_maintenance_if_due(job, nullptr));
  EXPECT_EQ(day_on_disk(), 4);
  EXPECT_FALSE(daily_maintenance_if_due(job, nullptr));
  write_file("QEL_ZR_D.RUN", plat::local_date_mmddyy() + " ADVANCED\n");
  // Even the maintenance that otherwise always advances keeps to an advance still being finished.
  daily_maintenance(job);
  EXPECT_EQ(day_on_disk(), 4);
  EXPECT_EQ(read_file("QEL_ZR_D.RUN"), plat::local_date_mmddyy() + " DONE\n");
}

TEST_F(Maintenance, ANodeWaitingForTheLockFindsTheWorkDone) {
  set_day(2);
  stamp_yesterday();
  plat::FileLock other;
  ASSERT_TRUE(other.acquire(dir_ + "QEL_ZR_D.LCK"));
  // What the other node writes while it holds the lock.
  write_file("QEL_ZR_D.RUN", plat::local_date_mmddyy() + " DONE\n");
  // Released before the call, so that the false below comes from the DONE record. Yesterday's
  // stamp makes the work look due, and only the second look at the record, under the lock, keeps
  // the day from becoming 3.
  other.release();
  EXPECT_FALSE(daily_maintenance_if_due(job, nullptr));
  EXPECT_EQ(day_on_disk(), 2);
}

TEST_F(Maintenance, ProcessesStartingAtTheSameMomentAdvanceOnce) {
  std::string exe = std::string(ZR_BUILD_DIR) + "/QEL_ZR32";
  write_file("QEL_ZR.CFG", "SysopName The Sysop\nSystemName Test BBS\n");
  // A missing stamp is made with today's date by the first look at it, so it must not be taken as
  // proof that another node has done the work.
  for (bool stamp_missing : {false, true}) {
    SCOPED_TRACE(stamp_missing ? "no date stamp yet" : "yesterday's stamp");
    set_day(7);
    // The first round leaves today's DONE record, which would keep the second round at day 7.
    plat::remove_file(dir_ + "QEL_ZR_D.RUN");
    if (stamp_missing)
      plat::remove_file(dir_ + "QEL_ZR_D.DAT");
    else
      stamp_yesterday();
    run_inbound_at_once(exe, dir_, 3);
    // Three runs that each advanced would have left 10.
    EXPECT_EQ(day_on_disk(), 8);
  }
}

TEST_F(Maintenance, ResetOnAMemberAsksAndResetsOnlyLocally) {
  become(3, "1:1/3", {make_node("1:1/1", 1, "One", true)});
  add_player();
  // Enter alone must not count as a yes.
  od_test_feed_keys("\r");
  reset_dialogue(job);
  EXPECT_FALSE(was_reset());
  EXPECT_NE(od_test_take_output().find("You are not the League Coordinator (BBS #1)."), std::string::npos);
  od_test_feed_keys("y");
  reset_dialogue(job);
  EXPECT_TRUE(was_reset());
  EXPECT_FALSE(exists("OUT/QEL_ZR_N.DAT"));
  EXPECT_TRUE(outbound_copies().empty());
  // The league goes on with its tournament: packages from the others are
  // not of an older one.
  EXPECT_EQ(read_reset_record().league_reset_at, 0);
  EXPECT_EQ(read_reset_record().step, ResetStep::Done);
}

TEST_F(Maintenance, AResetKeepsTheOldTournamentFirst) {
  become(0, "1:1/3", {});
  write_file("PLAYER.DAT", std::string(PLAYER_RECORD_SIZE, 'p'));
  set_day(7);
  write_file("0.MSG", "mail for player 0");
  write_file("TOP15PLY.ASC", "old standings");
  reset_dialogue(job);
  std::vector<std::string> kept = plat::list_directory(dir_, "RESET-*", false);
  // Asserted, since kept[0] is used below.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(read_file(kept[0] + "/PLAYER.DAT"), std::string(PLAYER_RECORD_SIZE, 'p'));
  // The day as two bytes, low byte first; the length is given because the second byte is a zero
  // that would end the string.
  EXPECT_EQ(read_file(kept[0] + "/CURRENT.DAY"), std::string("\x07\x00", 2));
  EXPECT_EQ(read_file(kept[0] + "/0.MSG"), "mail for player 0");
  EXPECT_EQ(read_file(kept[0] + "/TOP15PLY.ASC"), "old standings");
  EXPECT_FALSE(exists("PLAYER.DAT"));
  EXPECT_NE(od_test_take_output().find("The old tournament's files are kept in " + kept[0] + " in the game directory."),
            std::string::npos);
}

// The end by the tournament's length copies the old tournament and resets
// under the league lock: without the lock it does neither, and leaves no
// copy behind for an end that was not made.
TEST_F(Maintenance, AnEndWithoutTheLeagueLockKeepsNoCopyAndResetsNothing) {
  become(3, "1:1/3", {make_node("1:1/1", 1, "One", true)});
  write_file("PLAYER.DAT", std::string(PLAYER_RECORD_SIZE, 'p'));
  run_site().config.length = 10;
  // Day 11 is past length 10, so the check gets beyond its early return and reaches the lock.
  current_day = 11;
  {
    plat::FileFaults faults;
    faults.fail({.steps = plat::STEPS_REFUSED_READ_ONLY, .nth = 1, .error = EACCES, .lasting = true,
                 .path_part = "QEL_ZR_I.LCK"});
    tournament_end_check(job);
  }
  EXPECT_EQ(read_file("PLAYER.DAT"), std::string(PLAYER_RECORD_SIZE, 'p'));
  EXPECT_TRUE(plat::list_directory(dir_, "RESET-*", false).empty());
  // tournament_end_check counts no failure when the lock is refused; it comes from the attempt to
  // take the lock.
  EXPECT_TRUE(run_job().report.failed());
}

// The last tournament's page tells how the tournament ended, and the
// configured length is the same after the end as before it.
TEST_F(Maintenance, TheLastTournamentsPageTellsHowItEnded) {
  // An end by length hands on the configured 10, so the page says 10 although the day is 11. A
  // reset hands on -5, and the page names the day instead.
  struct Case {
    const char* how;
    bool by_reset;
    int16_t day;
    const char* told;
  } cases[] = {
      {"by its length", false, 11, "Ended after <b>10</b> days."},
      {"by a reset", true, 4, "Ended by a reset on day <b>4</b>."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    empty_game_directory();
    become(0, "1:1/3", {});
    site.config.html_scoreboard = 1;
    site.config.length = 10;
    add_player();
    set_day(c.day);
    // The end check compares current_day, not the file, with the length.
    current_day = c.day;
    if (c.by_reset)
      reset_dialogue(job);
    else
      tournament_end_check(job);
    EXPECT_TRUE(was_reset());
    EXPECT_NE(read_file("LST15.HTM").find(c.told), std::string::npos) << read_file("LST15.HTM");
    EXPECT_EQ(site.config.length, 10);
  }
}

TEST_F(Maintenance, AResetThatCannotKeepTheOldTournamentResetsNothing) {
  become(3, "1:1/3", {make_node("1:1/1", 1, "One", true)});
  write_file("PLAYER.DAT", std::string(PLAYER_RECORD_SIZE, 'p'));
  {
    plat::FileFaults faults;
    // Without its folder the copy fails, and a reset asked for by the sysop stops there.
    faults.fail({.steps = plat::STEP_MAKE_DIRECTORY, .nth = 1, .error = ENOSPC, .path_part = "RESET-"});
    od_test_feed_keys("y");
    reset_dialogue(job);
  }
  EXPECT_EQ(run_site().config.length, 0);
  EXPECT_EQ(read_file("PLAYER.DAT"), std::string(PLAYER_RECORD_SIZE, 'p'));
  EXPECT_NE(od_test_take_output().find("could not be kept, so nothing was reset"), std::string::npos);
  EXPECT_TRUE(run_job().report.failed()) << "RESET ends with 1";
}

TEST_F(Maintenance, ResetWithoutALeagueAsksNothing) {
  become(0, "1:1/3", {});
  add_player();
  reset_dialogue(job);
  EXPECT_TRUE(was_reset());
  EXPECT_NE(od_test_take_output().find("Resetting the local game"), std::string::npos);
}

TEST_F(Maintenance, ResetOnTheCoordinatorSendsTheNoticeWithAStamp) {
  become(1, "1:1/1", {make_node("1:1/2", 2, "Two", true), make_node("1:1/3", 3, "Three", true)});
  add_player();
  od_test_feed_keys("N");
  reset_dialogue(job);
  EXPECT_TRUE(outbound_copies().empty());
  EXPECT_FALSE(was_reset());
  od_test_feed_keys("Y");
  reset_dialogue(job);
  EXPECT_TRUE(was_reset());
  // The clock is read again here, so a few seconds' difference is allowed.
  EXPECT_LE(std::abs(read_reset_record().league_reset_at - plat::now_seconds()), 5);
  EXPECT_EQ(netmail_destinations(), (std::vector<int>{2, 3}));
  std::vector<std::string> copies = outbound_copies();
  ASSERT_EQ(copies.size(), 2u);
  // The notice goes marked with the tournament it begins: the coordinator's
  // first was 1.
  EXPECT_EQ(zip_members(dir_ + "OUTBOUND/" + copies[0]),
            (std::vector<std::string>{"FROMBBS.DAT", "QEL_ZR_E.DAT", "QEL_ZR_N.DAT", "QEL_ZR_R.DAT"}));
  // The reset runs before the packages are made, so the record already holds 2 by then.
  EXPECT_EQ(read_reset_record().tournament, 2);
}

}  // namespace
}  // namespace league_test
