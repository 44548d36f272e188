// Outbound packages: this BBS's players, the messages for players elsewhere,
// the routing stamp and (from the coordinator) the node configuration, packed
// from OUT into one zip archive, copied once per destination into OUTBOUND
// and announced to the mailer by a file-attach netmail.  The same sending
// step forwards a package received from another BBS, unchanged but for its
// FROMBBS.DAT, so that the maker's signature (league/package_signature.h)
// holds at every BBS it reaches.
#include <cstdio>
#include <cstring>
#include <vector>

#include "doorkit/door_kit.h"
#include "core/durable_file.h"
#include "core/game.h"
#include "core/report.h"
#include "core/text.h"
#include "core/whole_file.h"
#include "gamesdk/league_config.h"
#include "gamesdk/league_keys.h"
#include "gamesdk/netmail/netmail.h"
#include "league/archiver.h"
#include "league/inbound_lock.h"
#include "league/league_exchange.h"
#include "league/league_jobs.h"
#include "league/package_authority.h"
#include "league/package_send.h"
#include "league/route_record.h"
#include "league/tournament_mark.h"
#include "platform/platform.h"
#include "records/player_file.h"
#include "core/shared_file.h"
#include "gamesdk/site.h"
#include "league/league_job.h"


namespace {

void make_directory_if_missing(const std::string& path) {
  if (!plat::is_directory(path)) plat::make_directory(path);
}

bool out_has_files(const std::string& pattern) { return !plat::list_directory(game_path("OUT/"), pattern).empty(); }

// Moves a file that other software leaves in the game directory into OUT, so
// that it travels with the package.
void carry_into_out(const char* name) {
  std::string from = plat::find_file_nocase(game_dir, name);
  // One that stays (the move failed) goes with the next package.
  if (plat::is_regular_file(from)) (void)plat::rename_file(from, game_path(std::string("OUT/") + name));
}

void set_league_names() {
  std::string name = league_netmail_name();
  std::snprintf(run_site().netmail.league_name, sizeof run_site().netmail.league_name, "%s", name.c_str());
  std::snprintf(run_site().netmail.to_name, sizeof run_site().netmail.to_name, "%s", name.c_str());
  std::snprintf(run_site().netmail.from_name, sizeof run_site().netmail.from_name, "%s", name.c_str());
}

void write_frombbs() {
  std::string path = game_path("FROMBBS.DAT");
  if (write_whole_file(path, std::string(run_site().config.this_bbs_address) + "\n") != WholeWrite::Written) {
    report_failure(formatted("`BRIGHT RED`ERROR OPENING %s\n\r", path.c_str()), "ERROR Opening: FROMBBS.DAT file");
  }
}

void restamp_received_packet(const std::string& received) {
  if (!plat::is_regular_file(received)) return;
  od_printf("`Cyan`     - Updating outbound data file for routing...\n\r");
  std::string frombbs = game_path("FROMBBS.DAT");
  // zip ran (require_archiver ends the job with -1 where it is missing) and
  // failed: a full disk, say; the job ends with 1, as every job that leaves
  // something unwritten does, and the package is forwarded by the next run.
  if (plat::is_regular_file(frombbs) && !zip_update_file(run_job(), received, frombbs)) {
    od_printf("`bright red`ERROR: PKZIP execution error.\n\r");
    od_log_write("ERROR: PKZIP execution error.");
    od_exit(1);
  }
}

// A copy of the kept package `package` beside it, restamped for routing.
// The archiver rewrites what it stamps outside the file seam and forces
// nothing, so the kept package itself is never stamped: a power cut while
// it works, or before the copy is forced with its plan, leaves the package
// as it was kept.  A copy that cannot be made ends the job as a failed
// stamp does.
std::string stamped_copy(const std::string& package) {
  std::string copy = durable_work_path(package);
  if (!plat::copy_file(package, copy, true)) {
    report_failure(formatted("`bright red`ERROR: Could not copy %s to stamp it for routing\n\r",
                             printable_text(package.c_str()).c_str()),
                   "ERROR: Could not copy a package to stamp it for routing");
    od_exit(1);
  }
  restamp_received_packet(copy);
  return copy;
}

bool is_destination(const LeagueNode& node, const LeagueNode& hub, int origin) {
  if (node.number != origin && node.linked) return true;
  return run_site().wagon_wheel && run_site().bbs_number == hub.number && node.number != run_site().bbs_number &&
         node.number != origin;
}

// The routing stamp and, beside it, the tournament the package belongs to.
[[nodiscard]] bool write_stamp_and_mark() {
  if (!write_route_record()) return false;
  return write_tournament_mark(run_job(), current_day, run_site().config.length);
}

void no_data_to_send() { od_printf("`bright cyan`     - No Data to Send\n\r"); }

// A BBS without a league number has nothing to sign a package as, and no
// BBS would take one from it: what its callers write waits in OUT for its
// first package, once the coordinator's INTERBBS.CFG lists it.
void say_no_package_unlisted() {
  const char* line = "No outbound package made: INTERBBS.CFG gives this BBS no league number; what waits in OUT "
                     "goes with its first package once the file lists it";
  od_printf("`bright cyan`     - %s\n\r", line);
  od_log_write(line);
}

void finish_send() { show_netmail_result(run_job().last_send_result); }

// A package without all of this BBS's players, or without its stamp, would
// tell the league less than it is (and a reset notice without a stamp is
// refused): it is not made, and what waits in OUT goes with the next one.
void package_not_made() {
  plat::remove_file(game_path("OUT/" + league_file_name("P.DAT")));
  plat::remove_file(game_path("OUT/" + league_file_name("R.DAT")));
  plat::remove_file(game_path("OUT/" + tournament_mark_name()));
  od_printf("`bright red`ERROR: This BBS's package is not made; what waits in OUT goes with the next one\n\r");
  od_log_write("ERROR: Outbound package not made: its players or its stamp could not be written");
  run_job().report.count_failure();
}

void note_outcome(const SendOutcome& outcome) {
  if (outcome.sent > 0 || outcome.pending > 0) run_job().last_send_result = outcome.last_result;
}

// The coordinator's INTERBBS.CFG goes with its full package, unless the
// members would refuse the coordinator's packages under it: then it stays
// here, the job says why and ends with exit code 1, and the package goes
// without it.
void pack_league_file() {
  const std::string out = game_path("OUT/INTERBBS.CFG");
  plat::remove_file(out);
  std::string cfg = plat::find_file_nocase(game_dir, "INTERBBS.CFG");
  if (!plat::is_regular_file(cfg)) return;
  const std::string why = coordinator_file_refusal(run_site(), cfg);
  if (why.empty()) {
    copy_file(cfg, out);
    return;
  }
  const std::string shown = printable_text(why.c_str());
  report_failure(formatted("`bright red`ERROR: INTERBBS.CFG is not sent to the league: %s. Every member would refuse "
                           "the League Coordinator's packages under it. Put this BBS's key (KEYGEN shows it) into "
                           "the block of BBS 1 and run MAINTAIN again; this package goes without the file.\n\r",
                           shown.c_str()),
                 "ERROR: INTERBBS.CFG not sent to the league: " + shown +
                     "; every member would refuse the coordinator's packages under it");
  run_job().report.count_failure();
}

}  // namespace

