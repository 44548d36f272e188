// Daily maintenance and the league reset.
//
// The tournament day must move exactly once per calendar day, however many
// nodes start at the same moment, however often a maintenance that ended
// early is run again, and wherever a run dies.  So the whole maintenance
// runs under an exclusive lock on QEL_ZR_D.LCK, and its progress is
// recorded, together with the date, in QEL_ZR_D.RUN (replaced whole at each
// step):
//   "MM/DD/YY ADVANCING <from> <to>"  the day is being moved from <from> (-1:
//                                     CURRENT.DAY held none) to <to>
//   "MM/DD/YY ADVANCED <to>"          CURRENT.DAY holds <to>
//   "MM/DD/YY DONE"                   the remaining steps are done
// A maintenance that finds ADVANCING finishes that advance (writing <to>
// only when CURRENT.DAY still holds <from>); one that finds ADVANCED does
// the other steps again but not the advance.  This BBS's package of the day
// is made once: it is tagged with the day's advance, and a maintenance run
// again sends a package so tagged that is still waiting instead of making
// another.  A day that cannot be written stops the maintenance there, so
// that the next start tries the whole day again.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/byte_order.h"
#include "core/game.h"
#include "core/text.h"
#include "core/whole_file.h"
#include "gamesdk/league_config.h"
#include "core/durable_file.h"
#include "league/inbound_lock.h"
#include "league/league_exchange.h"
#include "league/league_jobs.h"
#include "league/league_membership.h"
#include "league/package_authority.h"
#include "league/package_send.h"
#include "league/reset_record.h"
#include "league/tournament_mark.h"
#include "platform/platform.h"
#include "records/player_file.h"
#include "core/shared_file.h"
#include "records/tournament_backup.h"
#include "records/tournament_end.h"
#include "gamesdk/site.h"
#include "league/league_job.h"

