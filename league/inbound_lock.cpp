/*
 * Lets one node at a time handle league packages, through a single file lock that the program's
 * LeagueLock objects share.
 */
#include "league/inbound_lock.h"

#include <cstdio>

#include "core/game.h"
#include "doorkit/door_kit.h"
#include "league/league_exchange.h"
#include "platform/platform.h"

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

bool LeagueLock::acquire(const char* job) {
  if (held_) return true;
  // Only the first holder waits on the file; failure leaves held_ false, so the destructor
  // releases nothing.
  if (holders == 0 && !lock_file.acquire(game_path(league_file_name("I.LCK")), LEAGUE_LOCK_WAIT_MS)) {
    od_printf("`bright red`Another node is still taking in or sending league packages; %s is not done now.\n\r", job);
    char line[160];
    std::snprintf(line, sizeof line, "League job skipped (%s): another node holds the league lock", job);
    od_log_write(line);
    return false;
  }
  ++holders;
  held_ = true;
  return true;
}
