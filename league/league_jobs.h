// The league's batch jobs: daily maintenance, reset, packages in and out, the
// routing report and the top-15 bulletins.
#pragma once

#include <string>

struct LeagueJob;

void daily_maintenance(LeagueJob& job);
// Ends the tournament once its last day has passed: the last-game bulletins,
// then the reset of its files.
void tournament_end_check(LeagueJob& job);
// RESET's three kinds, once the sysop has said yes (frame/reset_dialogue.h
// asks): a member BBS resets its local game alone, the coordinator the
// league (the notice goes out with the new tournament's package), and a
// BBS outside a league its game.
void reset_member_game(LeagueJob& job);
void reset_whole_league(LeagueJob& job);
void reset_lone_game(LeagueJob& job);
void process_inbound(LeagueJob& job);
void make_outbound_packages(LeagueJob& job, int full);
// The same, naming what made the package (see send_package).
void make_outbound_packages(LeagueJob& job, int full, const std::string& tag);
void make_routing_bulletins(LeagueJob& job);
void make_top15_bulletins(LeagueJob& job, int last);
// The same, the HTML page telling of a tournament of `length` days (below
// 0: one ended by a reset) in place of the Site's length.
void make_top15_bulletins(LeagueJob& job, int last, int length);
// The league table (league/league_health.h): LEAGUE prints it and writes
// LEAGUE.HTM when the HTML scoreboard is on; the maintenance writes the page.
void show_league_health(LeagueJob& job);
void write_league_health_page(LeagueJob& job);
// The new-day maintenance of the door run and of the sysop jobs: runs daily
// maintenance when a new calendar day has begun (or when today's ended
// early), printing `notice` first; once per calendar day however many
// nodes ask at the same moment.  True when it ran.
bool daily_maintenance_if_due(LeagueJob& job, const char* notice);
