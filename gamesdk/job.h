// One batch job of a run (INBOUND, OUTBOUND, MAINTAIN, ...), or the league
// work a caller's run does: the Site it works for, the report its lines and
// failures go to, and what it carries from one step to the next.
#pragma once

#include <cstdint>
#include <string>

#include "core/report.h"
#include "gamesdk/site.h"

// The netmail writer's highest message number in the directory it wrote to
// last, and that directory's modification stamp when it was known.  A hub
// writes tens of thousands of messages in one run; looking at every entry
// again for each would make its night grow with the square of the league.
// While the stamp stays and the next number is free, no other writer has
// added or removed a message since, and the number is the one a full look
// would give.
struct NetmailNumbers {
  std::string dir;
  int64_t stamp = -1;
  unsigned long highest = 0;
};

struct Job {
  Job(Site& site, Report report) : site(site), report(std::move(report)) {}

  // The Site the job works for.  It reads it, but for one step: a new
  // INTERBBS.CFG from the coordinator is read into it during the inbound job.
  Site& site;
  Report report;
  // BINKLEY on the command line: packages are attached under Binkley-style
  // names.
  bool binkley_names = false;
  NetmailNumbers netmail_numbers;
  std::string program_name;  // the program's name as the kit shows it (its title)
  // The sysop watches at the console (a batch job, or local play): paths
  // may be shown, and the faults of the league file are shown as well as
  // logged.
  bool at_console = false;
};
