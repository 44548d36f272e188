// The league layer's share of the program-wide state, and its one reset.
//
// What it holds (declared beside the code that owns it):
//   route_record       league/route_record.h: the one in-memory routing
//                      stamp, filled before a package is written and by each
//                      stamp received (a written stamp keeps the arrival
//                      times of the last one read)
//   last_send_result   league/league_exchange.h: the netmail result of the
//                      latest package copy sent
//   league_job_failure league/league_jobs.h: a job of this run left work for
//                      the next run
//
// The package an inbound run is working on goes from step to step as an
// argument and is no state of the layer.
#pragma once

// Puts all of the above back as the program starts: an empty stamp and no
// send made.
void league_state_reset();
