// Sending a package to its destinations exactly once, across crashes: each
// destination gets one copy in OUTBOUND and one netmail for it, never none
// and never two, however often the run that sends it dies and starts again.
//
// A package on its way out is an entry, a directory that holds:
//   PACKAGE.ZIP   the package
//   SENDS         one line a destination, "<league number> <state> <copy>":
//                   planned  nothing made yet
//                   copying  the copy <copy> may be there, whole or not
//                   copied   <copy> is whole; its netmail may have been written
//                   sent     its netmail is written
//                 replaced whole (durable_file.h) at each step.
//   TAG           what made it (the daily maintenance that made it), if told;
//                 the tag of the latest own entry sent whole is kept in
//                 QEL_ZR_O.DAT.
// This BBS's own packages and those forwarded through send_package wait in
// OUTBOUND/SENDING/<id>/; a package the inbound job forwards is sent from
// its entry there (league/package_journal.h).  An entry goes once every
// destination is sent.
//
// Own packages are made without a moment in which a crash could lose or
// double what waits in OUT: its files are first moved (one rename each)
// into OUTBOUND/PACKING/FILES/, zipped from there, and the whole packing
// directory then becomes the entry in one rename.  A packing directory that
// a dead run left is packed and sent first; OUTBOUND/TEMPFILE.ZIP, the work
// archive, is made again from it and never added to.
#pragma once

#include <string>
#include <vector>

#include "gamesdk/league_config.h"

std::string sending_directory();  // OUTBOUND/SENDING/
std::string packing_directory();  // OUTBOUND/PACKING/

// Writes the plan for `destinations` into `entry` (all planned).
bool plan_copies(const std::string& entry, const std::vector<LeagueNode>& destinations);
bool has_plan(const std::string& entry);

struct SendOutcome {
  int last_result = 0;  // the netmail result of the latest copy sent in this call
  int sent = 0;         // destinations sent in this call
  int pending = 0;      // destinations still not sent (kept for the next run)
};
// Sends the planned copies of `package` that are not sent yet.  With
// `routing_notice` the first copy made is announced as a copy for routing.
SendOutcome send_planned_copies(const std::string& entry, const std::string& package, bool routing_notice);

// Moves what waits in OUT into a new entry (zipped with FROMBBS.DAT) planned
// for `destinations`, tagged with `tag`.  "" when OUT holds nothing.
std::string pack_own_package(const std::vector<LeagueNode>& destinations, const std::string& tag);
// A packing directory left by a run that died: packed and made an entry
// for `destinations`.  "" when there is none.
std::string finish_interrupted_packing(const std::vector<LeagueNode>& destinations);
// Makes `received` (moved into it) an entry planned for `destinations`.
std::string take_for_forwarding(const std::string& received, const std::vector<LeagueNode>& destinations);

// Sends what every entry of OUTBOUND/SENDING still owes, oldest first.
void resume_pending_sends();
// True once a package tagged `tag` has been made (sent or still waiting).
bool own_package_made(const std::string& tag);
// Sends the entry and removes it when every destination is sent.  A tag in
// it is kept as the latest package made.
SendOutcome send_entry(const std::string& entry, bool routing_notice);
