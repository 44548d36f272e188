/*
 * Resets the league layer's state by passing the call to run_job_reset.
 */
#include "league/state.h"

#include "league/league_job.h"

void league_state_reset() { run_job_reset(); }