std::string league_file_name(const std::string& suffix) { return std::string(game_identity.base_name) + "_" + suffix; }

std::string league_extension() { return std::string(run_site().config.league, strnlen(run_site().config.league, 3)); }

std::string league_netmail_name() {
  char name[64];
  std::snprintf(name, sizeof name, "%-.20s League %-.3s", game_identity.base_name, run_site().config.league);
  return name;
}

void make_outbound_packages(int full) { make_outbound_packages(full, ""); }

void make_outbound_packages(int full, const std::string& tag) {
  make_directory_if_missing(game_path("OUT"));
  make_directory_if_missing(game_path("OUTBOUND"));
  od_printf("`Bright cyan`Making Outbound Inter-BBS Packages\n\r\n\r");
  LeagueLock lock;
  if (!lock.acquire(run_job(), "sending the outbound packages")) {
    run_job().report.count_failure();
    return;
  }
  // A package that an earlier run began to pack goes out first, on its own.
  send_waiting_packages();
  if (plat::is_directory(packing_directory())) {
    // It could not be finished (in a signed league: not signed, said
    // already).  Nothing is added behind it; OUT waits for the next run.
    od_printf("`bright red`     - The package waiting in OUTBOUND/PACKING goes first: no new package is made\n\r");
    od_log_write("Outbound package not made: the package waiting in OUTBOUND/PACKING could not be sent first");
    run_job().report.count_failure();
    return;
  }
  if (run_site().bbs_number == 0) {
    say_no_package_unlisted();
    return;
  }
  if (full == 1) {
    od_printf("`Cyan`     - Creating outbound player information.\n\r");
    if (!write_outbound_players() || !write_stamp_and_mark()) {
      package_not_made();
      return;
    }
  } else {
    od_printf("`Cyan`     - Will ONLY send message information in OUTBOUND mode...\n\r");
    // A reset notice always travels with a stamp, which is what shows the
    // receivers that the coordinator made the package.
    if ((out_has_files(league_file_name("M.*")) || out_has_files(league_file_name("N.DAT"))) &&
        !write_stamp_and_mark()) {
      package_not_made();
      return;
    }
  }
  if (run_site().bbs_number != 1) {
    carry_into_out("PLAYINFO.DAT");
    carry_into_out("NEWDATA.DAT");
  } else if (full == 1) {
    pack_league_file();
  }
  // A signed league's receivers take only a package that its signed stamp
  // dates, whatever it carries.
  if (run_site().is_signed() && out_has_files("*") && !out_has_files(league_file_name("R.DAT")) && !write_route_record()) {
    package_not_made();
    return;
  }
  send_package(0, run_site().bbs_number, "", tag);
}

