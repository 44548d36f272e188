// SENDALL: the sysop is asked for a broadcast to the league (a subject, or a
// file to attach, and the text) and it is sent (league/broadcast.h).
#pragma once

#include "league/league_job.h"

void broadcast_dialogue(LeagueJob& job);