namespace {

constexpr int kLockWaitMs = 120000;
constexpr int16_t kForcedResetLength = -5;

std::string lock_path() { return game_path(league_file_name("D.LCK")); }
std::string progress_path() { return game_path(league_file_name("D.RUN")); }

enum class Progress { None, Advancing, Advanced, Done };

struct DayProgress {
  Progress state = Progress::None;
  int from = -1;  // Advancing: the day on file before
  int to = 0;     // Advancing, Advanced: the day after
};

// What QEL_ZR_D.RUN says about today's maintenance.
DayProgress progress_today() {
  DayProgress p;
  plat::OpenError error;
  int fd = plat::open_file(progress_path(), plat::OPEN_READ, plat::Share::DenyWrite, &error);
  if (fd < 0) return p;
  char buf[96] = {};
  long n = plat::read_fd(fd, buf, sizeof buf - 1);
  plat::close_file(fd);
  if (n <= 0) return p;
  char date[16] = {}, state[16] = {};
  int a = 0, b = 0;
  int fields = std::sscanf(buf, "%15s %15s %d %d", date, state, &a, &b);
  if (fields < 2) return p;
  if (strcasecmp(date, plat::local_date_mmddyy().c_str()) != 0) return p;
  if (strcasecmp(state, "DONE") == 0) {
    p.state = Progress::Done;
  } else if (strcasecmp(state, "ADVANCED") == 0) {
    p.state = Progress::Advanced;
    p.to = fields >= 3 ? a : current_day;
  } else if (strcasecmp(state, "ADVANCING") == 0 && fields == 4) {
    p.state = Progress::Advancing;
    p.from = a;
    p.to = b;
  }
  return p;
}

bool due_again(const DayProgress& p) { return p.state == Progress::Advancing || p.state == Progress::Advanced; }

bool stamp_is_today() {
  std::string word;
  return read_first_word(date_stamp_path(), &word) && strcasecmp(word.c_str(), plat::local_date_mmddyy().c_str()) == 0;
}

// Records `state`; the files of `forced_with`, which it tells of, are
// forced to the disk with it.
[[nodiscard]] bool record_progress(const LeagueJob& job, const std::string& state,
                                   const std::vector<std::string>& forced_with = {}) {
  if (replace_file_durably(progress_path(), plat::local_date_mmddyy() + " " + state + "\n", forced_with)) return true;
  std::string path = progress_path();
  job.report.tell(formatted("`BRIGHT RED`ERROR CREATING %s\n\r", path.c_str()),
                  "ERROR Creating: " + std::string(game_identity.base_name) + "_D.RUN file");
  return false;
}

void report_day_failure(LeagueJob& job) {
  std::string path = current_day_path();
  job.report.tell(formatted("`bright red`ERROR OPENING %s to update current day.\n\r", path.c_str()),
                  "ERROR Opening: " + path + " to update current day");
  job.report.count_failure();
}

// Moves CURRENT.DAY from `from` to `to` (`from` -1: the file held no day)
// and records it; false when the day could not be written.
bool land_advance(LeagueJob& job, int from, int to) {
  int16_t on_file = 0;
  DayRead read = read_current_day(&on_file);
  if (read == DayRead::CannotOpen) {
    report_day_failure(job);
    return false;
  }
  int now = read == DayRead::Read ? on_file : -1;
  if (now == from) {
    job.report.sayf("`cyan`Advancing current day to `bright cyan`%d`cyan`.\n\r", to);
    if (!write_current_day(static_cast<int16_t>(to))) {
      report_day_failure(job);
      return false;
    }
  } else {
    // The day reached the file before the run that moved it died.
    current_day = static_cast<int16_t>(now);
  }
  // CURRENT.DAY is written in place and not forced: it is forced with the
  // record that says it holds the day, or a power cut could take the day
  // back once the record says it moved.
  return record_progress(job, "ADVANCED " + std::to_string(current_day), {current_day_path()});
}

bool advance_day(LeagueJob& job) {
  int16_t on_file = 0;
  DayRead read = read_current_day(&on_file);
  if (read == DayRead::CannotOpen) {
    report_day_failure(job);
    return false;
  }
  int from = read == DayRead::Read ? on_file : -1;
  int to = read == DayRead::Read ? static_cast<int16_t>(on_file + 1) : 1;
  if (!record_progress(job, "ADVANCING " + std::to_string(from) + " " + std::to_string(to))) {
    job.report.count_failure();
    return false;
  }
  return land_advance(job, from, to);
}

void stamp_date(const LeagueJob& job) {
  if (stamp_calendar_day()) return;
  std::string path = date_stamp_path();
  job.report.tell(formatted("`BRIGHT RED`ERROR CREATING %s\n\r", path.c_str()),
                  "ERROR Creating: " + std::string(game_identity.base_name) + "_D.DAT file");
}

// The tag of today's package: the day's advance it goes out with.
std::string package_tag() { return plat::local_date_mmddyy() + " day " + std::to_string(current_day) + "\n"; }

// The steps, with the lock held.
void run_maintenance(LeagueJob& job, const DayProgress& progress) {
  process_inbound(job);  // it clears the screen: the word on the keys comes after it
  report_league_signing(job);
  report_league_membership(job);
  bool advanced = true;
  if (progress.state == Progress::Advancing) {
    advanced = land_advance(job, progress.from, progress.to);
  } else if (progress.state == Progress::Advanced) {
    job.report.say("`cyan`The current day was already advanced today.\n\r");
  } else {
    advanced = advance_day(job);
  }
  // Without the day's advance nothing else of the day is done: the next
  // start tries the whole day again.
  if (!advanced) return;
  int16_t day = 0;
  if (read_current_day(&day) == DayRead::Read) current_day = day;
  stamp_date(job);
  if (plat::is_regular_file(plat::find_file_nocase(game_dir, "INTERBBS.CFG"))) {
    std::string tag = package_tag();
    if (own_package_made(tag))
      send_waiting_packages(job);  // made by a run that died: what it still owes goes out
    else
      make_outbound_packages(job, 1, tag);
  }
  tournament_end_check(job);
  // Packages of a tournament this BBS had not reached yet may be due now.
  take_held_packages(job);
  write_league_health_page(job);
  stamp_date(job);
  // Reported; the next start finds the day advanced and does the rest again.
  if (!record_progress(job, "DONE")) job.report.count_failure();
}

bool take_lock(LeagueJob& job, plat::FileLock* lock) {
  if (lock->acquire(lock_path(), kLockWaitMs)) {
    // Work files of a maintenance that died.
    for (const std::string& path : {progress_path(), date_stamp_path()})
      if (plat::is_regular_file(durable_work_path(path))) plat::remove_file(durable_work_path(path));
    return true;
  }
  // Either way the day did not move: the job that asked for it failed.
  job.report.count_failure();
  if (lock->error() == 0) {
    job.report.tell("`bright red`Another node is still doing the daily maintenance; it is not done here.\n\r",
                    "Daily maintenance skipped: another node holds the maintenance lock");
    return false;
  }
  const std::string why = plat::error_text(lock->error());
  job.report.tell(formatted("`bright red`ERROR: Cannot use the maintenance lock %s: %s; the daily maintenance is not "
                            "done.\n\r",
                            lock_path().c_str(), why.c_str()),
                  "ERROR: Daily maintenance not done: cannot use the maintenance lock " + lock_path() + ": " + why);
  return false;
}

// A reset that a run which died left half done is finished before the day
// moves on.
void finish_earlier_reset_locked(LeagueJob& job) {
  LeagueLock lock;
  if (lock.acquire(job, "finishing a reset")) finish_interrupted_reset(job);
}

}  // namespace

