// Daily maintenance and the league reset.
//
// The tournament day must move exactly once per calendar day, however many
// nodes start at the same moment and however often a maintenance that ended
// early (a missing archiver ends the program) is run again.  So the whole
// maintenance runs under an exclusive lock on QEL_ZR_D.LCK, and the advance
// is recorded at once, together with the date stamp, in QEL_ZR_D.RUN:
// "MM/DD/YY ADVANCED" until the remaining steps are done, "MM/DD/YY DONE"
// after.  A maintenance that finds today's advance already recorded does
// the other steps again but not the advance.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "doorkit/door_kit.h"
#include "core/byte_order.h"
#include "core/game.h"
#include "core/report.h"
#include "core/text.h"
#include "core/whole_file.h"
#include "gamesdk/league_config.h"
#include "league/league_exchange.h"
#include "league/league_jobs.h"
#include "league/package_authority.h"
#include "platform/platform.h"
#include "records/player_file.h"
#include "core/shared_file.h"
#include "records/tournament_backup.h"
#include "records/tournament_end.h"

namespace {

constexpr int kLockWaitMs = 120000;
constexpr int16_t kForcedResetLength = -5;

std::string lock_path() { return game_path(league_file_name("D.LCK")); }
std::string progress_path() { return game_path(league_file_name("D.RUN")); }

enum class Progress { None, Advanced, Done };

// What QEL_ZR_D.RUN says about today's maintenance.
Progress progress_today() {
  plat::OpenError error;
  int fd = plat::open_file(progress_path(), plat::OPEN_READ, plat::Share::DenyWrite, &error);
  if (fd < 0) return Progress::None;
  char buf[64] = {};
  long n = plat::read_fd(fd, buf, sizeof buf - 1);
  plat::close_file(fd);
  if (n <= 0) return Progress::None;
  char date[16] = {}, state[16] = {};
  if (std::sscanf(buf, "%15s %15s", date, state) != 2) return Progress::None;
  if (strcasecmp(date, plat::local_date_mmddyy().c_str()) != 0) return Progress::None;
  if (strcasecmp(state, "DONE") == 0) return Progress::Done;
  if (strcasecmp(state, "ADVANCED") == 0) return Progress::Advanced;
  return Progress::None;
}

bool stamp_is_today() {
  std::string word;
  return read_first_word(date_stamp_path(), &word) && strcasecmp(word.c_str(), plat::local_date_mmddyy().c_str()) == 0;
}

void record_progress(const char* state) {
  write_whole_file(progress_path(), plat::local_date_mmddyy() + " " + state + "\n");
}

void advance_day() {
  std::string path = current_day_path();
  int16_t on_file = 0;
  DayRead read = read_current_day(&on_file);
  if (read == DayRead::CannotOpen) {
    report_failure(formatted("`bright red`ERROR OPENING %s to update current day.\n\r", path.c_str()),
                   "ERROR Opening: " + path + " to update current day");
    return;
  }
  int16_t day = read == DayRead::Read ? static_cast<int16_t>(on_file + 1) : 1;
  od_printf("`cyan`Advancing current day to `bright cyan`%d`cyan`.\n\r", day);
  if (!write_current_day(day))
    report_failure(formatted("`bright red`ERROR OPENING %s to update current day.\n\r", path.c_str()),
                   "ERROR Opening: " + path + " to update current day");
}

void stamp_date() {
  if (stamp_calendar_day()) return;
  std::string path = date_stamp_path();
  report_failure(formatted("`BRIGHT RED`ERROR CREATING %s\n\r", path.c_str()),
                 "ERROR Creating: " + std::string(game_identity.base_name) + "_D.DAT file");
}

// The steps, with the lock held.
void run_maintenance(bool advance) {
  process_inbound();  // it clears the screen: the word on the keys comes after it
  report_league_signing();
  if (advance) {
    advance_day();
    stamp_date();
    record_progress("ADVANCED");
  } else {
    od_printf("`cyan`The current day was already advanced today.\n\r");
  }
  if (plat::is_regular_file(plat::find_file_nocase(game_dir, "INTERBBS.CFG"))) make_outbound_packages(1);
  tournament_end_check();
  stamp_date();
  record_progress("DONE");
}

bool take_lock(plat::FileLock* lock) {
  if (lock->acquire(lock_path(), kLockWaitMs)) return true;
  report_failure("`bright red`Another node is still doing the daily maintenance; it is not done here.\n\r",
                 "Daily maintenance skipped: another node holds the maintenance lock");
  return false;
}

}  // namespace

