// The word of league_membership.h.
#include "league/league_membership.h"

#include <string>

#include "core/game.h"
#include "core/text.h"
#include "gamesdk/league_config.h"
#include "platform/platform.h"
#include "league/league_job.h"

void report_league_membership(const LeagueJob& job) {
  if (job.site.bbs_number != 0 || job.site.config.refused_league[0]) return;
  // Number 0 is normal for a game outside a league, so without the file there is nothing to
  // report.
  if (!plat::is_regular_file(plat::find_file_nocase(game_dir, "INTERBBS.CFG"))) return;  // a game of its own
  // The address goes to both screen and log, so it is made printable first; an empty one is
  // replaced by words below.
  const std::string address = printable_text(job.site.config.this_bbs_address, sizeof job.site.config.this_bbs_address);
  const std::string line = "The league does not list this BBS: INTERBBS.CFG has no block with a league number for "
                           "its address " + (address.empty() ? std::string("(none in QEL_ZR.CFG)") : address) +
                           ". Ask the League Coordinator whether it is still a member.";
  // Passed as an argument, so a percent sign in the address is not read as a format.
  job.report.sayf("`bright red`     - %s\n\r", line.c_str());
  job.report.note(line);
}
