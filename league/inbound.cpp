// Inbound processing: every league package the mailer left in the inbound
// directory is judged from its archive listing, unpacked into a private
// quarantine directory, and only the league files it may carry are moved on:
// the routing stamp, the players and this BBS's messages into IN, and from
// the coordinator its extras.  Then the players are merged, the messages
// delivered, the package forwarded, and a reset ordered by the coordinator
// obeyed.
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
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "doorkit/door_kit.h"
#include "core/byte_order.h"
#include "core/game.h"
#include "core/report.h"
#include "core/text.h"
#include "gamesdk/league_config.h"
#include "gamesdk/net_address.h"
#include "league/archiver.h"
#include "league/league_exchange.h"
#include "league/league_jobs.h"
#include "league/package_authority.h"
#include "league/player_merge.h"
#include "league/route_record.h"
#include "messages/mailbox.h"
#include "platform/platform.h"
#include "records/player_file.h"
#include "core/shared_file.h"

namespace {

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void make_directory_if_missing(const std::string& path) {
  if (!plat::is_directory(path)) plat::make_directory(path);
}

std::string inbound_directory() {
  std::string dir = game_config.inbound_dir;
  if (dir.empty()) return game_dir;
  if (dir.back() != '/') dir += '/';
  return dir;
}

void refuse(const char* what, const std::string& detail) {
  std::string shown = printable_text(detail.c_str());
  report_failure(formatted("`bright red`     - Refused: %s: %s\n\r", what, shown.c_str()),
                 std::string("Package member refused: ") + what + ": " + shown);
}

void refuse_package(const std::string& package, const std::string& why) {
  std::string shown = printable_text(package.c_str());
  report_failure(formatted("`bright red`     ERROR: Package %s refused: %s\n\r", shown.c_str(), why.c_str()),
                 "ERROR: Package refused: " + shown + ": " + why);
}

// The members of one package that passed the listing checks, by their
// upper-case names, with the name each has in the archive.
using MemberNames = std::map<std::string, std::string>;

// A package is taken only when every member is a plain file with a bare
// name, within the caps, and no two members share a name: a link or a
// second member of the same name could make the unpacker write through a
// link or over an accepted file, so one bad member refuses the package.
bool accept_listing(const std::string& package, const std::vector<ArchiveMember>& members,
                    MemberNames* accepted) {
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
    else if (m.size > ARCHIVE_MEMBER_CAP)
      why = "larger than a league file may be";
    else if (accepted->count(upper(m.name)))
      why = "a second member of the same name";
    if (why) {
      refuse(why, m.name);
      bad = true;
      continue;
    }
    total += m.size;
    (*accepted)[upper(m.name)] = m.name;
  }
  if (bad) {
    refuse_package(package, "it holds members no league package has");
    return false;
  }
  if (total > ARCHIVE_TOTAL_CAP) {
    refuse_package(package, "its members are larger than a league package may be");
    return false;
  }
  return true;
}

// The path of an unpacked member, checked again now that it is on disk: a
// regular file (never a link) within the cap; "" otherwise.
std::string unpacked_member(const std::string& quarantine, const MemberNames& accepted, const std::string& key) {
  auto it = accepted.find(key);
  if (it == accepted.end()) return "";
  std::string path = quarantine + it->second;
  if (!plat::file_exists(path)) return "";
  if (!plat::is_regular_file(path) || plat::file_size(path) > static_cast<int64_t>(ARCHIVE_MEMBER_CAP)) {
    refuse("not a plain file of a fitting size once unpacked", it->second);
    return "";
  }
  return path;
}

bool is_screen_file(const std::string& name) {
  for (const char* ext : {".ANS", ".ASC", ".AVT", ".RIP", ".ART"})
    if (ends_with(name, ext)) return true;
  return false;
}