namespace {

// Records the step the reset has reached; one that cannot be recorded is
// reported and fails the job, and the reset goes on.
void record_reset_step(LeagueJob& job, ResetRecord record, ResetStep step,
                       const std::vector<std::string>& forced_with = {}) {
  record.step = step;
  if (write_reset_record(record, forced_with)) return;
  job.report.sayf("`bright red`ERROR: Could not write %s\n\r", reset_record_path().c_str());
  job.report.note("ERROR: Could not write the record of the reset");
  job.report.count_failure();
}

// The reset of the tournament's files, each step recorded in QEL_ZR_T.DAT
// (league/reset_record.h) from `from` on.  The last tournament's HTML page
// tells of a tournament of `length` days (below 0: one ended by a reset).
void reset_from(LeagueJob& job, ResetRecord record, ResetStep from, int length) {
  if (from == ResetStep::Bulletins) {
    record_reset_step(job, record, ResetStep::Bulletins);
    make_top15_bulletins(job, 1, length);
    from = ResetStep::Files;
  }
  if (from == ResetStep::Files) {
    record_reset_step(job, record, ResetStep::Files);
    reset_tournament_files(job.site, job.report);
  }
  // The reset's CURRENT.DAY is written in place: it is forced with the
  // record that the reset is done, and so are the removals in OUT, a
  // directory the record's rename does not force.  (Those in the game
  // directory it does.)  Else a power cut could undo them once the
  // record says they are made.
  const std::string out = game_path("OUT");
  const bool out_forced = !plat::is_directory(out) || plat::sync_directory(out);
  if (!out_forced) {
    job.report.sayf("`bright red`ERROR: Could not force the removals in %s to the disk\n\r", out.c_str());
    job.report.note("ERROR: Could not force the reset's removals in OUT to the disk");
    job.report.count_failure();
  }
  record_reset_step(job, record, ResetStep::Done, {current_day_path()});
}

// Ends the tournament here; the next is `next` (league/tournament_mark.h),
// which the reset record holds from its first step on.  `length` as for
// reset_from.
void end_tournament(LeagueJob& job, bool league_wide, int64_t ordered_at, int32_t next, int length) {
  LeagueLock lock;
  if (!lock.acquire(job, "resetting the tournament")) {
    job.report.count_failure();
    return;
  }
  job.report.note("Tournament end, game automatically reset.");
  job.report.sayf("`Bright Cyan`The %s game has ended, the game will be reset.\n\r\n\r", game_identity.title);
  ResetRecord record = read_reset_record();
  if (league_wide) record.league_reset_at = ordered_at;
  if (next > 0) record.tournament = next;
  reset_from(job, record, ResetStep::Bulletins, length);
  job.report.say("`Bright Cyan`FINISHED resetting.\n\r");
}

// The copy of the old tournament, said where it is.  The console gets the
// folder's name only: the maintenance of a door run shows this to a caller.
bool keep_old_tournament(LeagueJob& job, bool sysop_asked) {
  TournamentBackup backup = back_up_tournament();
  if (backup.error.empty()) {
    job.report.sayf("`cyan`The old tournament's files are kept in `bright cyan`%s`cyan` in the game directory.\n\r",
                    backup.folder.c_str());
    job.report.note("Old tournament kept in " + game_path(backup.folder));
    return true;
  }
  job.report.note("ERROR: The old tournament could not be kept: " + backup.error);
  job.report.count_failure();  // the job ends with 1 whether or not the reset goes ahead
  if (sysop_asked) {
    job.report.sayf("`bright red`The old tournament's files could not be kept, so nothing was reset:\n\r%s\n\r",
                    backup.error.c_str());
    job.report.note("Reset not done");
  } else {
    job.report.say("`bright red`The old tournament's files could not be kept (see the log).\n\r");
  }
  return false;
}

void reset_now(LeagueJob& job, ResetScope scope, int64_t ordered_at, int32_t next) {
  // A reset ends the tournament whatever its day, as a tournament of length
  // -5 ends: the last tournament's page tells of one ended by a reset.  The
  // Site's length stays as configured, for the end check of a maintenance
  // that took the notice, which then reads it against the new day.
  if (current_day > kForcedResetLength)
    end_tournament(job, scope == ResetScope::League, ordered_at, next, kForcedResetLength);
}

// Resets the local game alone, after the copy of the old tournament.
void reset_local_game(LeagueJob& job, const char* saying) {
  if (!keep_old_tournament(job, true)) return;
  job.report.say(saying);
  job.report.note("Resetting local game");
  reset_now(job, ResetScope::Local, 0, 0);
}

}  // namespace

