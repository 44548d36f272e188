// RESET's questions to the sysop.
#pragma once

#include "league/league_job.h"

// A member BBS is told it may reset its local game alone and asked whether
// to; the coordinator is asked whether to reset the league; a BBS outside a
// league resets its game without a question.
void reset_dialogue(LeagueJob& job);
