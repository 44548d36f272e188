// The Site of this run and the job its league work goes through.  frame/
// owns both: it reads the Site once at the start and hands it, or the job,
// to every layer below.  Only frame/ and the tests (which play a run) name
// them.
#pragma once

#include "gamesdk/site.h"
#include "league/league_job.h"

Site& run_site();
LeagueJob& run_job();

// Reads INTERBBS.CFG into the run's Site once the kit has started, so that
// QEL_ZR.CFG and the drop file are read by then: the BBS's name from the
// kit, the league from the file (its faults to the job's report, and to the
// console when the sysop watches there).  Returns what load_league returns.
int load_run_league();

// The run's next job, as a new run of the program would begin it: no
// routing stamp, no copy sent, no failure counted.  The Site stays.
void begin_new_job();

// Puts both back as the program starts: nothing read, no job begun.
void run_state_reset();
