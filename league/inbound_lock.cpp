#include "league/inbound_lock.h"

#include <cstdio>

#include "core/game.h"
#include "core/text.h"
#include "league/league_exchange.h"
#include "league/league_jobs.h"
#include "platform/platform.h"
#include "league/league_job.h"

namespace {

// The lock file is held once per program; nested holders only count.
plat::FileLock lock_file;
int holders = 0;

}  // namespace

LeagueLock::~LeagueLock() {
  if (!held_) return;
  held_ = false;
  // With two nested holders, the first to go leaves 1 and the file stays locked.
  if (--holders == 0) lock_file.release();
}

bool LeagueLock::acquire(LeagueJob& job, const char* what) {
  if (held_) return true;
  const std::string path = game_path(league_file_name("I.LCK"));
  if (holders == 0 && !lock_file.acquire(path, LEAGUE_LOCK_WAIT_MS)) {
    if (lock_file.error() == 0) {
      job.report.sayf("`bright red`Another node is still taking in or sending league packages; %s is not done now.\n\r",
                      what);
      job.report.note(formatted("League job skipped (%s): another node holds the league lock", what));
    } else {
      const std::string why = plat::error_text(lock_file.error());
      job.report.sayf("`bright red`ERROR: Cannot use the league lock %s: %s; %s is not done now.\n\r", path.c_str(),
                      why.c_str(), what);
      job.report.note(formatted("ERROR: League job not done (%s): cannot use the league lock %s: %s", what,
                                path.c_str(), why.c_str()));
    }
    // The job that asked for the lock is not done: the run ends as a failure.
    job.report.count_failure();
    return false;
  }
  ++holders;
  held_ = true;
  return true;
}
