// The gamesdk layer's share of the program-wide state, and its one reset.
//
// What it holds (declared beside the code that owns it):
//   netmail_context    the netmail writer's settings and the league node
//                      list from INTERBBS.CFG                gamesdk/league_config.h
//   this_bbs_number    this BBS's league number, 0 for none  gamesdk/league_config.h
//   use_wagon_wheel    the wagon-wheel switch                gamesdk/league_config.h
//   check_for_dupes    the duplicate-player switch           gamesdk/league_config.h
//   league_keys        the LinkKey lines of INTERBBS.CFG     gamesdk/league_keys.h
#pragma once

// Puts all of the above back as the program starts: no league read, the
// switches at their defaults (wagon wheel off, duplicate checks on), no
// keys listed.
void gamesdk_state_reset();
