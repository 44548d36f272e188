// Placeholder until this job is built.
#include "league/league_jobs.h"
void daily_maintenance() {}
void reset_league() {}
