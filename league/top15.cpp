// Placeholder until this job is built.
#include "league/league_jobs.h"
void make_top15_bulletins(int) {}
