/*
 * Sets, reads and clears the flag for a failed league job, resetting it together with the route
 * stamp and send result.
 */
#include "league/state.h"

#include "league/league_exchange.h"
#include "league/league_jobs.h"
#include "league/route_record.h"

bool league_job_failure = false;

void league_state_reset() {
  route_record = RouteRecord{};
  last_send_result = 0;
  league_job_failure = false;
}

void note_league_job_failure() { league_job_failure = true; }
bool league_job_failed() { return league_job_failure; }
