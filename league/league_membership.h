// Whether the league still lists this BBS.
#pragma once

struct LeagueJob;

// The daily maintenance's word on this BBS's place in the league (once per
// MAINTAIN): when INTERBBS.CFG is there but gives no league number to this
// BBS's address (QEL_ZR.CFG's), the coordinator's file no longer lists it,
// or never did under that address, and a console line and a log line say so.
void report_league_membership(const LeagueJob& job);
