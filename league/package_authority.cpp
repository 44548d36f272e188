// The rules of package_authority.h.
#include "league/package_authority.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/game.h"
#include "core/report.h"
#include "core/text.h"
#include "core/whole_file.h"
#include "gamesdk/league_config.h"
#include "gamesdk/league_keys.h"
#include "gamesdk/net_address.h"
#include "league/league_exchange.h"
#include "league/league_jobs.h"
#include "league/package_history.h"
#include "league/route_record.h"
#include "platform/platform.h"
#include "records/player_file.h"
#include "league/league_job.h"

namespace {

// A refused package is kept under its own name, or its name with a number.
constexpr int kRefusedNames = 1000;

// The flag accepted is left at its default of false and maker at -1, so a refused verdict gives
// rights over no players and no orders even to a caller that reads only those fields.
PackageVerdict refused(const std::string& why) {
  PackageVerdict v;
  v.why = why;
  return v;
}

// Gives 7 as "BBS 7", the form used by the refusal reasons and the signing report.
std::string bbs(int number) { return "BBS " + std::to_string(number); }

// The package's routing stamp; nullopt when it has no whole one.
std::optional<RouteRecord> read_stamp(const std::string& quarantine, const PackageMembers& members) {
  // The lookup uses the upper-case name, while the mapped value is the name as it stands in the
  // quarantine directory, which the path is built from.
  auto it = members.find(upper(league_file_name("R.DAT")));
  if (it == members.end()) return std::nullopt;
  std::string path = quarantine + it->second;
  if (!plat::is_regular_file(path)) return std::nullopt;
  plat::OpenError error;
  int fd = plat::open_file(path, plat::OPEN_READ, plat::Share::DenyWrite, &error);
  if (fd < 0) return std::nullopt;
  uint8_t bytes[ROUTE_RECORD_SIZE];
  long n = plat::read_at(fd, 0, bytes, sizeof bytes);
  plat::close_file(fd);
  // A file shorter than one record counts as no stamp at all, so the decoder never sees bytes that
  // were not filled. Bytes beyond the record are not looked at.
  if (n != static_cast<long>(sizeof bytes)) return std::nullopt;
  RouteRecord r;
  decode_route_record(bytes, &r);
  return r;
}

// The file holds one number as text, the stamp time of the last reset notice taken. It is read by
// reset_notice_is_newest and written by note_reset_notice.
std::string reset_times_path() { return game_path(league_file_name("N.LST")); }

// True when `sender` passes other BBSs' packages on to this BBS.
bool forwards_to_this_bbs(const Site& site, int sender) {
  // In a wagon wheel the first entry of the node list is the hub, and nobody else forwards.
  // Otherwise any listed BBS marked as linked does. The empty test must come first, because
  // front() on an empty list is undefined.
  const std::vector<LeagueNode>& nodes = site.netmail.nodes;
  if (nodes.empty()) return false;
  if (site.wagon_wheel) return sender == nodes.front().number;
  const LeagueNode* node = site.node_by_number(sender);
  return node && node->linked;
}

// The stamp's date and time are fixed-size fields from a received file, so they go through
// printable_text with their sizes before they reach a message.
std::string made_text(const RouteRecord& stamp) {
  return printable_text(stamp.packet_date, sizeof stamp.packet_date) + " at " +
         printable_text(stamp.packet_time, sizeof stamp.packet_time);
}

// The maker here comes from the signature alone. The sender is not a parameter, since a forwarded
// package may well arrive from a BBS other than its signer.
PackageVerdict judge_signed(const Site& site, const std::string& quarantine, const PackageMembers& members,
                            const std::optional<RouteRecord>& stamp, int64_t now) {
  SignatureResult signature = check_package_signature(site, quarantine, members);
  if (signature.check == SignatureCheck::Absent) return refused("it carries no signature, and the league is signed");
  if (signature.check == SignatureCheck::Invalid) return refused(signature.why);
  // The stamp is compared with the signer before its date is used. With a stamp of BBS 4 on a
  // package signed by BBS 6, the package is refused, and the reason names both.
  if (stamp && stamp->bbs_number != signature.maker)
    return refused("its routing stamp names " + bbs(stamp->bbs_number) + ", but " + bbs(signature.maker) +
                   " signed it");
  if (signature.maker == site.bbs_number) return refused("it was made by this BBS");
  // The signed stamp dates the package; without one a copy kept for years
  // would count as often as it is sent again.
  if (!stamp) return refused("it carries no routing stamp, which a signed package must");
  if (package_too_old(stamp->created, now))
    return refused("it was made on " + made_text(*stamp) + ", longer ago than packages are remembered here (" +
                   std::to_string(HISTORY_KEEP_SECONDS / (24 * 3600)) + " days)");
  PackageVerdict v;
  v.accepted = true;
  v.is_signed = true;
  v.maker = signature.maker;
  v.coordinator = signature.maker == 1;
  return v;
}

// Without signatures the stamp's number is taken as the maker once the routes allow it. For
// example, a stamp of BBS 5 sent by BBS 3 passes when BBS 3 forwards to this BBS, and maker
// becomes 5. The same stamp sent by BBS 5 itself needs no forwarding right.
PackageVerdict judge_unsigned(const Site& site, std::optional<int> maker, int sender) {
  PackageVerdict v;
  v.accepted = true;
  // The package is still accepted, but maker stays -1 and coordinator false.
  if (!maker) return v;  // no maker known: no players, no orders
  int stamp = *maker;
  if (stamp <= 0 || !site.node_by_number(stamp))
    return refused("its routing stamp names " + bbs(stamp) + ", which is no BBS of the league");
  if (stamp == site.bbs_number) return refused("its routing stamp names this BBS as its maker");
  if (stamp != sender && !forwards_to_this_bbs(site, sender))
    return refused("its routing stamp names " + bbs(stamp) + ", whose packages " + bbs(sender) +
                   " does not pass on to this BBS");
  v.maker = stamp;
  v.coordinator = stamp == 1;
  return v;
}

// A name in `dir` under which a refused file and its reason file both fit:
// `name`, or `name` with a number added.
std::string free_refused_name(const std::string& dir, const std::string& name) {
  // Both names must be free. Otherwise the reason file written for the new package would replace
  // the one that belongs to an earlier refusal.
  auto free = [&](const std::string& candidate) {
    return !plat::file_exists(dir + candidate) && !plat::file_exists(dir + candidate + REFUSED_REASON_SUFFIX);
  };
  if (free(name)) return name;
  // The number goes after the whole name, extension included: when A.ZIP is taken, A.ZIP.1 is
  // tried, up to A.ZIP.999. The empty string tells the caller that no name was left.
  for (int n = 1; n < kRefusedNames; ++n) {
    std::string candidate = name + "." + std::to_string(n);
    if (free(candidate)) return candidate;
  }
  return "";
}

// Decides from the archive's listing alone, before anything is unpacked. Links, directories,
// special and encrypted members are passed over, and so is one listed as larger than the cap, so
// none of them can name a sender.
bool plain_address_member(const ArchiveMember& m) {
  return upper(m.name) == "FROMBBS.DAT" && archive_name_is_plain(m.name) && !m.is_link && !m.is_special &&
         !m.is_directory && !m.encrypted && m.size <= ADDRESS_FILE_CAP;
}

std::string reason_file_text(const std::string& name, const std::string& came_from, const std::string& from,
                             const std::string& why) {
  std::string text = "File:     " + name + "\n";
  text += "Found as: " + came_from + "\n";
  text += "From:     " + from + "\n";
  text += "Refused:  " + plat::local_date_mmddyy() + " " + plat::local_time_hhmmss() + "\n";
  text += "Reason:   " + why + "\n";
  text += "It stays here for " + std::to_string(REFUSED_KEEP_SECONDS / (24 * 3600)) +
          " days from the time of this file; move it out of REFUSED to keep it longer.\n";
  return text;
}

// Both kinds of slash end a directory part, so in/A.ZIP and in\A.ZIP both give A.ZIP.
std::string base_name_of(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The sender is checked first, so a package refused on that ground has has_stamp false, as its
// stamp was never read. Past that point the stamp is read once and serves both the judgement and
// the verdict.
PackageVerdict judge_package(const Site& site, const std::string& quarantine, const PackageMembers& members,
                             const PackageSender& sender) {
  if (std::string why = sender_refusal(site, sender); !why.empty()) return refused(why);
  std::optional<RouteRecord> record = read_stamp(quarantine, members);
  std::optional<int> stamp;
  if (record) stamp = record->bbs_number;
  PackageVerdict v = site.is_signed() ? judge_signed(site, quarantine, members, record, plat::now_seconds())
                                      : judge_unsigned(site, stamp, sender.number);
  // The stamp is recorded even when the package was refused, so has_stamp says nothing about
  // acceptance.
  if (record) {
    v.has_stamp = true;
    v.stamp_created = record->created;
  }
  return v;
}

// The subtraction is done in 64 bits, as now is an int64_t. A package exactly HISTORY_KEEP_SECONDS
// old is still taken, and one second more is too old.
bool package_too_old(int32_t created, int64_t now) { return now - created > HISTORY_KEEP_SECONDS; }

bool reset_notice_is_newest(const PackageVerdict& verdict) {
  // Without has_stamp the time in the verdict is just its default of 0, so it must not be
  // compared.
  if (!verdict.coordinator || !verdict.has_stamp) return false;
  std::string last;
  if (read_first_word(reset_times_path(), &last) && !last.empty()) {
    char* end = nullptr;
    long long taken = std::strtoll(last.c_str(), &end, 10);
    // An equal time counts as already taken: with 1000 in the file, a stamp of 1000 is refused and
    // 1001 passes. The comparison is made only when the whole word was read as a number.
    if (end && *end == '\0' && verdict.stamp_created <= taken) return false;
  }
  return true;
}

void note_reset_notice(const LeagueJob& job, int32_t stamp_created) {
  // The whole file is replaced, so it keeps just the latest time. A failed write is logged and not
  // reported to the caller.
  if (write_whole_file(reset_times_path(), std::to_string(stamp_created) + "\n") != WholeWrite::Written)
    job.report.note("ERROR: Could not note the time of the reset notice in QEL_ZR_N.LST");
}

bool take_reset_notice_once(const LeagueJob& job, const PackageVerdict& verdict) {
  if (!reset_notice_is_newest(verdict)) return false;
  note_reset_notice(job, verdict.stamp_created);
  return true;
}

std::string refused_directory() { return game_path("REFUSED/"); }

PackageSender sender_of_address(const Site& site, const std::string& address) {
  PackageSender sender;
  // Until a node matches, the number is this BBS's own while member stays false. Callers must
  // therefore test member before they trust the number.
  sender.number = site.bbs_number;
  if (address.empty()) return sender;  // an empty FROMBBS.DAT names nobody
  sender.named = true;
  sender.address = address;
  for (const LeagueNode& node : site.netmail.nodes)
    if (net_address_same(node.address, address.c_str())) {
      // The first node in list order with this address wins.
      sender.number = node.number;
      sender.member = true;
      break;
    }
  return sender;
}

// The order of the tests matters. An unknown sender carries this BBS's number, so testing the
// number before member would report a stranger as this BBS.
std::string sender_refusal(const Site& site, const PackageSender& sender) {
  if (!sender.named) return "it names no sender (no FROMBBS.DAT)";
  if (!sender.member) return "its sender is no BBS of the league";
  if (sender.number == site.bbs_number) return "FROMBBS.DAT names this BBS as its sender";
  return "";
}

std::string bundle_sender_refusal(const Site& site, const PackageSender& sender) {
  std::string why = sender_refusal(site, sender);
  // The forwarding rule is asked only once the sender is known to be another BBS of the league, so
  // its number is a real node number here.
  if (why.empty() && !forwards_to_this_bbs(site, sender.number))
    why = "its sender " + bbs(sender.number) + " passes no packages on to this BBS";
  return why;
}

SenderRead read_listed_sender(const LeagueJob& job, const std::string& archive,
                              const std::vector<ArchiveMember>& members, PackageSender* sender) {
  *sender = PackageSender{};
  const ArchiveMember* frombbs = nullptr;
  for (const ArchiveMember& m : members)
    if (plain_address_member(m)) {
      frombbs = &m;
      break;
    }
  // The sender was reset above, so Read with named false is the answer here, and sender_refusal
  // turns that into its no FROMBBS.DAT reason.
  if (!frombbs) return SenderRead::Read;
  // Under the inbound job's name for its unpacking directories, which a
  // later run removes when this one dies.
  std::string opening = plat::make_temp_directory(game_dir, ".zr-in-from-");
  if (opening.empty()) return SenderRead::NoRoom;
  UnzipResult result = unzip_members_within(job, archive, {frombbs->name}, ADDRESS_FILE_CAP, frombbs->size, opening);
  std::string address;
  // Any unpacking failure other than NoRoom also leaves the sender unnamed, and the result is
  // still Read. The regular-file test looks at what was really unpacked, not at what the listing
  // said.
  if (result == UnzipResult::Unpacked && plat::is_regular_file(opening + frombbs->name) &&
      read_first_word(opening + frombbs->name, &address))
    *sender = sender_of_address(job.site, address);
  // The directory goes on success and failure alike, before the result is returned.
  plat::remove_tree(opening);
  return result == UnzipResult::NoRoom ? SenderRead::NoRoom : SenderRead::Read;
}

bool refuse_package_file(LeagueJob& job, const std::string& package, const PackageSender& sender,
                         const std::string& why) {
  // The cleaned and shortened name is for messages only. The paths below use the raw base name, so
  // the file on disk keeps its real one.
  const std::string name = printable_text(base_name_of(package).c_str(), 64);
  const std::string from = sender.named ? printable_text(sender.address.c_str(), 40) : std::string("no sender");
  const std::string dir = refused_directory();
  if (!plat::is_directory(dir)) plat::make_directory(dir);
  const std::string kept = free_refused_name(dir, base_name_of(package));
  const std::string reason = dir + kept + REFUSED_REASON_SUFFIX;
  const std::string claimed = sender.named ? from : std::string("not known (no FROMBBS.DAT was read)");
  // The reason file is written before the package is moved, so no package lands in REFUSED without
  // one. When no name was free, nothing is written and the package counts as not moved.
  bool moved = !kept.empty() && write_whole_file(reason, reason_file_text(name, printable_text(package.c_str()),
                                                                          claimed, why)) == WholeWrite::Written;
  bool left_behind = false;
  if (moved && !plat::rename_file(package, dir + kept)) {
    // Another file system: a copy, then the original goes.
    moved = plat::copy_file(package, dir + kept, false);
    // A failed removal does not undo the refusal: the package is kept in REFUSED, so the function
    // still returns true, but the failure is counted in the report below.
    left_behind = moved && !plat::remove_file(package);
  }
  // Takes back the reason file, whole or partly written, so that it does not stand there for a
  // package that never arrived. An empty kept means that none was begun.
  if (!moved && !kept.empty()) plat::remove_file(reason);
  job.report.sayf("`bright red`     - Package %s from %s refused: %s.\n\r", name.c_str(), from.c_str(), why.c_str());
  std::string line = "Package " + name + " from " + from + " refused: " + why;
  if (!moved) {
    job.report.tell(
        "`bright red`       It changes nothing here and is not passed on, but it could not be moved to "
        "REFUSED (is the disk full?): it stays where it is.\n\r",
        line + "; could not be moved to REFUSED, it stays in the inbound directory");
    job.report.count_failure();
    return false;
  }
  const std::string shown_kept = printable_text(kept.c_str(), 70);
  job.report.sayf(
      "`bright red`       It changes nothing here, is not passed on, and is kept as REFUSED/%s (the reason in "
      "%s%s).\n\r",
      shown_kept.c_str(), shown_kept.c_str(), REFUSED_REASON_SUFFIX);
  line += "; kept in REFUSED";
  // The log gives the new name only when a number had to be added.
  if (kept != base_name_of(package)) line += " as " + shown_kept;
  job.report.note(line);
  if (left_behind) {
    job.report.tell("`bright red`       ERROR: Its copy in the inbound directory could not be removed.\n\r",
                    "ERROR: A refused package kept in REFUSED could not be removed from the inbound directory");
    job.report.count_failure();
  }
  return true;
}

void trim_refused_directory(const LeagueJob& job) {
  const std::string dir = refused_directory();
  if (!plat::is_directory(dir)) return;
  const int64_t now = plat::now_seconds();
  int removed = 0;
  for (const std::string& name : plat::list_directory(dir, "*", true)) {
    const std::string path = dir + name;
    const std::string reason = path + REFUSED_REASON_SUFFIX;
    // A package is dated by its reason file, since a moved file may carry a much older time of its
    // own. A reason file normally has no reason file beside it and so is dated by itself.
    int64_t since = plat::modified_seconds(plat::is_regular_file(reason) ? reason : path);
    // A negative time is never treated as age, so such a file stays. A file 31 days old is
    // 2,678,400 seconds against a limit of 2,592,000 and goes. A package and its reason file count
    // as two in the log line.
    if (since >= 0 && now - since > REFUSED_KEEP_SECONDS && plat::remove_file(path)) ++removed;
  }
  if (removed == 0) return;
  std::string line = std::to_string(removed) + " file(s) older than " +
                     std::to_string(REFUSED_KEEP_SECONDS / (24 * 3600)) + " days removed from REFUSED";
  job.report.sayf("`cyan`     - %s\n\r", line.c_str());
  job.report.note(line);
}

std::string coordinator_file_refusal(const Site& site, const std::string& path) {
  std::vector<std::string> problems;
  const std::vector<ListedKey> keys = listed_keys(read_league_file(path), &problems);
  // An unsigned league may send a file without keys. Once either the league or the new file has
  // keys, the checks below apply, which also covers the file that first turns signing on.
  if (!site.is_signed() && keys.empty()) return "";
  SecretKey secret;
  PublicKey own{};
  KeyRead read = read_league_key(&secret, &own);
  if (read != KeyRead::Ok)
    return read == KeyRead::Missing ? "this BBS has no league signing key (QEL_ZR.KEY) to check it against"
                                    : "this BBS's league signing key (QEL_ZR.KEY) cannot be used to check it";
  // This case gets its own reason ahead of the general one below, so the coordinator learns that
  // the key is listed twice and not merely that no usable key was found.
  for (const ListedKey& listed : keys)
    if (listed.number == 1 && listed.shared && listed.key == own)
      return "it lists this BBS's key for another BBS as well, so the key counts for neither";
  // The match is against every usable key of BBS 1, so a file that lists the key in use beside a
  // next key passes.
  std::vector<PublicKey> listed = usable_keys_of(keys, 1);
  if (std::find(listed.begin(), listed.end(), own) == listed.end())
    return "it lists no usable LinkKey or LinkNextKey for BBS 1 that is this BBS's key (" + link_key_line(own) + ")";
  return "";
}

std::string league_file_refusal(const std::string& quarantine, const PackageMembers& members,
                                const std::string& path) {
  std::vector<std::string> problems;
  const std::vector<ListedKey> keys = listed_keys(read_league_file(path), &problems);
  if (keys.empty()) return "";  // a league without keys takes no signature's word
  // The package's signature is checked again, this time with the keys of the new file instead of
  // those now in force. It must hold for BBS 1, the coordinator.
  std::string why = signature_refusal_under(quarantine, members, keys, 1);
  if (why.empty()) return "";
  return "under it the League Coordinator's own package would not count (" + why +
         "): the coordinator's next packages would be refused here";
}

void report_league_signing(const LeagueJob& job) {
  // With no number of its own or an empty node list, this BBS has no league to report on.
  if (job.site.bbs_number == 0 || job.site.netmail.nodes.empty()) return;
  if (!job.site.is_signed()) {
    job.report.sayf("`cyan`     - The league's packages are unsigned: INTERBBS.CFG lists no LinkKey.\n\r");
    job.report.note("League packages are unsigned: INTERBBS.CFG lists no LinkKey");
    return;
  }
  auto problem = [&job](const std::string& text) {
    job.report.sayf("`bright red`     - %s\n\r", text.c_str());
    job.report.note(text);
  };
  for (const LeagueNode& node : job.site.netmail.nodes) {
    // This BBS is skipped here because its own key gets closer checks below, where the key file is
    // compared with the list.
    if (node.number == job.site.bbs_number || !usable_keys_of(job.site.keys, node.number).empty()) continue;
    problem("INTERBBS.CFG has no usable LinkKey for " + bbs(node.number) + " (" +
            printable_text(node.name, sizeof node.name) + "): its packages are refused");
  }
  SecretKey secret;
  PublicKey own{};
  KeyRead read = read_league_key(&secret, &own);
  const std::vector<PublicKey> listed = usable_keys_of(job.site.keys, job.site.bbs_number);
  // These three cases exclude each other, so at most one complaint about the key in use is made.
  // The last compares keys only after the key file was read properly, as own is all zero until
  // then.
  if (read == KeyRead::Missing)
    problem("This BBS has no league signing key (run KEYGEN): the league refuses its packages");
  else if (read != KeyRead::Ok)
    problem("This BBS's league signing key cannot be used: the league refuses its packages");
  else if (std::find(listed.begin(), listed.end(), own) == listed.end())
    problem("INTERBBS.CFG does not list this BBS's key (" + link_key_line(own) +
            "): the league refuses its packages");
  PublicKey next{};
  // A next key that is missing or unreadable is passed over in silence, since having none is
  // normal. One that can be read but is not yet listed brings the warning against switching too
  // early.
  if (read_key_file(league_next_key_path(), &secret, &next) == KeyRead::Ok &&
      std::find(listed.begin(), listed.end(), next) == listed.end())
    problem("INTERBBS.CFG does not list this BBS's next key yet (" + link_next_key_line(next) +
            "): keep signing with the key in use (no KEYGEN SWITCH) until it does");
}
