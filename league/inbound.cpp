// Inbound processing: every league package the mailer left in the inbound
// directory is judged from its archive listing, unpacked (one archiver run)
// into a private quarantine directory, and only the league files it may
// carry are used: the routing stamp, the players and this BBS's messages,
// and from the coordinator its extras.  Then the players are merged, the
// messages delivered, the package forwarded, and a reset ordered by the
// coordinator obeyed.
//
// Exactly once: a package is known by its mark (league/package_history.h);
// one seen before is deleted unused.  The waiting packages are taken oldest
// first by their makers' stamps, and one made before the league's last
// reset is refused (league/reset_record.h).  They are taken in batches: the
// players of all the packages of a batch are merged in one pass over
// PLAYER.DAT, with the result of taking them one by one, and only a package
// whose coordinator orders a reset ends a batch early.  From the merge of
// its players on, a package is kept in its entry of IN/TAKEN until every
// effect of it is done (league/package_journal.h), so that a run that dies
// anywhere is finished by the next; the whole job runs under the league lock
// (league/inbound_lock.h).  A step that fails for a local reason (a full
// disk) leaves the package for the next run and is reported, never taken
// for a fault of the package.
//
// Authority (league/package_authority.h): a package whose sender is no BBS
// of the league, or which the league's routing rules or keys show to be
// forged, is refused before anything of it is used or passed on.
// FROMBBS.DAT names only the BBS that last packed or forwarded a package (a
// wagon-wheel hub forwards every member's package under its own address), so
// the maker -- whose players the package may change, and whether it speaks
// for the coordinator -- comes from the package's signature in a signed
// league and from its routing stamp otherwise; forwarding leaves both
// untouched.
//
// A bundle (league/package_bundle.h) is judged, by its listing and its
// sender, and opened before anything else is listed: its packages join the
// others in the inbound directory and are judged, ordered and taken each as
// if it had come alone.
//
// Nothing refused is deleted: it goes to REFUSED with a reason file
// (league/package_authority.h), or stays where it is when it cannot be
// moved there.  A package that the league's configuration refuses (its
// sender, its maker or its signature) goes there only after the others are
// taken: when they put the coordinator's new INTERBBS.CFG in place, that file
// is loaded and judges it again, so that a new member's first package, or a
// member's first under a new key, counts in the run that brings its key.
// A package whose listing cannot be read may be one a mailer is still
// writing in place: it waits in the inbound directory for six
// hours after it was last written before it is refused.  A second package
// of a name already in the inbound directory comes as binkd keeps it, with
// ".1", ".2", ... added, and is taken like any other.
//
// A package is judged before the history is asked about it, and its mark
// holds the maker so judged: a forged copy is refused as it stands and never
// enters the history, so it cannot make the genuine package a "repeat".
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "core/byte_order.h"
#include "core/report.h"
#include "core/durable_file.h"
#include "core/game.h"
#include "core/text.h"
#include "core/whole_file.h"
#include "gamesdk/league_config.h"
#include "gamesdk/league_keys.h"
#include "gamesdk/net_address.h"
#include "league/archiver.h"
#include "league/inbound_lock.h"
#include "league/league_exchange.h"
#include "league/league_health.h"
#include "league/league_jobs.h"
#include "league/package_authority.h"
#include "league/package_bundle.h"
#include "league/package_history.h"
#include "league/package_journal.h"
#include "league/package_order.h"
#include "league/package_send.h"
#include "league/player_merge.h"
#include "league/reset_record.h"
#include "league/route_record.h"
#include "league/tournament_mark.h"
#include "messages/mailbox.h"
#include "platform/platform.h"
#include "records/player_file.h"
#include "records/player_record.h"
#include "core/shared_file.h"
#include "gamesdk/site.h"
#include "league/league_job.h"

