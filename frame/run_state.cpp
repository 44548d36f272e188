/*
 * Keeps the run's Site and LeagueJob as function statics, built on first use, and loads, renews or
 * resets them in place, so references handed out earlier stay valid.
 */
#include "frame/run_state.h"

#include "doorkit/door_kit.h"
#include "frame/kit_report.h"
#include "gamesdk/league_config.h"

Site& run_site() {
  static Site site;
  return site;
}

LeagueJob& run_job() {
  static LeagueJob job(run_site(), kit_report());
  return job;
}

int load_run_league() {
  Site& site = run_site();
  LeagueJob& job = run_job();
  // The name and the console flag are taken from the kit first, because load_league is given both
  // objects' values.
  site.bbs_name = od_control.system_name;
  job.at_console = od_control.local_mode;
  return load_league(site, job.report, job.at_console);
}

void begin_new_job() {
  LeagueJob& job = run_job();
  job.report = kit_report();
  job.route = RouteRecord{};
  job.last_send_result = 0;
}

void run_state_reset() {
  run_site() = Site{};
  LeagueJob& job = run_job();
  job.report = kit_report();
  job.binkley_names = false;
  job.netmail_numbers = NetmailNumbers{};
  job.program_name.clear();
  job.at_console = false;
  job.route = RouteRecord{};
  job.last_send_result = 0;
}
