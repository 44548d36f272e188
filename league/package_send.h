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
// A package's copies are sent in steps, each done for all its destinations
// at once, so that a package costs the same few forced writes however many
// destinations it has:
//   1. every destination gets a free name as the plan is made (or, for one
//      left planned, before its copy is made); the plan is written once
//      (copying);
//   2. every copy is made, then all are forced to the disk in one flush;
//      the plan is written once (copied);
//   3. every netmail is written under a work name the mailer does not read,
//      all are forced to the disk in one flush, and only then each gets its
//      number (gamesdk/netmail/netmail.h, NetmailBatch);
//   4. the entry goes; while a destination is still owed a copy the plan is
//      written once more, and only then are the copies whose netmail failed
//      removed.
// The packages the inbound job forwards in one run go through these steps
// together: one flush of all their plans, of all their copies, of all their
// netmails.
// With bundles (send_planned_copies' `bundled`), the packages owed to one
// destination are first made one bundle, an entry of its own in
// OUTBOUND/SENDING whose SOURCES lists the entries of the packages in it:
// made whole in OUTBOUND/BUNDLING/<id>/ (forced to the disk with the other
// bundles of the run), committed by one rename, and only then marked sent
// for that destination in the plans of its packages.  A run that dies
// before the rename leaves them owed; after it, the next run marks them
// from SOURCES before anything is sent.
// A run that dies at any point leaves a plan that the next run finishes
// from: a copying copy is made again; for the copied ones the netmail
// directory is looked at once, a copy whose netmail is there (or which the
// mailer has sent already) counts as sent, and netmails a run wrote but
// never numbered are removed and written again.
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
#include "league/league_job.h"

std::string sending_directory();  // OUTBOUND/SENDING/
std::string packing_directory();  // OUTBOUND/PACKING/

// Writes the plan for `destinations` into `entry`, each copy named (copying),
// the files of `forced_with` (written outside the file seam) forced with it.
[[nodiscard]] bool plan_copies(const LeagueJob& job, const std::string& entry,
                               const std::vector<LeagueNode>& destinations,
                               const std::vector<std::string>& forced_with = {});
bool has_plan(const std::string& entry);

struct SendOutcome {
  int last_result = 0;  // the netmail result of the latest copy sent in this call
  int sent = 0;         // destinations sent in this call
  int pending = 0;      // destinations still not sent (kept for the next run)
};
// Sends the planned copies of `package` that are not sent yet.  With
// `routing_notice` the first copy made is announced as a copy for routing.
// Once every destination is sent (pending 0) the plan is not written again:
// the caller removes the entry (a plan left says "copied", which the next
// run would find sent).
SendOutcome send_planned_copies(LeagueJob& job, const std::string& entry, const std::string& package,
                                bool routing_notice);
// A package to send with others: its entry, the package file, and (when
// the entry has no plan yet) the destinations to plan it for.  `stamped`,
// when given, is a restamped copy of the package beside it: forced to the
// disk with the new plan, it replaces the package just before the plan
// takes its name.
struct PlannedSend {
  std::string entry;
  std::string package;
  const std::vector<LeagueNode>* destinations = nullptr;
  std::string stamped = {};
};
// Sends the copies of several packages in the same steps, each step done for
// all of them at once: a plan is made for every entry without one, and the
// plans, the copies and the netmails are each forced to the disk in one
// flush for the whole lot.  One outcome for each, in order.  `bundled`: the
// packages owed to the same destination go to it in bundles
// (league/package_bundle.h), each bundle an entry of its own, sent in the
// same steps; a package whose copy there may be made already goes alone.
std::vector<SendOutcome> send_planned_copies(LeagueJob& job, const std::vector<PlannedSend>& sends,
                                             bool routing_notice, bool bundled = false);

// Moves what waits in OUT into a new entry (zipped with FROMBBS.DAT) planned
// for `destinations`, tagged with `tag`.  "" when OUT holds nothing.
std::string pack_own_package(LeagueJob& job, const std::vector<LeagueNode>& destinations, const std::string& tag);
// A packing directory left by a run that died: packed and made an entry
// for `destinations`.  "" when there is none.
std::string finish_interrupted_packing(LeagueJob& job, const std::vector<LeagueNode>& destinations);
// Makes `received` (moved into it) an entry planned for `destinations`.
std::string take_for_forwarding(LeagueJob& job, const std::string& received,
                                const std::vector<LeagueNode>& destinations);

// Sends what every entry of OUTBOUND/SENDING still owes, oldest first.
void resume_pending_sends(LeagueJob& job);
// True once a package tagged `tag` has been made (sent or still waiting).
bool own_package_made(const std::string& tag);
// Sends the entry and removes it when every destination is sent.  A tag in
// it is kept as the latest package made.
SendOutcome send_entry(LeagueJob& job, const std::string& entry, bool routing_notice);
