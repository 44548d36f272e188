/*
 * Picks the league reset by the job's BBS number: 2 and up may reset the local game, 1 the league,
 * and anything else, such as 0, goes straight to reset_lone_game.
 */
#include "frame/reset_dialogue.h"

#include "doorkit/door_kit.h"
#include "league/league_jobs.h"

namespace {

// Enter is accepted but is not Y, so it means no, as the prompts' capital N says.
bool sysop_says_yes() { return od_get_answer("YN\r") == 'Y'; }

}  // namespace

void reset_dialogue(LeagueJob& job) {
  if (job.site.bbs_number >= 2) {
    job.report.say("`bright red`You are not the League Coordinator (BBS #1).\n\r");
    job.report.say("`cyan`You can not reset the Inter-BBS Tournament.\n\r\n\r");
    job.report.say("`cyan`You may reset your local game, if you want.\n\r");
    job.report.say("`bright cyan`NOTE: Your players information will not be deleted from the other BBSs\n\r");
    job.report.say("`cyan`Do you wish to reset your local game (y/N)? ");
    if (sysop_says_yes()) reset_member_game(job);
    return;
  }
  if (job.site.bbs_number == 1) {
    job.report.say("`cyan`Are you sure you want to reset the league (y/N)? ");
    if (sysop_says_yes()) reset_whole_league(job);
    return;
  }
  reset_lone_game(job);
}