void tournament_end_check() {
  int16_t length = game_config.length;
  if (length == 0 || current_day <= length) return;
  od_log_write("Tournament end, game automatically reset.");
  od_printf("`Bright Cyan`The %s game has ended, the game will be reset.\n\r\n\r", game_identity.title);
  make_top15_bulletins(1);
  reset_tournament_files();
  od_printf("`Bright Cyan`FINISHED resetting.\n\r");
}

void daily_maintenance() {
  plat::FileLock lock;
  if (!take_lock(&lock)) return;
  run_maintenance(progress_today() != Progress::Advanced);
}

bool daily_maintenance_if_due(const char* notice) {
  // new_calendar_day makes a missing stamp with today's date: only a stamp
  // that was there before can show that another node has done the work.
  bool stamp_existed = plat::file_exists(date_stamp_path());
  bool due = new_calendar_day() || progress_today() == Progress::Advanced;
  if (!due) return false;
  plat::FileLock lock;
  if (!take_lock(&lock)) return false;
  // Another node may have done today's maintenance while this one waited.
  Progress progress = progress_today();
  if (progress == Progress::Done) return false;
  if (progress == Progress::None && stamp_existed && stamp_is_today()) return false;
  if (notice) od_printf("%s", notice);
  run_maintenance(progress != Progress::Advanced);
  return true;
}

namespace {

// The copy of the old tournament, said where it is.  The console gets the
// folder's name only: the maintenance of a door run shows this to a caller.
bool keep_old_tournament(bool sysop_asked) {
  TournamentBackup backup = back_up_tournament();
  if (backup.error.empty()) {
    od_printf("`cyan`The old tournament's files are kept in `bright cyan`%s`cyan` in the game directory.\n\r",
              backup.folder.c_str());
    od_log_write(("Old tournament kept in " + game_path(backup.folder)).c_str());
    return true;
  }
  od_log_write(("ERROR: The old tournament could not be kept: " + backup.error).c_str());
  if (sysop_asked) {
    od_printf("`bright red`The old tournament's files could not be kept, so nothing was reset:\n\r%s\n\r",
              backup.error.c_str());
    od_log_write("Reset not done");
  } else {
    od_printf("`bright red`The old tournament's files could not be kept (see the log).\n\r");
  }
  return false;
}

void reset_now() {
  game_config.length = kForcedResetLength;
  tournament_end_check();
}

}  // namespace

// Ordered by the league: the reset goes ahead even when the copy fails, or
// this BBS would go on with the old tournament beside the league's new one.
void forced_reset() {
  keep_old_tournament(false);
  reset_now();
}

void reset_league() {
  if (!plat::is_directory(game_path("OUT"))) plat::make_directory(game_path("OUT"));
  if (this_bbs_number >= 2) {
    od_printf("`bright red`You are not the League Coordinator (BBS #1).\n\r");
    od_printf("`cyan`You can not reset the Inter-BBS Tournament.\n\r\n\r");
    od_printf("`cyan`You may reset your local game, if you want.\n\r");
    od_printf("`bright cyan`NOTE: Your players information will not be deleted from the other BBSs\n\r");
    od_printf("`cyan`Do you wish to reset your local game (y/N)? ");
    if (od_get_answer("YN\r") != 'Y') return;
    if (!keep_old_tournament(true)) return;
    od_printf("\n\r`bright cyan`Resetting the local game\n\r");
    od_log_write("Resetting local game");
  } else if (this_bbs_number == 1) {
    od_printf("`cyan`Are you sure you want to reset the league (y/N)? ");
    if (od_get_answer("YN\r") != 'Y') return;
    if (!keep_old_tournament(true)) return;
    od_printf("`cyan`     - Resetting the Inter-BBS League\n\r");
    od_log_write("Resetting the League");
    std::string notice;
    for (int16_t word : RESET_SIGNATURE) append_le16(&notice, word);
    if (write_whole_file(game_path("OUT/" + league_file_name("N.DAT")), notice) != WholeWrite::Written) {
      report_failure("`bright red`ERROR: Couldn't create the reset notice\n\r",
                     "ERROR: Couldn't create the reset notice");
    }
    process_inbound();
    make_outbound_packages(0);
  } else {
    if (!keep_old_tournament(true)) return;
    od_printf("`cyan`     - Resetting the local game\n\r");
    od_log_write("Resetting local game");
  }
  reset_now();
}