void move_into(const std::string& from, const std::string& dir, const std::string& name) {
  std::string to = plat::find_file_nocase(dir, name);
  if (plat::is_directory(to) || plat::is_symlink(to)) plat::remove_file(to);
  if (!plat::rename_file(from, to)) {
    report_failure(formatted("`bright red`     ERROR: Could not move %s into place\n\r",
                             printable_text(name.c_str()).c_str()),
                   "ERROR: Could not move an unpacked league file into place");
  }
}

// Judges the package by its listing and unpacks what passed into a fresh
// quarantine directory; "" when nothing of it can be used.
std::string unpack_to_quarantine(const std::string& package, MemberNames* accepted) {
  std::vector<ArchiveMember> members;
  std::string error;
  if (!read_archive_listing(package, &members, &error)) {
    refuse_package(package, error);
    return "";
  }
  if (!accept_listing(package, members, accepted)) return "";
  std::string quarantine = plat::make_temp_directory(game_dir, ".zr-in-");
  if (quarantine.empty()) {
    report_failure("`bright red`     ERROR: Could not make a directory to unpack into\n\r",
                   "ERROR: Could not make the unpacking directory");
    return "";
  }
  // One member at a time, each held to the size its listing gives: a member
  // that inflates past it (a zip bomb) is stopped before it fills the disk.
  std::map<std::string, uint64_t> listed;
  for (const ArchiveMember& m : members) listed[m.name] = m.size;
  od_printf("`cyan`     - Extracting FROMBBS.DAT\n\r");
  for (const auto& [key, name] : *accepted) {
    if (unzip_member_within(package, name, listed[name], quarantine)) continue;
    report_failure("`bright red`ERROR: PKUNZIP execution error.\n\r", "ERROR: PKUNZIP execution error.");
    refuse("did not unpack within the size its listing gives", name);
    refuse_package(package, "a member could not be unpacked as listed");
    plat::remove_tree(quarantine);
    return "";
  }
  return quarantine;
}

// Puts the package's FROMBBS.DAT into the game directory and finds the
// sender by address.  A FROMBBS.DAT left from an earlier package never
// speaks for this one.
PackageSender take_sender(const std::string& quarantine, const MemberNames& accepted) {
  std::string frombbs = game_path("FROMBBS.DAT");
  plat::remove_file(frombbs);
  std::string from_member = unpacked_member(quarantine, accepted, "FROMBBS.DAT");
  if (!from_member.empty()) plat::rename_file(from_member, frombbs);
  PackageSender sender;
  sender.number = this_bbs_number;
  std::string address;
  if (!read_first_word(frombbs, &address)) {
    report_failure(formatted("`BRIGHT RED`ERROR OPENING %s\n\r", frombbs.c_str()), "ERROR Opening: FROMBBS.DAT file");
    return sender;
  }
  if (address.empty()) return sender;  // an empty FROMBBS.DAT names nobody
  sender.named = true;
  sender.address = address;
  for (const LeagueNode& node : netmail_context.nodes) {
    if (net_address_same(node.address, address.c_str())) {
      sender.number = node.number;
      sender.member = true;
      return sender;
    }
  }
  std::string shown = printable_text(address.c_str(), 40);
  report_failure(formatted("`bright red`     - FROMBBS.DAT names %s, which is no member of the league\n\r",
                           shown.c_str()),
                 "Package from an address outside the league: " + shown);
  return sender;
}

