// The sysop's broadcast: one netmail message, optionally with a file
// attached, to the sysop of every other BBS of the league.  The sysop is
// asked for it in frame/ (frame/broadcast_dialogue.h).
#pragma once

#include <string>

#include "league/league_job.h"

struct SysopBroadcast {
  // With `attach` the subject is the full path of a file the message
  // attaches, which stays where it is after sending.
  bool attach = false;
  std::string subject;
  std::string text;
};

// Sends `message` from "Sysop" to "Sysop" of every BBS of the league but
// this one, and shows how it went.
void broadcast_sysop_message(LeagueJob& job, const SysopBroadcast& message);
