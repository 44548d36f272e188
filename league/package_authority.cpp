// The rules of package_authority.h.
#include "league/package_authority.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/game.h"
#include "core/text.h"
#include "core/whole_file.h"
#include "doorkit/door_kit.h"
#include "gamesdk/league_config.h"
#include "gamesdk/league_keys.h"
#include "league/league_exchange.h"
#include "league/package_history.h"
#include "league/route_record.h"
#include "platform/platform.h"
#include "records/player_file.h"

namespace {

// A refused package is kept under its own name, or its name with a number.
constexpr int kRefusedNames = 1000;

PackageVerdict refused(const std::string& why) {
  PackageVerdict v;
  v.why = why;
  return v;
}

std::string bbs(int number) { return "BBS " + std::to_string(number); }

// The package's routing stamp; nullopt when it has no whole one.
std::optional<RouteRecord> read_stamp(const std::string& quarantine, const PackageMembers& members) {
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
  if (n != static_cast<long>(sizeof bytes)) return std::nullopt;
  RouteRecord r;
  decode_route_record(bytes, &r);
  return r;
}

std::string reset_times_path() { return game_path(league_file_name("N.LST")); }

// True when `sender` passes other BBSs' packages on to this BBS.
bool forwards_to_this_bbs(int sender) {
  const std::vector<LeagueNode>& nodes = netmail_context.nodes;
  if (nodes.empty()) return false;
  if (use_wagon_wheel) return sender == nodes.front().number;
  const LeagueNode* node = league_node_by_number(sender);
  return node && node->linked;
}

std::string made_text(const RouteRecord& stamp) {
  return printable_text(stamp.packet_date, sizeof stamp.packet_date) + " at " +
         printable_text(stamp.packet_time, sizeof stamp.packet_time);
}

PackageVerdict judge_signed(const std::string& quarantine, const PackageMembers& members,
                            const std::optional<RouteRecord>& stamp, int64_t now) {
  SignatureResult signature = check_package_signature(quarantine, members);
  if (signature.check == SignatureCheck::Absent) return refused("it carries no signature, and the league is signed");
  if (signature.check == SignatureCheck::Invalid) return refused(signature.why);
  if (stamp && stamp->bbs_number != signature.maker)
    return refused("its routing stamp names " + bbs(stamp->bbs_number) + ", but " + bbs(signature.maker) +
                   " signed it");
  if (signature.maker == this_bbs_number) return refused("it was made by this BBS");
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

PackageVerdict judge_unsigned(std::optional<int> maker, int sender) {
  PackageVerdict v;
  v.accepted = true;
  if (!maker) return v;  // no maker known: no players, no orders
  int stamp = *maker;
  if (stamp <= 0 || !league_node_by_number(stamp))
    return refused("its routing stamp names " + bbs(stamp) + ", which is no BBS of the league");
  if (stamp == this_bbs_number) return refused("its routing stamp names this BBS as its maker");
  if (stamp != sender && !forwards_to_this_bbs(sender))
    return refused("its routing stamp names " + bbs(stamp) + ", whose packages " + bbs(sender) +
                   " does not pass on to this BBS");
  v.maker = stamp;
  v.coordinator = stamp == 1;
  return v;
}

std::string free_refused_name(const std::string& dir, const std::string& name) {
  if (!plat::file_exists(dir + name)) return dir + name;
  for (int n = 1; n < kRefusedNames; ++n) {
    std::string candidate = dir + name + "." + std::to_string(n);
    if (!plat::file_exists(candidate)) return candidate;
  }
  return "";
}

std::string base_name_of(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

PackageVerdict judge_package(const std::string& quarantine, const PackageMembers& members,
                             const PackageSender& sender) {
  if (!sender.named) return refused("it names no sender (no FROMBBS.DAT)");
  if (!sender.member) return refused("its sender is no BBS of the league");
  if (sender.number == this_bbs_number) return refused("FROMBBS.DAT names this BBS as its sender");
  std::optional<RouteRecord> record = read_stamp(quarantine, members);
  std::optional<int> stamp;
  if (record) stamp = record->bbs_number;
  PackageVerdict v = league_is_signed() ? judge_signed(quarantine, members, record, plat::now_seconds())
                                        : judge_unsigned(stamp, sender.number);
  if (record) {
    v.has_stamp = true;
    v.stamp_created = record->created;
  }
  return v;
}

bool package_too_old(int32_t created, int64_t now) { return now - created > HISTORY_KEEP_SECONDS; }

bool reset_notice_is_newest(const PackageVerdict& verdict) {
  if (!verdict.coordinator || !verdict.has_stamp) return false;
  std::string last;
  if (read_first_word(reset_times_path(), &last) && !last.empty()) {
    char* end = nullptr;
    long long taken = std::strtoll(last.c_str(), &end, 10);
    if (end && *end == '\0' && verdict.stamp_created <= taken) return false;
  }
  return true;
}

void note_reset_notice(int32_t stamp_created) {
  if (write_whole_file(reset_times_path(), std::to_string(stamp_created) + "\n") != WholeWrite::Written)
    od_log_write("ERROR: Could not note the time of the reset notice in QEL_ZR_N.LST");
}

bool take_reset_notice_once(const PackageVerdict& verdict) {
  if (!reset_notice_is_newest(verdict)) return false;
  note_reset_notice(verdict.stamp_created);
  return true;
}

std::string refused_directory() { return game_path("REFUSED/"); }

void refuse_package_file(const std::string& package, const PackageSender& sender, const std::string& why) {
  std::string name = printable_text(base_name_of(package).c_str(), 64);
  std::string from = sender.named ? printable_text(sender.address.c_str(), 40) : std::string("no sender");
  std::string dir = refused_directory();
  if (!plat::is_directory(dir)) plat::make_directory(dir);
  std::string kept = free_refused_name(dir, base_name_of(package));
  bool moved = !kept.empty() && (plat::rename_file(package, kept) ||
                                 (plat::copy_file(package, kept, false) && plat::remove_file(package)));
  if (!moved) plat::remove_file(package);
  od_printf("`bright red`     - Package %s from %s refused: %s.\n\r", name.c_str(), from.c_str(), why.c_str());
  od_printf(moved ? "`bright red`       It changes nothing here, is not passed on, and is kept in REFUSED.\n\r"
                  : "`bright red`       It changes nothing here, is not passed on, and could not be kept: it is deleted.\n\r");
  std::string line = "Package " + name + " from " + from + " refused: " + why +
                     (moved ? "; kept in REFUSED" : "; could not be kept in REFUSED, deleted");
  od_log_write(line.c_str());
}

void report_league_signing() {
  if (this_bbs_number == 0 || netmail_context.nodes.empty()) return;
  if (!league_is_signed()) {
    od_printf("`cyan`     - The league's packages are unsigned: INTERBBS.CFG lists no LinkKey.\n\r");
    od_log_write("League packages are unsigned: INTERBBS.CFG lists no LinkKey");
    return;
  }
  auto problem = [](const std::string& text) {
    od_printf("`bright red`     - %s\n\r", text.c_str());
    od_log_write(text.c_str());
  };
  for (const LeagueNode& node : netmail_context.nodes) {
    if (node.number == this_bbs_number || league_key_of(node.number)) continue;
    problem("INTERBBS.CFG has no usable LinkKey for " + bbs(node.number) + " (" +
            printable_text(node.name, sizeof node.name) + "): its packages are refused");
  }
  SecretKey secret;
  PublicKey own{};
  KeyRead read = read_league_key(&secret, &own);
  const PublicKey* listed = league_key_of(this_bbs_number);
  if (read == KeyRead::Missing)
    problem("This BBS has no league signing key (run KEYGEN): the league refuses its packages");
  else if (read != KeyRead::Ok)
    problem("This BBS's league signing key cannot be used: the league refuses its packages");
  else if (!listed || *listed != own)
    problem("INTERBBS.CFG does not list this BBS's key (" + link_key_line(own) +
            "): the league refuses its packages");
}