// Moves the unpacked league files into IN and, from the coordinator, its
// extras into IN and the game directory.
void place_members(const std::string& quarantine, const MemberNames& accepted, int sender,
                   const PackageVerdict& verdict) {
  const std::string base = upper(game_identity.base_name);
  const std::string own_messages = "." + std::to_string(this_bbs_number);
  // The coordinator's extras come from the coordinator itself, or in a
  // signed league under its signature by whichever BBS passed them on.
  const bool from_coordinator =
      this_bbs_number != 1 && (sender == 1 || (verdict.is_signed && verdict.coordinator));
  const std::string in_dir = game_path("IN/");
  for (const auto& [key, name] : accepted) {
    if (key == "FROMBBS.DAT") continue;
    std::string path = unpacked_member(quarantine, accepted, key);
    if (path.empty()) continue;
    bool league_file = key.rfind(base, 0) == 0;
    if (league_file && (ends_with(key, ".DAT") || ends_with(key, own_messages))) {
      if (key == base + "_N.DAT" && !verdict.coordinator) {
        refuse("a reset notice in a package not made by the League Coordinator", name);
        continue;
      }
      if (key == base + "_N.DAT" && !take_reset_notice_once(verdict)) {
        refuse("a reset notice older than the last one taken, or without a stamp", name);
        continue;
      }
      if (key == base + "_P.DAT" && verdict.maker < 0) {
        refuse("players in a package that names no maker", name);
        continue;
      }
      move_into(path, in_dir, key);
      continue;
    }
    if (league_file || !from_coordinator) continue;  // messages for other BBSs, or not ours to take
    if (ends_with(key, ".EXE")) {
      move_into(path, in_dir, key);  // left for the sysop; never run
    } else if (key == "PLAYINFO.DAT" || key == "NEWDATA.DAT") {
      move_into(path, game_dir, key);
    } else if (key == "INTERBBS.CFG" || is_screen_file(key)) {
      if (verdict.coordinator)
        move_into(path, game_dir, key);
      else
        refuse("a coordinator's file in a package not made by the League Coordinator", name);
    } else {
      refuse("not a file a league package carries", name);
    }
  }
}

// Unpacks the package and puts its files where they belong.  False when
// nothing of it could be used (a refused package is then in REFUSED).
bool unpack_package(const std::string& package, int* sender, bool* has_sender_address, PackageVerdict* verdict) {
  MemberNames accepted;
  std::string quarantine = unpack_to_quarantine(package, &accepted);
  if (quarantine.empty()) return false;
  PackageSender from = take_sender(quarantine, accepted);
  *sender = from.number;
  *has_sender_address = from.named;
  od_printf("`bright cyan`     Processing inbound data from `bright cyan`%s\n\r",
            printable_text(bbs_name(static_cast<int16_t>(*sender))).c_str());
  *verdict = judge_package(quarantine, accepted, from);
  if (!verdict->accepted) {
    plat::remove_tree(quarantine);
    refuse_package_file(package, from, verdict->why);
    return false;
  }
  od_printf("`bright cyan`     - Unzipping data\n\r");
  place_members(quarantine, accepted, *sender, *verdict);
  plat::remove_tree(quarantine);
  return true;
}

// Deletes the reset notice in IN and tells whether it carries the signature.
bool take_reset_notice() {
  std::string path = game_path("IN/" + league_file_name("N.DAT"));
  if (!plat::file_exists(path)) return false;
  uint8_t bytes[RESET_NOTICE_SIZE] = {};
  long n = -1;
  plat::OpenError error;
  int fd = plat::open_file(path, plat::OPEN_READ, plat::Share::DenyWrite, &error);
  if (fd >= 0) {
    n = plat::read_at(fd, 0, bytes, sizeof bytes);
    plat::close_file(fd);
  }
  plat::remove_file(path);
  if (n != static_cast<long>(sizeof bytes)) return false;
  for (int i = 0; i < 3; ++i) {
    if (get_le16_signed(bytes + 2 * i) != RESET_SIGNATURE[i]) return false;
  }
  return true;
}

bool same_text(const char* a, const char* b, size_t width) { return strncasecmp(a, b, width) == 0; }

void merge_players(int maker) { merge_player_package(game_path("IN/" + league_file_name("P.DAT")), maker); }