void tournament_end_check(LeagueJob& job) {
  int16_t length = job.site.config.length;
  if (length == 0 || current_day <= length) return;
  // The copy and the end under one hold of the league lock: no other node
  // merges into the files while they are copied, and no copy is left for
  // an end that cannot be made now.
  LeagueLock lock;
  if (!lock.acquire(job, "ending the tournament")) return;
  // The end by the tournament's length keeps the old tournament as a reset
  // does; the end goes ahead when the copy fails, as the league's ends on
  // the other BBSs do.
  keep_old_tournament(job, false);
  // A tournament that reached its length ends on every BBS of the league.
  end_tournament(job, job.site.bbs_number != 0, plat::now_seconds(), next_tournament(this_tournament(job.site)), length);
}

bool reset_half_done() {
  ResetStep step = read_reset_record().step;
  return step == ResetStep::Bulletins || step == ResetStep::Files;
}

void finish_interrupted_reset(LeagueJob& job) {
  ResetRecord record = read_reset_record();
  if (record.step != ResetStep::Bulletins && record.step != ResetStep::Files) return;
  job.report.say("`Bright Cyan`Finishing the reset of the tournament that an earlier run began.\n\r");
  job.report.note("Finishing a reset that an earlier run began");
  reset_from(job, record, record.step, job.site.config.length);
}

void daily_maintenance(LeagueJob& job) {
  plat::FileLock lock;
  if (!take_lock(job, &lock)) return;
  finish_earlier_reset_locked(job);
  DayProgress progress = progress_today();
  // MAINTAIN always moves the day, unless today's advance is still being finished.
  if (!due_again(progress)) progress = DayProgress{};
  run_maintenance(job, progress);
}

bool daily_maintenance_if_due(LeagueJob& job, const char* notice) {
  // A reset that a run which died left half done is finished before anything
  // else of this run touches the player file: a caller who joins afterwards
  // joins the new tournament, and no later run removes his record.
  if (reset_half_done()) finish_earlier_reset_locked(job);
  // new_calendar_day makes a missing stamp with today's date: only a stamp
  // that was there before can show that another node has done the work.
  bool stamp_existed = plat::file_exists(date_stamp_path());
  bool due = new_calendar_day() || due_again(progress_today());
  if (!due) return false;
  plat::FileLock lock;
  if (!take_lock(job, &lock)) return false;
  // Another node may have done today's maintenance while this one waited.
  DayProgress progress = progress_today();
  if (progress.state == Progress::Done) return false;
  if (progress.state == Progress::None && stamp_existed && stamp_is_today()) return false;
  if (notice) job.report.say(notice);
  finish_earlier_reset_locked(job);
  run_maintenance(job, progress);
  return true;
}

// Ordered by the league: the reset goes ahead even when the copy fails, or
// this BBS would go on with the old tournament beside the league's new one.
void forced_reset(LeagueJob& job, ResetScope scope, int64_t ordered_at, int32_t next) {
  keep_old_tournament(job, false);
  reset_now(job, scope, ordered_at, next);
}

namespace {

void make_out_directory() {
  if (!plat::is_directory(game_path("OUT"))) plat::make_directory(game_path("OUT"));
}

}  // namespace

void reset_member_game(LeagueJob& job) {
  make_out_directory();
  reset_local_game(job, "\n\r`bright cyan`Resetting the local game\n\r");
}

void reset_whole_league(LeagueJob& job) {
  make_out_directory();
  if (!keep_old_tournament(job, true)) return;
  job.report.say("`cyan`     - Resetting the Inter-BBS League\n\r");
  job.report.note("Resetting the League");
  std::string notice;
  for (int16_t word : RESET_SIGNATURE) append_le16(&notice, word);
  if (write_whole_file(game_path("OUT/" + league_file_name("N.DAT")), notice) != WholeWrite::Written) {
    job.report.tell("`bright red`ERROR: Couldn't create the reset notice\n\r",
                    "ERROR: Couldn't create the reset notice");
  }
  process_inbound(job);
  // The league's next tournament begins here before the notice leaves,
  // so that the package carrying it is marked with the new tournament:
  // the members end theirs on taking it, and nothing of the old one that
  // is still on its way is taken into the new one anywhere.
  reset_now(job, ResetScope::League, plat::now_seconds(), next_tournament(this_tournament(job.site)));
  make_outbound_packages(job, 0);
}

void reset_lone_game(LeagueJob& job) {
  make_out_directory();
  reset_local_game(job, "`cyan`     - Resetting the local game\n\r");
}
