// The league's batch jobs: daily maintenance, reset, packages in and out, the
// routing report and the top-15 bulletins.
#pragma once

#include <string>

#include "league/league_job.h"

void daily_maintenance();
// Ends the tournament once its last day has passed: the last-game bulletins,
// then the reset of its files.
void tournament_end_check();
void reset_league();
void process_inbound();
void make_outbound_packages(LeagueJob& job, int full);
// The same, naming what made the package (see send_package).
void make_outbound_packages(LeagueJob& job, int full, const std::string& tag);
void make_routing_bulletins();
void make_top15_bulletins(int last);
// The league table (league/league_health.h): LEAGUE prints it and writes
// LEAGUE.HTM when the HTML scoreboard is on; the maintenance writes the page.
void show_league_health();
void write_league_health_page();
// The new-day maintenance of the door run and of the sysop jobs: runs daily
// maintenance when a new calendar day has begun (or when today's ended
// early), printing `notice` first; once per calendar day however many
// nodes ask at the same moment.  True when it ran.
bool daily_maintenance_if_due(const char* notice);