void deliver_messages() {
  const std::string base = game_identity.base_name;
  std::string path = game_path("IN/" + league_file_name("M." + std::to_string(this_bbs_number)));
  if (!plat::file_exists(path)) return;
  int fd = open_shared_handle(path, plat::OPEN_READ_WRITE | plat::OPEN_CREATE);
  if (fd < 0) {
    report_failure(formatted("`bright red`ERROR: Couldn't create/open the IN/%s_M.%d file\n\r", base.c_str(),
                             this_bbs_number),
                   "ERROR: Couldn't create/open the IN/GAME_M.<BBS> file");
    return;
  }
  load_player_directory(ORDER_BY_WEALTH);
  for (;;) {
    LeagueMessage message;
    RecordRead read = read_league_message(fd, &message);
    if (read == RecordRead::End) break;
    if (read == RecordRead::Short) {
      od_log_write("ERROR: League message file ends inside a message; the rest is ignored");
      break;
    }
    if (read == RecordRead::Damaged) {
      report_failure(formatted("`bright red`ERROR: A damaged league message ends the reading of IN/%s_M.%d\n\r",
                               base.c_str(), this_bbs_number),
                     "ERROR: League message with a bad length; the rest of the file is ignored");
      break;
    }
    // The messages of this file are for this BBS's players; another BBS's
    // player of the same handle and name is not the one meant.
    const PlayerEntry* match = nullptr;
    for (const PlayerEntry& e : player_directory)
      if ((e.home_bbs == this_bbs_number || e.home_bbs == 0) &&
          same_text(e.handle, message.recipient_handle, HANDLE_FIELD_SIZE) &&
          same_text(e.real_name, message.recipient_real_name, REAL_NAME_FIELD_SIZE)) {
        match = &e;
        break;
      }
    if (!match) continue;
    if (append_mailbox_record(match->account, message.message) != AppendResult::Ok) {
      report_failure("`bright red`ERROR: Couldn't create/open the Player's .MSG file\n\r",
                     "ERROR: Couldn't create/open the Player's .MSG file");
      continue;
    }
    od_printf("`cyan`Message for `bright cyan`%s`cyan` received.\n\r",
              printable_text(message.recipient_handle, HANDLE_FIELD_SIZE).c_str());
  }
  plat::close_file(fd);
  plat::remove_file(path);
}

}  // namespace

void process_inbound() {
  for (const char* dir : {"IN", "OUT", "OUTBOUND"}) make_directory_if_missing(game_path(dir));
  od_clr_scr();
  od_printf("`Brigth cyan`Processing Incoming %s Inter-BBS Packages\n\r\n\r", od_control.program_name.c_str());
  od_printf("`bright Cyan`  - Searching for Incoming Player Information.\n\r\n\r");
  std::snprintf(netmail_context.league_name, sizeof netmail_context.league_name, "%s",
                league_netmail_name().c_str());
  od_printf("`bright cyan`     - Finding First Inbound File\n\r");

  std::string dir = inbound_directory();
  std::string pattern = std::string(game_identity.game_code, 2) + "*." + league_extension();
  std::vector<std::string> found = plat::list_directory(dir, pattern, true);
  // Without the unpacker no package is touched: each stays for a run that can read it.
  if (!found.empty()) require_archiver("unzip");
  for (const std::string& name : found) {
    const std::string package = dir + name;
    if (!plat::is_regular_file(package)) {
      std::string shown = printable_text(package.c_str());
      report_failure(formatted("`bright red`     ERROR: Opening %s\r\n", shown.c_str()), "ERROR: Opening");
      od_log_write(shown.c_str());
      continue;
    }
    int sender = this_bbs_number;
    bool has_address = false;
    PackageVerdict verdict;
    if (unpack_package(package, &sender, &has_address, &verdict)) {
      merge_inbound(verdict.maker);
      if (has_address)
        send_package(1, sender, package);
      else
        od_printf("`bright cyan`     - Will not route information without FROMBBS.DAT file.\n\r");
    }
    if (plat::file_exists(package)) plat::remove_file(package);
  }

  if (take_reset_notice()) {
    od_printf("`bright cyan`     - Forced reset message found\n\r");
    od_log_write("Game Reset from remote system");
    forced_reset();
  }
  od_printf("\n\r");
}

