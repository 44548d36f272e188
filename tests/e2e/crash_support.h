// A maintenance run that the disk seam stops at one step, in a child
// process, as a kill or a power cut would stop it: what it leaves is then
// the next run's.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <string>

#include "core/game.h"
#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "frame/program_state.h"
#include "league/league_jobs.h"
#include "platform/file_faults.h"
#include "frame/run_state.h"

namespace crash_support {

// The program as a new run of it starts, in the game directory `dir` with
// the Windows build's rules: everything the last run held is gone.  The
// caller then sets the run's configuration.
inline void start_program(const std::string& dir) {
  od_test_end();
  reset_program_state();
  game_dir = dir;
  build_rules = BuildRules::Windows;
  od_test_begin(false);
  od_control.before_exit = nullptr;
}

// The day's maintenance as a caller's day check starts it; its ending
// through od_exit ends only it.
inline void day_check() {
  try {
    daily_maintenance_if_due(run_job(), nullptr);
  } catch (const OdExitCalled&) {
  }
}

// The fault `crash` as a power cut (its tears seeded by `seed`).
inline plat::FileFault as_power_cut(plat::FileFault crash, unsigned seed) {
  crash.power_cut = true;
  crash.tear_seed = seed;
  return crash;
}

// The exit status of a day check in a child process that `fault` ends.
inline int day_check_stopped_by(const plat::FileFault& fault) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    plat::FileFaults faults;
    faults.fail(fault);
    day_check();
    std::_Exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace crash_support
