// The frame layer's share of the program-wide state, and its one reset.
//
// What it holds (declared beside the code that owns it):
//   caller_record   the caller's record, from login to the end   frame/login.h
//   player_loaded   the caller's record is held in memory        frame/login.h
//   the ONLINE file held open for the call                       frame/login.h
//   run_paths       the paths zarlo_main derived for this run    frame/startup.h
//   the start of the call, for the log's leaving line             frame/call_log.h
//   run_site, run_job  the Site of the run and its job          frame/run_state.h
// and it hands the records layer its reaction to a player file that cannot
// be opened (hand_down_failure_reactions, frame/startup.h).
#pragma once

// Puts all of the above back as the program starts: no caller, no ONLINE
// file held, no paths derived, no Site read, no job begun, the reaction
// handed down.
void frame_state_reset();
