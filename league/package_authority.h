// Who may speak for whom in the league: which received packages are taken
// at all, whose players a package may change, and whether it carries the
// coordinator's authority (a reset notice, INTERBBS.CFG, screen files).
//
// Every league, signed or not:
//   - the sender (the BBS FROMBBS.DAT names, which last packed or forwarded
//     the package) must be a BBS of the node list other than this one;
//   - a package changes only the players whose home is its maker, and never
//     this BBS's own (player_merge.h).
// A league without keys takes the maker from the routing stamp, so it also
// refuses a stamp the league's routing rules make impossible: a maker that
// is no BBS of the league or is this BBS, or a maker other than the sender
// when the sender does not pass packages on to this BBS (in a wagon wheel
// only the hub does; otherwise a BBS this one is linked with).  Such a
// league trusts the addresses that senders name; only keys prove them.
// A signed league (INTERBBS.CFG lists LinkKey lines) takes only packages
// signed by a listed BBS whose key checks, and the signer is the maker.
// Their signed routing stamp dates them: one without a stamp, or made longer
// ago than the package history remembers (HISTORY_KEEP_SECONDS), is refused,
// so that a genuine package kept and sent again a year on is not taken twice.
// In a signed league only the signature speaks for the coordinator: what
// FROMBBS.DAT names (a hub rewrites it on every forward) never does.
//
// A refused package changes nothing and is not passed on: it goes to the
// folder REFUSED in the game directory with a reason file beside it, and a
// console line and a log line name its file, its claimed sender and the
// reason.  REFUSED keeps each file for 30 days.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "league/archiver.h"
#include "league/package_signature.h"

// The sender as FROMBBS.DAT names it.
struct PackageSender {
  bool named = false;    // FROMBBS.DAT was there and named an address
  std::string address;   // as written
  int number = 0;        // its league number when it is a BBS of the node list, else this BBS's
  bool member = false;   // it is
};

struct PackageVerdict {
  bool accepted = false;
  std::string why;           // when refused
  bool is_signed = false;    // a valid signature of a listed BBS proves the maker
  int maker = -1;            // whose players it may change; -1 nobody's (no maker known)
  bool coordinator = false;  // made by the coordinator, BBS 1
  bool has_stamp = false;    // it carries a whole routing stamp,
  int32_t stamp_created = 0; // made at this time
};

PackageVerdict judge_package(const Site& site, const std::string& quarantine, const PackageMembers& members,
                             const PackageSender& sender);

// True when a package whose stamp was made at `created` is too old to be
// taken at `now`: the history may have forgotten it.
bool package_too_old(int32_t created, int64_t now);

// A reset notice counts once: a package whose stamp is not newer than that
// of the last notice taken (a copy of an old package sent again, signature
// and all) orders nothing.  The time is kept in QEL_ZR_N.LST.  True, and the
// time noted, when the notice of `verdict`'s package is the newest.
bool take_reset_notice_once(const LeagueJob& job, const PackageVerdict& verdict);
// The two halves of it, for the inbound job, which checks the notice when
// it takes the package and notes its time only when the reset is made: a
// run that dies in between must not leave the notice counted but unobeyed.
bool reset_notice_is_newest(const PackageVerdict& verdict);
void note_reset_notice(const LeagueJob& job, int32_t stamp_created);

// The sender a FROMBBS.DAT of `address` names (its first word): a BBS of
// the node list when one has that address; nobody when it is empty.
PackageSender sender_of_address(const Site& site, const std::string& address);
// Why `sender` may not send this BBS anything ("" when it may): FROMBBS.DAT
// must name a BBS of the league other than this one.
std::string sender_refusal(const Site& site, const PackageSender& sender);
// The same for a bundle, which only a BBS that passes packages on to this
// one makes (in a wagon wheel the hub; otherwise a BBS linked with this one).
std::string bundle_sender_refusal(const Site& site, const PackageSender& sender);

// The most bytes of a FROMBBS.DAT: one address.
constexpr uint64_t ADDRESS_FILE_CAP = 1024;

enum class SenderRead { Read, NoRoom };
// The sender that the FROMBBS.DAT member of the archive at `archive` names,
// read before anything else of it is unpacked: that member alone, when it
// is a plain file of an address's size, is unpacked into a directory of its
// own in the game directory and removed again.  An archive without such a
// member names nobody.  NoRoom when the disk has no room to unpack it (the
// archive is then not to be judged by it).
SenderRead read_listed_sender(const LeagueJob& job, const std::string& archive,
                              const std::vector<ArchiveMember>& members, PackageSender* sender);

// The folder of refused packages.
std::string refused_directory();
// How long a refused file stays in REFUSED: by the time of its reason file.
constexpr int64_t REFUSED_KEEP_SECONDS = 30ll * 24 * 3600;
// The reason file beside a refused file NAME in REFUSED is NAME.WHY: the
// file's name, where it came from, its claimed sender, the time and the
// reason, as text.
constexpr const char* REFUSED_REASON_SUFFIX = ".WHY";
// Moves `package` into REFUSED (under its own name, or with a number added
// when that is taken) with its reason file, and prints and logs a line that
// names it, its claimed sender and the reason.  Nothing refused is ever
// deleted: a package that cannot be kept there (a full disk) stays where it
// is, the job says so, its report counts the failure, and false is
// returned.
bool refuse_package_file(LeagueJob& job, const std::string& package, const PackageSender& sender,
                         const std::string& why);
// Removes what has been in REFUSED longer than REFUSED_KEEP_SECONDS (by its
// reason file's time, or its own when it has none), with a log line.
void trim_refused_directory(const LeagueJob& job);

// A coordinator's INTERBBS.CFG must never lock the league out of the
// coordinator.  Why the coordinator may not send the file at `path` ("" when
// it may): in a signed league (or when the file lists keys) the file must
// list, for BBS 1 and for it alone, this BBS's key in use (QEL_ZR.KEY), as
// its LinkKey or its LinkNextKey.
std::string coordinator_file_refusal(const Site& site, const std::string& path);
// Why a member may not install the INTERBBS.CFG at `path` that came in the
// coordinator's package unpacked in `quarantine` ("" when it may): a file
// that lists keys must list one for BBS 1 under which that package's own
// signature still counts; under any other file the coordinator's next
// package, and every mended file, would be refused.
std::string league_file_refusal(const std::string& quarantine, const PackageMembers& members,
                                const std::string& path);

// The daily maintenance's word on the league's keys (once per MAINTAIN):
// an unsigned league logs that its packages are unsigned; a signed league
// names what keeps its packages from being taken (a BBS without a usable
// LinkKey, this BBS without its key or with a key that is not the listed one,
// a next key of this BBS that is not listed yet).
void report_league_signing(const LeagueJob& job);