bool write_outbound_players() {
  std::string base = game_identity.base_name;
  od_printf("`Bright cyan`Making Outbound Inter-BBS Packages\n\r\n\r");
  od_printf("`cyan`Reading list of players\n\r");
  // Each package carries the players as they are now, never those of an
  // earlier package that was not sent.
  const std::string out_path = game_path("OUT/" + league_file_name("P.DAT"));
  plat::remove_file(out_path);
  load_player_directory(ORDER_BY_WEALTH);
  std::vector<PlayerEntry> entries = player_directory;
  // The records come from one read of PLAYER.DAT and go out in one write: a
  // hub of thousands of players would otherwise open both files, and the
  // day file, for every one of them.
  std::string players;
  const std::string player_path = game_path("PLAYER.DAT");
  if (plat::file_exists(player_path) && read_whole_file(player_path, NO_FILE_LIMIT, &players) != WholeFile::Read) {
    report_failure(formatted("`bright red`ERROR OPENING %s\n\r", player_path.c_str()), "ERROR Opening: " + player_path);
    return false;
  }
  int16_t day = 0;
  if (read_current_day(&day) == DayRead::Read) current_day = day;
  std::string out;
  for (const PlayerEntry& entry : entries) {
    if (entry.home_bbs != run_site().bbs_number && entry.home_bbs != 0) continue;
    const size_t at = static_cast<size_t>(entry.account) * PLAYER_RECORD_SIZE;
    if (entry.account < 0 || at + PLAYER_RECORD_SIZE > players.size()) continue;
    PlayerRecord record;
    decode_player_record(reinterpret_cast<const uint8_t*>(players.data() + at), &record);
    record.account = entry.account;
    od_printf("`cyan`Writing `bright cyan`%s`cyan`'s Information to OUT/%s_P.DAT file\n\r",
              printable_text(record.handle, sizeof record.handle).c_str(), base.c_str());
    if (record.home_bbs == 0) {
      record.home_bbs = run_site().bbs_number;
      save_player(record, entry.account, TARGET_PLAYER_FILE);
    }
    uint8_t bytes[PLAYER_RECORD_SIZE];
    encode_player_record(record, bytes);
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  if (out.empty()) return true;
  if (write_whole_file(out_path, out) != WholeWrite::Written) {
    plat::remove_file(out_path);
    report_failure(formatted("`bright red`ERROR WRITING %s\n\r", out_path.c_str()), "ERROR Writing: " + out_path);
    return false;
  }
  return true;
}

bool write_route_record() {
  std::string date = plat::local_date_mmddyy();
  std::string time = plat::local_time_hhmmss();
  std::snprintf(run_job().route.packet_date, sizeof run_job().route.packet_date, "%s", date.c_str());
  std::snprintf(run_job().route.packet_time, sizeof run_job().route.packet_time, "%s", time.c_str());
  run_job().route.created = static_cast<int32_t>(plat::now_seconds());
  od_printf("`Cyan`     - Creating routing time information...\n\r");
  od_printf("`cyan`       Current Date: `bright cyan`%s`cyan`  Time: `bright cyan`%s`cyan`\n\r", date.c_str(),
            time.c_str());
  run_job().route.reserved = 1;
  std::snprintf(run_job().route.version, sizeof run_job().route.version, "%s", game_identity.version);
  run_job().route.bbs_number = run_site().bbs_number;

  std::string base = game_identity.base_name;
  int fd = open_shared_handle(game_path("OUT/" + league_file_name("R.DAT")), plat::OPEN_READ_WRITE | plat::OPEN_CREATE);
  if (fd < 0) {
    report_failure(formatted("`bright red`ERROR: Couldn't create/open the OUT/%s_R.DAT file\n\r", base.c_str()),
                   "ERROR: Couldn't create/open the OUT/GAME_R.DAT file");
    return false;
  }
  uint8_t bytes[ROUTE_RECORD_SIZE];
  encode_route_record(run_job().route, bytes);
  bool ok = plat::write_at(fd, 0, bytes, sizeof bytes) == static_cast<long>(sizeof bytes);
  if (!ok) {
    report_failure(formatted("`bright red`ERROR: Couldn't create/open the OUT/%s_R.DAT file\n\r", base.c_str()),
                   "ERROR: Couldn't write the OUT/GAME_R.DAT file");
  }
  plat::close_file(fd);
  return ok;
}

std::vector<LeagueNode> forward_destinations(int sender, int maker) {
  if (!run_site().is_signed() || maker < 0) return package_destinations(1, sender);
  std::vector<LeagueNode> destinations;
  const std::vector<LeagueNode>& nodes = run_site().netmail.nodes;
  if (nodes.empty()) return destinations;
  const LeagueNode& hub = nodes.front();
  if (run_site().wagon_wheel && run_site().bbs_number != hub.number) return destinations;
  // A hub's members never pass packages on, so the package came from its
  // maker whatever FROMBBS.DAT says.  Along linked BBSs it goes on away from
  // the BBS that handed it over, and never back to the one that made it.
  const int came_from = run_site().wagon_wheel ? maker : sender;
  for (const LeagueNode& node : nodes)
    if (node.number != maker && is_destination(node, hub, came_from)) destinations.push_back(node);
  return destinations;
}

std::vector<LeagueNode> package_destinations(int routing, int origin) {
  std::vector<LeagueNode> destinations;
  const std::vector<LeagueNode>& nodes = run_site().netmail.nodes;
  if (nodes.empty()) return destinations;
  const LeagueNode& hub = nodes.front();
  if (run_site().wagon_wheel && run_site().bbs_number != hub.number) {
    if (routing == 0) destinations.push_back(hub);
    return destinations;
  }
  for (const LeagueNode& node : nodes)
    if (is_destination(node, hub, origin)) destinations.push_back(node);
  return destinations;
}

namespace {

// Takes the league lock for sending and finishes what an earlier run left
// half sent; false (noted as a failed job) when the lock is not to be had.
bool start_sending(LeagueLock* lock) {
  set_league_names();
  if (!lock->acquire(run_job(), "sending packages")) {
    run_job().report.count_failure();
    return false;
  }
  resume_pending_sends();
  return true;
}

// A package that an earlier run packed but did not send goes first, on its
// own, naming this BBS as its sender: the FROMBBS.DAT that run wrote is gone
// (every run's start removes it), and a package without one is refused.
void send_interrupted_packing() {
  if (plat::is_directory(packing_directory())) write_frombbs();
  std::string left = finish_interrupted_packing(package_destinations(0, run_site().bbs_number));
  if (!left.empty()) note_outcome(send_entry(left, false));
}

}  // namespace

void send_package(int routing, int origin, const std::string& received, const std::string& tag) {
  LeagueLock lock;
  if (!start_sending(&lock)) return;
  write_frombbs();
  std::vector<LeagueNode> destinations = package_destinations(routing, origin);
  if (routing == 1) {
    restamp_received_packet(received);
    if (destinations.empty()) {
      // A wagon-wheel member forwards nothing.
      plat::remove_file(received);
      finish_send();
      return;
    }
    if (!plat::is_regular_file(received)) {
      no_data_to_send();
      return;
    }
    std::string entry = take_for_forwarding(received, destinations);
    if (!entry.empty()) note_outcome(send_entry(entry, true));
    finish_send();
    return;
  }
  send_interrupted_packing();
  std::string entry = pack_own_package(destinations, tag);
  if (entry.empty()) {
    // One that could not be finished waits in OUTBOUND/PACKING (said already).
    if (plat::is_directory(packing_directory())) return;
    if (!run_site().netmail.nodes.empty() && !destinations.empty()) {
      no_data_to_send();
      return;
    }
    finish_send();
    return;
  }
  note_outcome(send_entry(entry, false));
  finish_send();
}

void send_waiting_packages() {
  LeagueLock lock;
  if (start_sending(&lock)) send_interrupted_packing();
}

bool forward_from_entry(const std::string& entry, const std::string& package, int origin) {
  return forward_from_entries({ForwardedEntry{entry, package, origin}}).front();
}

std::vector<bool> forward_from_entries(const std::vector<ForwardedEntry>& entries) {
  set_league_names();
  std::vector<std::vector<LeagueNode>> destinations(entries.size());
  std::vector<PlannedSend> sends;
  bool frombbs_written = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const ForwardedEntry& e = entries[i];
    PlannedSend send{e.entry, e.package, nullptr};
    if (!has_plan(e.entry)) {
      destinations[i] = forward_destinations(e.origin, e.maker);
      if (!frombbs_written) write_frombbs();
      frombbs_written = true;
      if (!destinations[i].empty()) send.stamped = stamped_copy(e.package);
      send.destinations = &destinations[i];
    }
    sends.push_back(send);
  }
  std::vector<SendOutcome> outcomes = send_planned_copies(sends, true, run_site().bundle_forwards);
  std::vector<bool> done;
  for (const SendOutcome& outcome : outcomes) {
    note_outcome(outcome);
    done.push_back(outcome.pending == 0);
  }
  finish_send();
  for (const SendOutcome& outcome : outcomes) {
    if (outcome.pending == 0) continue;
    od_printf("`bright red`     - %d destination(s) not sent; the package waits for the next run\n\r", outcome.pending);
    od_log_write("Forwarded copies not sent; the package waits for the next run");
  }
  return done;
}

std::string package_copy_path(int number) {
  plat::LocalTime now = plat::local_time_now();
  return package_copy_path(number, now.second, now.hundredths);
}

std::string package_copy_path(int number, int second, int hundredths) {
  char name[64];
  std::snprintf(name, sizeof name, "%2.2s%02d%02d%02d.%s", game_identity.game_code, number, second, hundredths,
                league_extension().c_str());
  return game_path(std::string("OUTBOUND/") + name);
}

int copy_file(const std::string& from, const std::string& to) {
  if (!plat::is_regular_file(from)) {
    report_failure(formatted("`bright red`ERROR: Opening file: %s.\n\r", from.c_str()),
                   "ERROR: Opening from file for copying");
    return -1;
  }
  if (!plat::copy_file(from, to, true)) {
    report_failure(formatted("`bright red`ERROR: Opening file: %s.\n\r", to.c_str()),
                   "ERROR: Opening to file for copying");
    return -1;
  }
  return 0;
}
