// The league's part of a job: besides the Site, the report and the netmail
// numbers (gamesdk/job.h), the routing stamp of the package being made or
// read and the netmail result of the latest package copy sent.
#pragma once

#include "gamesdk/job.h"
#include "league/route_record.h"

struct LeagueJob : Job {
  using Job::Job;

  // The routing stamp: filled before a package is written and by each stamp
  // received (a written stamp keeps the arrival times of the last one read).
  RouteRecord route;
  // The netmail result of the latest package copy sent (0 before any).  The
  // end of every send shows it, also of a send that reached no destination
  // itself.
  int last_send_result = 0;
};