void merge_inbound(int maker) {
  receive_route_record();
  if (plat::file_exists(game_path("IN/" + league_file_name("P.DAT")))) merge_players(maker);
  deliver_messages();
}

void receive_route_record() {
  const std::string base = game_identity.base_name;
  std::string path = game_path("IN/" + league_file_name("R.DAT"));
  if (!plat::file_exists(path)) return;
  int fd = open_shared_handle(path, plat::OPEN_READ_WRITE | plat::OPEN_CREATE);
  if (fd < 0) {
    report_failure(formatted("`bright red`ERROR: Couldn't create/open the IN/%s_R.DAT file\n\r", base.c_str()),
                   "ERROR: Couldn't create/open the IN/GAME_R.DAT file");
    return;
  }
  uint8_t bytes[ROUTE_RECORD_SIZE];
  long n = plat::read_at(fd, 0, bytes, sizeof bytes);
  plat::close_file(fd);
  plat::remove_file(path);
  if (n != static_cast<long>(sizeof bytes)) {
    report_failure(formatted("`bright red`ERROR: The routing stamp IN/%s_R.DAT is too short\n\r", base.c_str()),
                   "ERROR: Routing stamp too short, ignored");
    return;
  }
  RouteRecord received;
  decode_route_record(bytes, &received);
  if (received.bbs_number < 0 || received.bbs_number > ROUTE_HIGHEST_BBS) {
    report_failure(formatted("`bright red`ERROR: A routing stamp names BBS %d, outside 0 to %d; it is not stored\n\r",
                             received.bbs_number, ROUTE_HIGHEST_BBS),
                   "ERROR: Routing stamp with a league number out of range, not stored");
    return;
  }
  route_record = received;
  route_record.arrived = static_cast<int32_t>(plat::now_seconds());
  route_record.route_seconds =
      static_cast<int32_t>(static_cast<int64_t>(route_record.arrived) - static_cast<int64_t>(route_record.created));
  od_printf("\n\r`Cyan`     - Origin `bright cyan`%s`cyan`      Routing time `bright cyan`%s`cyan` (hours:min)\n\r",
            printable_text(bbs_name(route_record.bbs_number)).c_str(),
            route_time_text(route_record.route_seconds).c_str());
  od_printf("`cyan`       Packet created on `bright cyan`%s`cyan` at `bright cyan`%s`cyan`\n\r",
            printable_text(route_record.packet_date, 9).c_str(), printable_text(route_record.packet_time, 9).c_str());
  od_printf("`cyan`       Remote Version `bright cyan`%s`cyan`", printable_text(route_record.version, 6).c_str());
  od_printf("\n\r");
  store_route_record(route_record);
}

void store_route_record(const RouteRecord& record) {
  if (record.bbs_number < 0 || record.bbs_number > ROUTE_HIGHEST_BBS) return;
  if (!make_routeinf_file()) return;
  std::string path = game_path("ROUTEINF.DAT");
  std::FILE* f = open_shared_stream(path, 0, SHARE_EXCLUSIVE_UPDATE);
  if (!f) {
    report_failure(formatted("`BRIGHT RED`ERROR OPENING %s\n\r", path.c_str()), "ERROR Opening: ROUTEINF.DAT file");
    return;
  }
  uint8_t bytes[ROUTE_RECORD_SIZE];
  encode_route_record(record, bytes);
  if (std::fseek(f, static_cast<long>(record.bbs_number) * static_cast<long>(ROUTE_RECORD_SIZE), SEEK_SET) != 0 ||
      std::fwrite(bytes, 1, sizeof bytes, f) != sizeof bytes) {
    od_log_write("ERROR: Could not write ROUTEINF.DAT");
  }
  std::fclose(f);
}