namespace {

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void make_directory_if_missing(const std::string& path) {
  if (!plat::is_directory(path)) plat::make_directory(path);
}

std::string inbound_directory(const Site& site) {
  std::string dir = site.config.inbound_dir;
  if (dir.empty()) return game_dir;
  if (dir.back() != '/') dir += '/';
  return dir;
}

void refuse(const LeagueJob& job, const char* what, const std::string& detail) {
  std::string shown = printable_text(detail.c_str());
  job.report.tell(formatted("`bright red`     - Refused: %s: %s\n\r", what, shown.c_str()),
                  std::string("Package member refused: ") + what + ": " + shown);
}

// The members of one package that passed the listing checks, by their
// upper-case names, with the name each has in the archive.
using MemberNames = std::map<std::string, std::string>;

// The most members a league package has: a message file for every league
// number (0 to 256), the stamp, the players, the reset notice, FROMBBS.DAT,
// INTERBBS.CFG, PLAYINFO.DAT and NEWDATA.DAT, and a few dozen screen files
// and programs from the coordinator.
constexpr size_t LEAGUE_PACKAGE_MEMBER_CAP = 320;

bool is_screen_file(const std::string& name) {
  for (const char* ext : {".ANS", ".ASC", ".AVT", ".RIP", ".ART"})
    if (ends_with(name, ext)) return true;
  return false;
}

// The names a league sends (upper case): the league files of the base name
// (".DAT", the message files ".<number>" and the signature), FROMBBS.DAT,
// and what the coordinator passes on.
bool league_member_name(const std::string& key) {
  const std::string base = upper(game_identity.base_name);
  if (key == upper(package_signature_name())) return true;
  if (key == "FROMBBS.DAT" || key == "INTERBBS.CFG" || key == "PLAYINFO.DAT" || key == "NEWDATA.DAT") return true;
  if (ends_with(key, ".EXE") || is_screen_file(key)) return true;
  if (key.rfind(base, 0) != 0) return false;
  if (ends_with(key, ".DAT")) return true;
  size_t dot = key.rfind('.');
  if (dot == std::string::npos || dot + 1 == key.size() || key.size() - dot - 1 > 5) return false;
  return std::all_of(key.begin() + static_cast<long>(dot) + 1, key.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// A package is taken only when every member is a plain file with a bare
// name the league sends, within the caps, and no two members share a name:
// a link or a second member of the same name could make the unpacker write
// through a link or over an accepted file, so one bad member refuses the
// package.  A package of more members than a league package has is refused
// at once, without a word on each.  `why` says why it is refused.
bool accept_listing(const LeagueJob& job, const std::vector<ArchiveMember>& members, MemberNames* accepted,
                    std::string* why_refused) {
  if (members.size() > LEAGUE_PACKAGE_MEMBER_CAP) {
    *why_refused = "it holds " + std::to_string(members.size()) + " members, more than the " +
                   std::to_string(LEAGUE_PACKAGE_MEMBER_CAP) + " a league package may have";
    return false;
  }
  uint64_t total = 0;
  bool bad = false;
  for (const ArchiveMember& m : members) {
    const char* why = nullptr;
    if (m.is_link)
      why = "a link";
    else if (m.is_special)
      why = "not a plain file";
    else if (m.is_directory)
      why = "a directory";
    else if (!archive_name_is_plain(m.name))
      why = "a name with a path or strange characters";
    else if (m.encrypted)
      why = "encrypted";
    else if (!league_member_name(upper(m.name)))
      why = "not a file a league package carries";
    else if (m.size > ARCHIVE_MEMBER_CAP)
      why = "larger than a league file may be";
    else if (accepted->count(upper(m.name)))
      why = "a second member of the same name";
    if (why) {
      refuse(job, why, m.name);
      bad = true;
      continue;
    }
    total += m.size;
    (*accepted)[upper(m.name)] = m.name;
  }
  if (bad) {
    *why_refused = "it holds members no league package has";
    return false;
  }
  if (total > ARCHIVE_TOTAL_CAP) {
    *why_refused = "its members are larger than a league package may be";
    return false;
  }
  return true;
}

// The path of an unpacked member, checked again now that it is on disk: a
// regular file (never a link) within the cap; "" otherwise.
std::string unpacked_member(const LeagueJob& job, const std::string& quarantine, const MemberNames& accepted,
                            const std::string& key) {
  auto it = accepted.find(key);
  if (it == accepted.end()) return "";
  std::string path = quarantine + it->second;
  if (!plat::file_exists(path)) return "";
  if (!plat::is_regular_file(path) || plat::file_size(path) > static_cast<int64_t>(ARCHIVE_MEMBER_CAP)) {
    refuse(job, "not a plain file of a fitting size once unpacked", it->second);
    return "";
  }
  return path;
}

// The package's routing stamp; false when it carries none that can be read.
bool read_stamp(const std::string& stamp_path, RouteRecord* stamp) {
  if (stamp_path.empty()) return false;
  plat::OpenError error;
  int fd = plat::open_file(stamp_path, plat::OPEN_READ, plat::Share::DenyWrite, &error);
  if (fd < 0) return false;
  uint8_t bytes[ROUTE_RECORD_SIZE];
  long n = plat::read_at(fd, 0, bytes, sizeof bytes);
  plat::close_file(fd);
  if (n != static_cast<long>(sizeof bytes)) return false;
  decode_route_record(bytes, stamp);
  return true;
}

void move_into(const LeagueJob& job, const std::string& from, const std::string& dir, const std::string& name) {
  std::string to = plat::find_file_nocase(dir, name);
  if (plat::is_directory(to) || plat::is_symlink(to)) plat::remove_file(to);
  if (!plat::rename_file(from, to)) {
    job.report.tell(
        formatted("`bright red`     ERROR: Could not move %s into place\n\r", printable_text(name.c_str()).c_str()),
        "ERROR: Could not move an unpacked league file into place");
  }
}

// How long a package that cannot be read may still be on its way in: a
// mailer that writes into the inbound directory in place leaves part of a
// file there while it receives it (a few megabytes take hours on a slow
// line), and after a broken session until the next one resumes it.
constexpr int64_t kArrivingSeconds = 6 * 3600;

// True when the file at `path` was written so lately, by this machine's
// clock, that it may still be arriving.
bool may_still_be_arriving(const std::string& path) {
  const int64_t written = plat::modified_seconds(path);
  const int64_t now = plat::now_seconds();
  return written >= 0 && written > now - kArrivingSeconds && written < now + kArrivingSeconds;
}

void report_arriving(const LeagueJob& job, const std::string& package, const std::string& error) {
  const std::string shown = printable_text(package.c_str());
  const std::string hours = std::to_string(kArrivingSeconds / 3600);
  job.report.sayf(
      "`cyan`     - Package `bright cyan`%s`cyan` cannot be read yet (%s): it may still be arriving and waits in "
      "the inbound directory (refused once it is %s hours old)\n\r",
      shown.c_str(), error.c_str(), hours.c_str());
  std::string line = "Package " + shown + " cannot be read yet (" + error +
                     "); left in the inbound directory while it may still be arriving";
  job.report.note(line);
}

enum class Unpacked { Ready, Refused, Arriving, NoRoom };

// Judges the package by its listing and unpacks what passed into a fresh
// quarantine directory (`*quarantine`).  A package whose listing cannot be
// read waits while it may still be arriving; after that, and one that fails
// the listing or does not unpack as listed, is refused (`*why`).  One that
// cannot be unpacked for want of room is not the package's fault and stays
// for a run with room.
Unpacked unpack_to_quarantine(const LeagueJob& job, const std::string& package, std::vector<ArchiveMember>* members,
                              MemberNames* accepted, std::string* quarantine, std::string* why) {
  std::string error;
  if (!read_archive_listing(package, members, &error)) {
    if (may_still_be_arriving(package)) {
      report_arriving(job, package, error);
      return Unpacked::Arriving;
    }
    *why = "it cannot be read as a zip archive (" + error + ")";
    return Unpacked::Refused;
  }
  if (!accept_listing(job, *members, accepted, why)) return Unpacked::Refused;
  *quarantine = plat::make_temp_directory(game_dir, ".zr-in-");
  if (quarantine->empty()) {
    job.report.tell(
        "`bright red`     ERROR: Could not make a directory to unpack into; the package stays for the next run\n\r",
        "ERROR: Could not make the unpacking directory; the package stays in the inbound directory");
    return Unpacked::NoRoom;
  }
  std::vector<const ArchiveMember*> chosen;
  for (const ArchiveMember& m : *members)
    if (accepted->count(upper(m.name)) && accepted->at(upper(m.name)) == m.name) chosen.push_back(&m);
  const ArchiveMember* alone = nullptr;
  UnzipResult result = unzip_members_in_runs(job, package, chosen, *quarantine, &alone);
  if (result != UnzipResult::Unpacked) {
    plat::remove_tree(*quarantine);
    quarantine->clear();
    if (result == UnzipResult::NoRoom) {
      std::string shown = printable_text(package.c_str());
      job.report.tell(
          formatted("`bright red`     ERROR: The disk has no room to unpack %s; the package stays for the next run\n\r",
                    shown.c_str()),
          "ERROR: No room on the disk to unpack " + shown + "; the package stays in the inbound directory");
      return Unpacked::NoRoom;
    }
    job.report.tell("`bright red`ERROR: PKUNZIP execution error.\n\r", "ERROR: PKUNZIP execution error.");
    refuse(job, "did not unpack within the size its listing gives", alone ? alone->name : "its members");
    *why = "a member could not be unpacked as listed";
    return Unpacked::Refused;
  }
  return Unpacked::Ready;
}

// Finds the sender by the address the package's FROMBBS.DAT names.  Only
// the package's own FROMBBS.DAT speaks for it, never one left from an
// earlier package.
PackageSender read_sender(const LeagueJob& job, const std::string& quarantine, const MemberNames& accepted) {
  std::string from_member = unpacked_member(job, quarantine, accepted, "FROMBBS.DAT");
  std::string address;
  if (from_member.empty() || !read_first_word(from_member, &address)) {
    std::string frombbs = game_path("FROMBBS.DAT");
    job.report.tell(formatted("`BRIGHT RED`ERROR OPENING %s\n\r", frombbs.c_str()), "ERROR Opening: FROMBBS.DAT file");
    return sender_of_address(job.site, "");
  }
  PackageSender sender = sender_of_address(job.site, address);
  if (sender.named && !sender.member) {
    std::string shown = printable_text(address.c_str(), 40);
    job.report.tell(
        formatted("`bright red`     - FROMBBS.DAT names %s, which is no member of the league\n\r", shown.c_str()),
        "Package from an address outside the league: " + shown);
  }
  return sender;
}

// Puts the package's FROMBBS.DAT into the game directory, in place of the
// one an earlier package left.
void take_frombbs(const LeagueJob& job, const std::string& quarantine, const MemberNames& accepted) {
  std::string frombbs = game_path("FROMBBS.DAT");
  plat::remove_file(frombbs);
  std::string from_member = unpacked_member(job, quarantine, accepted, "FROMBBS.DAT");
  // Nothing of the league reads it here again (the sender is known by
  // then): a move that fails only leaves it in the quarantine.
  if (!from_member.empty()) (void)plat::rename_file(from_member, frombbs);
}

// Leaves the unpacked league files in the quarantine directory, under
// their upper-case names, for the steps that use them, and moves the
// coordinator's extras into IN and the game directory.  What the package
// may not carry is removed from the quarantine, so that no later step (nor
// the next run, finishing this one) takes it.  False when a league file
// could not take its upper-case name (reported): the steps would not find it.
bool place_members(const LeagueJob& job, const std::string& quarantine, const MemberNames& accepted, int sender,
                   const PackageVerdict& verdict) {
  const std::string base = upper(game_identity.base_name);
  const std::string own_messages = "." + std::to_string(job.site.bbs_number);
  // The coordinator's extras come in a signed league under its signature
  // alone, by whichever BBS passed them on: FROMBBS.DAT, which every
  // forwarder rewrites, never speaks for it there.  Without keys they come
  // from the coordinator as the sender.
  const bool from_coordinator =
      job.site.bbs_number != 1 && (job.site.is_signed() ? verdict.is_signed && verdict.coordinator : sender == 1);
  const std::string in_dir = game_path("IN/");
  for (const auto& [key, name] : accepted) {
    if (key == "FROMBBS.DAT") continue;
    std::string path = unpacked_member(job, quarantine, accepted, key);
    if (path.empty()) continue;
    bool league_file = key.rfind(base, 0) == 0;
    if (league_file && (ends_with(key, ".DAT") || ends_with(key, own_messages))) {
      if (key == base + "_N.DAT" && !verdict.coordinator) {
        refuse(job, "a reset notice in a package not made by the League Coordinator", name);
        plat::remove_file(path);
        continue;
      }
      if (key == base + "_N.DAT" && !reset_notice_is_newest(verdict)) {
        refuse(job, "a reset notice older than the last one taken, or without a stamp", name);
        plat::remove_file(path);
        continue;
      }
      if (key == base + "_P.DAT" && verdict.maker < 0) {
        refuse(job, "players in a package that names no maker", name);
        plat::remove_file(path);
        continue;
      }
      if (name != key && !plat::rename_file(path, quarantine + key)) {
        job.report.tell(formatted("`bright red`ERROR: Could not rename %s in %s\n\r",
                                  printable_text(name.c_str()).c_str(), printable_text(quarantine.c_str()).c_str()),
                        "ERROR: Could not rename a league file of an unpacked package");
        return false;
      }
      continue;
    }
    if (league_file || !from_coordinator) continue;  // messages for other BBSs, or not ours to take
    if (ends_with(key, ".EXE")) {
      move_into(job, path, in_dir, key);  // left for the sysop; never run
    } else if (key == "PLAYINFO.DAT" || key == "NEWDATA.DAT") {
      move_into(job, path, game_dir, key);
    } else if (key == "INTERBBS.CFG" || is_screen_file(key)) {
      std::string why;
      if (!verdict.coordinator)
        refuse(job, "a coordinator's file in a package not made by the League Coordinator", name);
      else if (key == "INTERBBS.CFG" && !(why = league_file_refusal(quarantine, accepted, path)).empty())
        refuse(job, ("the League Coordinator's INTERBBS.CFG, not installed: " + why).c_str(), name);
      else
        move_into(job, path, game_dir, key);
    } else {
      refuse(job, "not a file a league package carries", name);
    }
  }
  return true;
}

// A package unpacked and judged, waiting for its turn.
struct StagedPackage {
  std::string path;        // in the inbound directory
  std::string quarantine;  // its unpacked files, ending in "/"
  MemberNames accepted;
  PackageMark mark;
  PackageAge age;
  std::string made;        // the stamp's date and time, as its maker wrote them
  PackageSender from;      // as FROMBBS.DAT names it
  PackageVerdict verdict;  // who made it, and what it may change
  int32_t tournament = 0;  // its tournament mark (league/tournament_mark.h); 0: none
};

// Finds the package's sender and puts its files where they belong.  False
// when they could not all be put in place (reported).
bool unpack_package(const LeagueJob& job, const StagedPackage& p, int* sender, bool* has_sender_address) {
  job.report.sayf("`cyan`     - Extracting FROMBBS.DAT\n\r");
  take_frombbs(job, p.quarantine, p.accepted);
  *sender = p.from.number;
  *has_sender_address = p.from.named;
  job.report.sayf("`bright cyan`     Processing inbound data from `bright cyan`%s\n\r",
                  printable_text(bbs_name(job.site, static_cast<int16_t>(*sender))).c_str());
  job.report.sayf("`bright cyan`     - Unzipping data\n\r");
  return place_members(job, p.quarantine, p.accepted, *sender, p.verdict);
}

// A package that could not be put in place waits in the inbound directory
// to be unpacked again by the next run.
void leave_for_next_run(LeagueJob& job, const StagedPackage& p) {
  plat::remove_tree(p.quarantine);
  job.report.sayf("`bright red`     - The package waits in the inbound directory for the next run\n\r");
  job.report.note("Package not taken: it waits in the inbound directory for the next run");
  job.report.count_failure();
}

// What the package's players file shows: whether it holds players, and the
// highest day among them.
void read_players_age(const std::string& players, PackageAge* age) {
  if (players.empty()) return;
  std::string bytes;
  read_whole_file(players, ARCHIVE_MEMBER_CAP, &bytes);
  for (size_t at = 0; at + PLAYER_RECORD_SIZE <= bytes.size(); at += PLAYER_RECORD_SIZE) {
    PlayerRecord r;
    decode_player_record(byte_at(bytes, at), &r);
    age->latest_day = age->has_players ? std::max(age->latest_day, r.last_day) : r.last_day;
    age->has_players = true;
  }
}

// The package's tournament mark; 0 when it has none that can be read.  A
// mark counts only in a package with a maker (a stamp, or a signature).
int32_t package_tournament(const LeagueJob& job, const StagedPackage& p) {
  if (p.verdict.maker < 0) return 0;
  TournamentMark mark;
  std::string path = unpacked_member(job, p.quarantine, p.accepted, upper(tournament_mark_name()));
  if (!read_tournament_mark(path, &mark)) return 0;
  return mark.tournament;
}

enum class Staging { Staged, Refused, Doubted, Waiting, NoRoom };

// Judges the unpacked package against the league's configuration as it is
// loaded now and, when that takes it, reads what it shows of itself.  The
// judgement comes first, so the mark the history knows it by names a maker
// proven by the signature (or, without keys, allowed by the routing rules).
bool judge_staged(const LeagueJob& job, StagedPackage* staged) {
  staged->from = read_sender(job, staged->quarantine, staged->accepted);
  staged->verdict = judge_package(job.site, staged->quarantine, staged->accepted, staged->from);
  note_package_signing(job, staged->quarantine, staged->accepted, staged->from, staged->verdict);
  if (!staged->verdict.accepted) return false;
  const std::string base = upper(game_identity.base_name);
  RouteRecord stamp;
  staged->mark.maker = static_cast<int16_t>(staged->verdict.maker);
  staged->age.has_stamp =
      read_stamp(unpacked_member(job, staged->quarantine, staged->accepted, base + "_R.DAT"), &stamp);
  if (staged->age.has_stamp) {
    staged->mark.created = stamp.created;
    staged->age.created = stamp.created;
    staged->made = printable_text(stamp.packet_date, sizeof stamp.packet_date) + " at " +
                   printable_text(stamp.packet_time, sizeof stamp.packet_time);
  }
  read_players_age(unpacked_member(job, staged->quarantine, staged->accepted, base + "_P.DAT"), &staged->age);
  staged->mark.carried_players = staged->age.has_players;
  staged->tournament = package_tournament(job, *staged);
  return true;
}

// Unpacks the package and judges it.  A package refused by its listing or
// its unpacking goes to REFUSED; one that cannot be read yet waits in the
// inbound directory while it may still be arriving, and one that cannot be
// unpacked for want of room stays for a run with room.  One whose sender,
// maker or signature the league's configuration refuses is Doubted: it is
// kept unpacked, and refused only once the coordinator's packages of the run
// are taken, since an INTERBBS.CFG among them may list the key or the BBS it
// lacked (refuse_doubted).
Staging stage_package(LeagueJob& job, const std::string& package, StagedPackage* staged) {
  staged->path = package;
  std::vector<ArchiveMember> members;
  std::string why;
  switch (unpack_to_quarantine(job, package, &members, &staged->accepted, &staged->quarantine, &why)) {
    case Unpacked::Ready:
      break;
    case Unpacked::Arriving:
      return Staging::Waiting;
    case Unpacked::NoRoom:
      return Staging::NoRoom;
    case Unpacked::Refused:
      // Refused before its FROMBBS.DAT is read: its sender is not known.
      refuse_package_file(job, package, PackageSender{}, why);
      return Staging::Refused;
  }
  staged->mark.hash = package_content_hash(members);
  return judge_staged(job, staged) ? Staging::Staged : Staging::Doubted;
}

// Refuses the packages that the league's configuration, as it stands at the
// end of the run, still refuses.
void refuse_doubted(LeagueJob& job, const std::vector<StagedPackage>& doubted) {
  for (const StagedPackage& p : doubted) {
    plat::remove_tree(p.quarantine);
    refuse_package_file(job, p.path, p.from, p.verdict.why);
  }
}

void order_oldest_first(std::vector<StagedPackage>* staged) {
  std::stable_sort(staged->begin(), staged->end(), [](const StagedPackage& a, const StagedPackage& b) {
    return made_earlier(a.age, a.path, b.age, b.path);
  });
}

std::string stamp_text(const Site& site, const StagedPackage& p) {
  if (p.mark.maker < 0) return "without a routing stamp";
  return "made by " + printable_text(bbs_name(site, p.mark.maker)) + " on " + p.made;
}

void drop_package(const StagedPackage& p) {
  plat::remove_tree(p.quarantine);
  plat::remove_file(p.path);
}

// The players of a package older than players already taken from the same
// BBS: each is older news.
void report_older_players(const LeagueJob& job, const std::string& players) {
  std::string bytes;
  read_whole_file(players, ARCHIVE_MEMBER_CAP, &bytes);
  for (size_t at = 0; at + PLAYER_RECORD_SIZE <= bytes.size(); at += PLAYER_RECORD_SIZE) {
    PlayerRecord r;
    decode_player_record(byte_at(bytes, at), &r);
    job.report.sayf("`cyan`Old information for `bright cyan`%s`cyan` ignored\n\r",
                    printable_text(r.handle, sizeof r.handle).c_str());
  }
  if (!players.empty()) plat::remove_file(players);
}

void report_repeat(const LeagueJob& job, const StagedPackage& p) {
  const std::string name = printable_text(p.path.c_str());
  job.report.sayf("`bright cyan`     - Package %s was taken before (%s); deleted\n\r", name.c_str(),
                  stamp_text(job.site, p).c_str());
  std::string line = "Repeated package deleted: " + name + " (" + stamp_text(job.site, p) + ")";
  job.report.note(line);
}

void report_history_not_written(LeagueJob& job) {
  // Known to this run; a repeat in a later run would be taken again.
  job.report.tell(formatted("`bright red`ERROR: Could not write the package history %s\n\r", history_path().c_str()),
                  "ERROR: Could not write the package history");
  job.report.count_failure();
}

// The packages a run takes together, oldest first: their players are merged
// into PLAYER.DAT in one pass and their marks go into the history in one
// write.  A package whose coordinator orders a reset ends its batch, since
// the players of the packages after it must land after the reset.
struct Batch {
  struct Member {
    StagedPackage* package;
    TakenPackage taken;
  };
  std::vector<Member> members;
  std::vector<PlayerPackage> players;
  // Copies of the batch's own packages, deleted once those are kept in
  // IN/TAKEN (until then they may yet be needed).
  std::vector<StagedPackage*> repeats;
  bool ends_with_reset = false;

  bool holds(const PackageMark& mark) const {
    for (const Member& m : members)
      if (m.package->mark.maker == mark.maker && m.package->mark.created == mark.created &&
          m.package->mark.hash == mark.hash)
        return true;
    return false;
  }
};

// A package of another tournament than this BBS's joins the batch to be
// passed on, nothing of it taken here: one of an older tournament is done
// once forwarded, one of a newer is held in its entry until this BBS reaches
// that tournament (league/tournament_mark.h).  Its stamp still goes into
// ROUTEINF.DAT: it tells how the package travelled.
void add_other_tournament(LeagueJob& job, StagedPackage& p, TournamentStanding standing, PackageHistory* history,
                          Batch* batch) {
  const std::string name = printable_text(p.path.c_str());
  const bool newer = standing == TournamentStanding::Newer;
  const std::string ours = std::to_string(this_tournament(job.site));
  const std::string theirs = std::to_string(p.tournament);
  if (newer) {
    job.report.sayf("`cyan`     - Package %s belongs to tournament %s, after this BBS's %s\n\r", name.c_str(),
                    theirs.c_str(), ours.c_str());
  } else {
    job.report.sayf(
        "`cyan`     - Package %s belongs to tournament %s, before this BBS's %s: nothing of it is taken here\n\r",
        name.c_str(), theirs.c_str(), ours.c_str());
  }
  job.report.note(("Package " + name + " (" + stamp_text(job.site, p) + ") of tournament " + theirs +
                   (newer ? ", after this BBS's " + ours + ": held until then"
                          : ", before this BBS's " + ours + ": passed on, not taken"))
                      .c_str());
  Batch::Member member{&p, TakenPackage{}};
  member.taken.mark = p.mark;
  member.taken.tournament = p.tournament;
  member.taken.step = TakenStep::Forward;
  member.taken.hold = newer;
  if (newer) {
    if (!unpack_package(job, p, &member.taken.sender, &member.taken.has_address)) {
      leave_for_next_run(job, p);
      return;
    }
  } else {
    // Nothing of it is placed: not its extras, not its notice.
    take_frombbs(job, p.quarantine, p.accepted);
    member.taken.sender = p.from.number;
    member.taken.has_address = p.from.named;
  }
  receive_route_record_from(job, p.quarantine + upper(game_identity.base_name) + "_R.DAT");
  batch->members.push_back(member);
  history->note(p.mark);
}

// Adds one staged package to the batch: refuses a repeat or, without a
// tournament mark, one made before the league's last reset; passes one of
// another tournament to add_other_tournament; puts its files in place and its stamp into ROUTEINF.DAT, and
// sets its players aside for the batch's merge.  The history notes it at
// once (in memory), so that a later copy of it is a repeat and older news
// of its players is known as such, as if it had been taken on its own.
void add_to_batch(LeagueJob& job, StagedPackage& p, PackageHistory* history, Batch* batch) {
  const std::string name = printable_text(p.path.c_str());
  if (history->seen(p.mark)) {
    if (batch->holds(p.mark)) {
      batch->repeats.push_back(&p);
      return;
    }
    report_repeat(job, p);
    drop_package(p);
    return;
  }
  const TournamentStanding standing = tournament_standing(p.tournament, this_tournament(job.site));
  if (standing == TournamentStanding::Older || standing == TournamentStanding::Newer) {
    add_other_tournament(job, p, standing, history, batch);
    return;
  }
  int16_t day = 0;
  if (read_current_day(&day) != DayRead::Read) day = current_day;
  if (standing == TournamentStanding::Unmarked && made_before_last_reset(p.age, read_reset_record(), day)) {
    job.report.sayf("`bright red`     - Package %s was made before the league's last reset; refused\n\r", name.c_str());
    std::string line = "Package from before the league's last reset refused: " + name + " (" + stamp_text(job.site, p) +
                       ", its players up to day " + std::to_string(p.age.latest_day) + ")";
    job.report.note(line);
    // Genuine but old: kept for the sysop's look, as a refused package is.
    plat::remove_tree(p.quarantine);
    refuse_package_file(job, p.path, p.from, "it was made before the league's last reset");
    return;
  }
  Batch::Member member{&p, TakenPackage{}};
  member.taken.mark = p.mark;
  member.taken.tournament = p.tournament;
  member.taken.sender = job.site.bbs_number;
  if (!unpack_package(job, p, &member.taken.sender, &member.taken.has_address)) {
    leave_for_next_run(job, p);
    return;
  }

  const std::string base = upper(game_identity.base_name);
  receive_route_record_from(job, p.quarantine + base + "_R.DAT");
  std::string players = p.quarantine + base + "_P.DAT";
  if (!plat::file_exists(players)) {
    // Nothing to merge.
  } else if (p.age.has_stamp && p.mark.maker >= 0 && history->latest_players_from(p.mark.maker) > p.mark.created) {
    // Players of this BBS from a later package are here already.  (Without
    // a stamp a package has no time to compare: each record's day decides.)
    report_older_players(job, players);
  } else {
    batch->players.push_back(PlayerPackage{players, p.verdict.maker});
  }
  batch->members.push_back(member);
  history->note(p.mark);
  batch->ends_with_reset = plat::file_exists(p.quarantine + base + "_N.DAT");
}

// Takes the batch: merges its players, keeps each package in its entry of
// IN/TAKEN, records them all in the history before any message of them is
// delivered, and does the rest of each in turn.  False when a step failed
// for a local reason (reported): a package not yet kept in IN/TAKEN stays in
// the inbound directory (its players, if merged, merge again to the same
// file), one kept is finished by the next run.
bool take_batch(LeagueJob& job, Batch& batch, PackageHistory* history, MessageRecipients* recipients) {
  if (!merge_player_packages(job, batch.players)) return false;
  std::vector<TakenStaging> stagings;
  for (Batch::Member& m : batch.members) stagings.push_back({m.package->quarantine, m.package->path, &m.taken});
  size_t made = commit_taken_packages(job, stagings);
  std::vector<PackageMark> kept;
  for (size_t i = 0; i < made; ++i) {
    plat::remove_file(batch.members[i].package->path);
    kept.push_back(batch.members[i].taken.mark);
  }
  bool all_kept = made == batch.members.size();
  if (!history->append(kept)) report_history_not_written(job);
  if (all_kept) {
    for (StagedPackage* copy : batch.repeats) {
      report_repeat(job, *copy);
      drop_package(*copy);
    }
  }
  std::vector<TakenPackage*> taken;
  for (size_t i = 0; i < kept.size(); ++i) taken.push_back(&batch.members[i].taken);
  if (!finish_taken_packages(job, taken, recipients)) return false;
  return all_kept;
}

// Finishes the packages that a run which died had taken, before any new one.
bool finish_earlier_run(LeagueJob& job, std::vector<TakenPackage>& earlier, PackageHistory* history,
                        MessageRecipients* recipients) {
  std::vector<PackageMark> unrecorded;
  for (const TakenPackage& t : earlier)
    if (!history->seen(t.mark)) {
      history->note(t.mark);
      unrecorded.push_back(t.mark);
    }
  if (!history->append(unrecorded)) report_history_not_written(job);
  std::vector<TakenPackage*> taken;
  for (TakenPackage& t : earlier) {
    job.report.sayf("`cyan`     - Finishing a package that an earlier run had taken\n\r");
    taken.push_back(&t);
  }
  return finish_taken_packages(job, taken, recipients);
}

// Joins the newest tournament that the coordinator's waiting packages show,
// when it is newer than this BBS's, before any package is taken: this BBS's
// own tournament ends (bulletins, the copy of the old tournament, the reset),
// and the packages of the new one are then taken into it.  A BBS that knows
// no tournament yet joins without a reset, unless the package orders one.
// False when the reset could not be made (reported); nothing is taken then.
bool join_coordinators_tournament(LeagueJob& job, const std::vector<StagedPackage>& staged,
                                  MessageRecipients* recipients) {
  if (job.site.bbs_number == 1) return true;
  const StagedPackage* newest = nullptr;
  for (const StagedPackage& p : staged)
    if (p.verdict.coordinator && p.tournament > 0 && (!newest || p.tournament > newest->tournament)) newest = &p;
  const int32_t ours = this_tournament(job.site);
  if (!newest || (ours > 0 && ours >= newest->tournament)) return true;
  const std::string theirs = std::to_string(newest->tournament);
  const bool orders_reset =
      !unpacked_member(job, newest->quarantine, newest->accepted, upper(league_file_name("N.DAT"))).empty();
  if (ours == 0 && !orders_reset) {
    ResetRecord record = read_reset_record();
    record.tournament = newest->tournament;
    if (!write_reset_record(record)) {
      job.report.tell(formatted("`bright red`ERROR: Could not write %s\n\r", reset_record_path().c_str()),
                      "ERROR: Could not note the league's tournament in " + reset_record_path());
      return false;
    }
    job.report.sayf("`bright cyan`     - This BBS joins the league's tournament %s\n\r", theirs.c_str());
    job.report.note(("Joined the league's tournament " + theirs));
    return true;
  }
  job.report.sayf("`bright cyan`     - The League Coordinator is in tournament %s; this BBS's tournament ends\n\r",
                  theirs.c_str());
  job.report.note(("The League Coordinator is in tournament " + theirs + ", after this BBS's " + std::to_string(ours) +
                   ": the tournament here ends")
                      .c_str());
  if (orders_reset && newest->verdict.has_stamp) note_reset_notice(job, newest->verdict.stamp_created);
  forced_reset(job, ResetScope::League, newest->age.has_stamp ? newest->age.created : plat::now_seconds(),
               newest->tournament);
  recipients->forget();
  if (this_tournament(job.site) == newest->tournament) return true;
  job.report.tell("`bright red`ERROR: The tournament here could not end; the packages wait for the next run\n\r",
                  "ERROR: The tournament could not be ended for the coordinator's newer one; packages left waiting");
  job.report.count_failure();
  return false;
}

// The held packages of IN/TAKEN whose tournament has come or passed.
bool take_due_held_packages(LeagueJob& job, MessageRecipients* recipients) {
  std::vector<TakenPackage> held;
  for (TakenPackage& t : taken_packages(job))
    if (t.step == TakenStep::Held) held.push_back(t);
  if (held.empty()) return true;
  std::vector<TakenPackage*> taken;
  for (TakenPackage& t : held) taken.push_back(&t);
  return finish_taken_packages(job, taken, recipients);
}

// The names of the packages waiting in `dir`: those of the package search
// pattern (the game code, anything, a dot and the league), and the second
// files of one such name that a mailer keeps beside the first instead of
// overwriting it: binkd (with its default rename-style postfix) adds ".1",
// ".2", ... to the name.
std::vector<std::string> waiting_package_names(const Site& site, const std::string& dir) {
  const std::string pattern = std::string(game_identity.game_code, 2) + "*." + league_extension(site);
  std::vector<std::string> names = plat::list_directory(dir, pattern, true);
  for (const std::string& name : plat::list_directory(dir, pattern + ".*", true)) {
    const std::string number = name.substr(name.rfind('.') + 1);
    if (!number.empty() && number.size() <= 5 &&
        std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// Unpacking directories and work files that a run which died left (the
// lock is held: no live run owns one).
void remove_stale_work() {
  for (const std::string& name : plat::list_directory(game_dir, ".zr-in-*", false))
    plat::remove_tree(game_path(name));
  for (const std::string& path : {game_path("PLAYER.DAT"), history_path(), reset_record_path()})
    if (plat::is_regular_file(durable_work_path(path))) plat::remove_file(durable_work_path(path));
}


// Takes the staged packages oldest first, in batches.  False when a batch
// failed for a local reason (reported, the job noted as failed): a package
// not taken stays in the inbound directory for the next run.
bool take_in_batches(LeagueJob& job, std::vector<StagedPackage>& staged, PackageHistory* history,
                     MessageRecipients* recipients) {
  order_oldest_first(&staged);
  size_t next = 0;
  while (next < staged.size()) {
    Batch batch;
    while (next < staged.size() && !batch.ends_with_reset) add_to_batch(job, staged[next++], history, &batch);
    if (!take_batch(job, batch, history, recipients)) {
      job.report.count_failure();
      for (const StagedPackage& p : staged) plat::remove_tree(p.quarantine);
      return false;
    }
  }
  return true;
}

// The bytes of the game directory's INTERBBS.CFG ("" when there is none).
std::string league_file_text() {
  std::string bytes;
  read_whole_file(plat::find_file_nocase(game_dir, "INTERBBS.CFG"), NO_FILE_LIMIT, &bytes);
  return bytes;
}

// Loads the INTERBBS.CFG that a coordinator's package of this run put in
// place, so that the BBSs and keys it lists count for the rest of the run.
// False when it no longer lists this BBS under its number: then nothing is
// judged again, and the rest of the run goes by the new file as the next
// run would.
bool load_league_file_taken(LeagueJob& job) {
  const int16_t ours = job.site.bbs_number;
  job.report.sayf("`bright cyan`     - The League Coordinator's new INTERBBS.CFG counts from now on\n\r");
  job.report.note(
      "The League Coordinator's INTERBBS.CFG taken in this run is loaded: its BBSs and keys count from now on");
  load_league(job.site, job.report, job.at_console);
  if (job.site.bbs_number == ours) return true;
  std::string line = "The INTERBBS.CFG taken in this run no longer lists this BBS as BBS " + std::to_string(ours) +
                     ": no refused package is judged again";
  job.report.tell(formatted("`bright red`     - %s\n\r", line.c_str()), line);
  return false;
}

// The history asked afresh, for the marks of `more` besides `known`, keeping
// what this run has taken so far in memory (also when writing it failed).
void ask_history_again(const LeagueJob& job, PackageHistory* history, std::vector<PackageMark>* known,
                       const std::vector<StagedPackage>& more) {
  std::vector<PackageMark> taken;
  for (const PackageMark& mark : *known)
    if (history->seen(mark)) taken.push_back(mark);
  for (const StagedPackage& p : more) known->push_back(p.mark);
  history->load(job, *known);
  for (const PackageMark& mark : taken) history->note(mark);
}

// A package refused only because INTERBBS.CFG lacked the key or the BBS it
// needed counts in the run that brings the coordinator's file listing it: a
// new member's first package, or a member's first under its new key, comes
// on a wagon wheel in the same night as the file.  So while the packages
// taken have put a new INTERBBS.CFG in place, it is loaded and the doubted
// packages are judged again by it; those it takes are taken as any other.
// `league_file` is the file as it was when the packages were judged.  What
// stays in `doubted` is still refused.  False when a step failed for a local
// reason (reported).
bool take_packages_judged_again(LeagueJob& job, std::string league_file, std::vector<StagedPackage>* doubted,
                                std::vector<PackageMark>* known, PackageHistory* history,
                                MessageRecipients* recipients) {
  while (!doubted->empty()) {
    std::string now = league_file_text();
    if (now == league_file) return true;
    league_file = now;
    if (!load_league_file_taken(job)) return true;
    std::vector<StagedPackage> still, judged;
    for (StagedPackage& p : *doubted) (judge_staged(job, &p) ? judged : still).push_back(std::move(p));
    doubted->swap(still);
    if (judged.empty()) return true;
    const std::string line = std::to_string(judged.size()) + " package(s) refused by the earlier INTERBBS.CFG are "
                             "taken by the new one";
    job.report.sayf("`bright cyan`     - %s\n\r", line.c_str());
    job.report.note(line);
    ask_history_again(job, history, known, judged);
    if (!join_coordinators_tournament(job, judged, recipients) || !take_in_batches(job, judged, history, recipients)) {
      for (const StagedPackage& p : judged) plat::remove_tree(p.quarantine);
      return false;
    }
  }
  return true;
}

// The job's first lines on the console.
void announce_inbound(const LeagueJob& job) {
  job.report.clear_console();
  job.report.sayf("`Brigth cyan`Processing Incoming %s Inter-BBS Packages\n\r\n\r", job.program_name.c_str());
  job.report.say("`bright Cyan`  - Searching for Incoming Player Information.\n\r\n\r");
}

// Clears up after a run that died (its work files, a reset it left half
// done, the copies it left unsent) and returns the packages it had taken,
// to be finished before any new one.
std::vector<TakenPackage> recover_earlier_run(LeagueJob& job) {
  remove_stale_work();
  finish_interrupted_reset(job);
  resume_pending_sends(job);
  return taken_packages(job);
}

// The names of the packages waiting in `dir` once the bundles among them are
// opened, their packages joining the others, each to be taken as if it had
// come alone.  A bundle that stays unopened goes into `unopened`.  Without
// the unpacker no package is touched: each stays for a run that can read it.
std::vector<std::string> packages_to_take(LeagueJob& job, const std::string& dir, std::set<std::string>* unopened) {
  std::vector<std::string> found = waiting_package_names(job.site, dir);
  if (found.empty()) return found;
  require_archiver(job, "unzip");
  if (open_bundles(job, dir, found, unopened) == BundlesOpened::NoRoom) job.report.count_failure();
  return waiting_package_names(job.site, dir);
}

// The packages of one run, unpacked and judged: those the league's
// configuration takes, and those it refuses for now (Staging::Doubted).
struct StagedPackages {
  std::vector<StagedPackage> staged, doubted;
};

// Unpacks and judges the packages `names` of `dir`, but those in `skipped`.
// A disk without room for one has none for the rest: they wait with it.
StagedPackages stage_packages(LeagueJob& job, const std::string& dir, const std::vector<std::string>& names,
                              const std::set<std::string>& skipped) {
  StagedPackages run;
  for (const std::string& name : names) {
    if (skipped.count(name)) continue;
    const std::string package = dir + name;
    if (!plat::is_regular_file(package)) {
      std::string shown = printable_text(package.c_str());
      job.report.tell(formatted("`bright red`     ERROR: Opening %s\r\n", shown.c_str()), "ERROR: Opening");
      job.report.note(shown);
      continue;
    }
    StagedPackage p;
    Staging staging = stage_package(job, package, &p);
    if (staging == Staging::Staged) {
      run.staged.push_back(std::move(p));
    } else if (staging == Staging::Doubted) {
      run.doubted.push_back(std::move(p));
    } else if (staging == Staging::NoRoom) {
      job.report.count_failure();
      break;
    }
  }
  return run;
}

// Takes the packages of the run after those an earlier run had taken: the
// coordinator's newer tournament joined first, then the held packages it
// brings due, then the staged packages in batches, then those refused for
// now that a new INTERBBS.CFG of the run takes.  What is still refused then
// goes to REFUSED.  When a step fails for a local reason, each package not
// taken waits in the inbound directory to be judged again by the next run.
// `league_file` is INTERBBS.CFG as it was when the packages were judged.
void take_packages(LeagueJob& job, const std::string& league_file, std::vector<TakenPackage>& earlier,
                   StagedPackages& run) {
  std::vector<PackageMark> marks;
  for (const TakenPackage& t : earlier) marks.push_back(t.mark);
  for (const StagedPackage& p : run.staged) marks.push_back(p.mark);
  PackageHistory history;
  history.load(job, marks);
  MessageRecipients recipients;
  bool taken = finish_earlier_run(job, earlier, &history, &recipients) &&
               join_coordinators_tournament(job, run.staged, &recipients) && take_due_held_packages(job, &recipients) &&
               take_in_batches(job, run.staged, &history, &recipients);
  if (taken) taken = take_packages_judged_again(job, league_file, &run.doubted, &marks, &history, &recipients);
  if (taken) {
    refuse_doubted(job, run.doubted);
  } else {
    for (const StagedPackage& p : run.staged) plat::remove_tree(p.quarantine);
    for (const StagedPackage& p : run.doubted) plat::remove_tree(p.quarantine);
  }
}

}  // namespace

void process_inbound(LeagueJob& job) {
  for (const char* dir : {"IN", "OUT", "OUTBOUND"}) make_directory_if_missing(game_path(dir));
  announce_inbound(job);
  LeagueLock lock;
  if (!lock.acquire(job, "taking in the inbound packages")) return;
  std::vector<TakenPackage> earlier = recover_earlier_run(job);
  job.report.say("`bright cyan`     - Finding First Inbound File\n\r");
  trim_refused_directory(job);
  const std::string dir = inbound_directory(job.site);
  std::set<std::string> unopened;
  const std::vector<std::string> names = packages_to_take(job, dir, &unopened);
  const std::string league_file = league_file_text();
  StagedPackages run = stage_packages(job, dir, names, unopened);
  take_packages(job, league_file, earlier, run);
  job.report.say("\n\r");
}

void merge_inbound(LeagueJob& job, int maker) {
  receive_route_record(job);
  std::string players = game_path("IN/" + league_file_name("P.DAT"));
  if (plat::file_exists(players)) merge_player_package(job, players, maker);
  deliver_package_messages(job, game_path("IN/"), maker);
}

void receive_route_record(LeagueJob& job) {
  receive_route_record_from(job, game_path("IN/" + league_file_name("R.DAT")));
}

void receive_route_record_from(LeagueJob& job, const std::string& path) {
  const std::string base = game_identity.base_name;
  if (!plat::file_exists(path)) return;
  int fd = open_shared_handle(path, plat::OPEN_READ_WRITE | plat::OPEN_CREATE);
  if (fd < 0) {
    job.report.tell(formatted("`bright red`ERROR: Couldn't create/open the IN/%s_R.DAT file\n\r", base.c_str()),
                    "ERROR: Couldn't create/open the IN/GAME_R.DAT file");
    return;
  }
  uint8_t bytes[ROUTE_RECORD_SIZE];
  long n = plat::read_at(fd, 0, bytes, sizeof bytes);
  plat::close_file(fd);
  plat::remove_file(path);
  if (n != static_cast<long>(sizeof bytes)) {
    job.report.tell(formatted("`bright red`ERROR: The routing stamp IN/%s_R.DAT is too short\n\r", base.c_str()),
                    "ERROR: Routing stamp too short, ignored");
    return;
  }
  RouteRecord received;
  decode_route_record(bytes, &received);
  if (received.bbs_number < 0 || received.bbs_number > ROUTE_HIGHEST_BBS) {
    job.report.tell(formatted("`bright red`ERROR: A routing stamp names BBS %d, outside 0 to %d; it is not stored\n\r",
                              received.bbs_number, ROUTE_HIGHEST_BBS),
                    "ERROR: Routing stamp with a league number out of range, not stored");
    return;
  }
  job.route = received;
  job.route.arrived = static_cast<int32_t>(plat::now_seconds());
  job.route.route_seconds =
      static_cast<int32_t>(static_cast<int64_t>(job.route.arrived) - static_cast<int64_t>(job.route.created));
  job.report.sayf(
      "\n\r`Cyan`     - Origin `bright cyan`%s`cyan`      Routing time `bright cyan`%s`cyan` (hours:min)\n\r",
      printable_text(bbs_name(job.site, job.route.bbs_number)).c_str(), route_time_text(job.route.route_seconds).c_str());
  job.report.sayf("`cyan`       Packet created on `bright cyan`%s`cyan` at `bright cyan`%s`cyan`\n\r",
                  printable_text(job.route.packet_date, 9).c_str(), printable_text(job.route.packet_time, 9).c_str());
  job.report.sayf("`cyan`       Remote Version `bright cyan`%s`cyan`", printable_text(job.route.version, 6).c_str());
  job.report.sayf("\n\r");
  store_route_record(job, job.route);
}

void store_route_record(const LeagueJob& job, const RouteRecord& record) {
  if (record.bbs_number < 0 || record.bbs_number > ROUTE_HIGHEST_BBS) return;
  if (!make_routeinf_file(job)) return;
  std::string path = game_path("ROUTEINF.DAT");
  std::FILE* f = open_shared_stream(path, 0, SHARE_EXCLUSIVE_UPDATE);
  if (!f) {
    job.report.tell(formatted("`BRIGHT RED`ERROR OPENING %s\n\r", path.c_str()), "ERROR Opening: ROUTEINF.DAT file");
    return;
  }
  uint8_t bytes[ROUTE_RECORD_SIZE];
  encode_route_record(record, bytes);
  if (std::fseek(f, static_cast<long>(record.bbs_number) * static_cast<long>(ROUTE_RECORD_SIZE), SEEK_SET) != 0 ||
      std::fwrite(bytes, 1, sizeof bytes, f) != sizeof bytes) {
    job.report.note("ERROR: Could not write ROUTEINF.DAT");
  }
  std::fclose(f);
}

void take_held_packages(LeagueJob& job) {
  LeagueLock lock;
  if (!lock.acquire(job, "taking the packages held for this tournament")) {
    job.report.count_failure();
    return;
  }
  MessageRecipients recipients;
  if (!take_due_held_packages(job, &recipients)) job.report.count_failure();
}
