// The packages the inbound job has taken, from the moment their players are
// merged until every effect of them is done: the messages in their
// mailboxes, a reset the coordinator ordered, the copies forwarded.  A run
// that dies at any point leaves the entry, and the next run finishes it,
// without doing again what was done.
//
// The players and the routing stamp are taken before the entry is made;
// doing them again is harmless (the merge gives the same file), so a run
// that dies before the entry exists leaves the package in the inbound
// directory to be taken again.  The entry is made in one rename of the
// directory the package was unpacked into, IN/TAKEN/<id>/, which then holds:
//   PACKAGE.ZIP    a copy of the package as it arrived, to forward
//   QEL_ZR_M.<n>   the messages for this BBS, until they are planned
//   QEL_ZR_N.DAT   a reset notice of the coordinator, until obeyed
//   STATE          "<maker> <created> <hash> <players> <sender> <address> <step>
//                  <tournament> <hold> <forwarded>" (the package's tournament
//                  mark, 0: none; whether it is held for that tournament;
//                  whether its copies are all sent)
//   MAIL.DAT       the messages planned for delivery, mailbox by mailbox,
//   MAILPLAN       and one line a mailbox: "<done> <account> <length before>
//                  <offset> <size> <count> <handle>"
//   SENDS          the forwarding plan (league/package_send.h)
// STATE is written as the entry is made and again only once a reset the
// package ordered is made (doing any other step again finds nothing left to
// do); MAIL.DAT and MAILPLAN only when there are messages for this BBS.
// Each of STATE, MAILPLAN and SENDS is replaced whole when written.  The
// entries of one run are made together (their files forced to the disk in
// one flush, then one rename each), and their copies forwarded together.  A
// mailbox whose batch may or may not have been appended when a run died is
// searched for that batch from the length it had before, so that a message
// is delivered once.
#pragma once

#include <string>
#include <vector>

#include "league/package_history.h"
#include "records/player_file.h"

struct LeagueJob;
struct Site;

// A package of a tournament older than this BBS's starts at Forward: it is
// only passed on.  One of a newer tournament (league/tournament_mark.h)
// starts at Forward too and is Held once its copies are sent; when this BBS
// reaches its tournament its players are merged and it goes on from
// Messages, and when this BBS has passed it, it is dropped.
enum class TakenStep { Messages, Reset, Forward, Held, Finished };

struct TakenPackage {
  std::string entry;  // ends in "/"
  PackageMark mark;
  int sender = 0;
  bool has_address = false;
  TakenStep step = TakenStep::Messages;
  int32_t tournament = 0;  // its tournament mark; 0 without one
  bool hold = false;       // of a newer tournament: kept after forwarding
  bool forwarded = false;  // its copies are all sent (a held package's)
};

std::string taken_directory();  // IN/TAKEN/

// A package to be made an entry: `staging` holds its unpacked files (ends
// in "/"), `package` is the file as it arrived.
struct TakenStaging {
  std::string staging;
  std::string package;
  TakenPackage* taken;
};
// Makes the stagings, in order, the entries of their taken packages: the
// files of all of them written and forced to the disk together, then one
// rename each.  Returns how many (from the first) were made entries; the
// rest (reported) are still to be taken.
[[nodiscard]] size_t commit_taken_packages(LeagueJob& job, const std::vector<TakenStaging>& stagings);

// The entries that a run which died left, oldest first.
std::vector<TakenPackage> taken_packages(const LeagueJob& job);

// The players of this BBS that league messages may be for, read from
// PLAYER.DAT when the first package that a run finishes needs them and kept
// for the others.  A message can only be for a player who was here when its
// sender last heard from this BBS, so neither the players merged meanwhile
// (all of other BBSs) nor a caller joining meanwhile changes where one goes.
// A reset forgets them.
class MessageRecipients {
 public:
  const std::vector<PlayerEntry>& players(const Site& site);
  void forget() { loaded_ = false; }

 private:
  bool loaded_ = false;
  std::vector<PlayerEntry> players_;
};

// Does the steps that remain and removes the entry.  False when a step
// could not be done for a local reason (reported): the entry stays for the
// next run.  The packages finished together share `recipients` (none: the
// package reads them for itself).
[[nodiscard]] bool finish_taken_package(LeagueJob& job, TakenPackage* taken, MessageRecipients* recipients = nullptr);
// The same for several packages, in order, their copies forwarded in the
// same steps for all of them (league/package_send.h), so that a run costs
// the same few forced writes however many packages it takes.  False when
// some could not be finished; those wait for the next run.
[[nodiscard]] bool finish_taken_packages(LeagueJob& job, const std::vector<TakenPackage*>& taken,
                                         MessageRecipients* recipients = nullptr);

// Delivers the messages for this BBS that the directory `dir` holds (its
// QEL_ZR_M.<n>), each once even across a run that dies meanwhile.  They are
// of a package made by BBS `maker`: a message from a player of another BBS
// is refused (a console line and a log line name both); with -1 (no maker
// known) none is.  False when some could not be delivered for a local
// reason; they wait in `dir`.
bool deliver_package_messages(const LeagueJob& job, const std::string& dir, int maker);
