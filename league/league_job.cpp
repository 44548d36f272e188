/*
 * Keeps the process's single league job, tied to the run's site and the door kit's screen and log,
 * and clears its state for another run.
 */
#include "league/league_job.h"

#include "doorkit/door_kit.h"

namespace {

Report kit_lines() {
  return Report([](const std::string& text) { od_disp_str(text.c_str()); },
                [](const std::string& line) { od_log_write(line.c_str()); });
}

}  // namespace

LeagueJob& run_job() {
  static LeagueJob job(run_site(), kit_lines());
  return job;
}

void run_job_reset() {
  // The object itself stays, so references already taken to it remain valid.
  LeagueJob& job = run_job();
  job.report = kit_lines();
  job.binkley_names = false;
  job.netmail_numbers = NetmailNumbers{};
  job.route = RouteRecord{};
  job.last_send_result = 0;
}
