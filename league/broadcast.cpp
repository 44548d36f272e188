// Placeholder until this job is built.
#include "league/league_jobs.h"
void broadcast_sysop_message() {}
