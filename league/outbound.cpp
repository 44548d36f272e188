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

void write_frombbs(const LeagueJob& job) {
  std::string path = game_path("FROMBBS.DAT");
  if (write_whole_file(path, std::string(job.site.config.this_bbs_address) + "\n") != WholeWrite::Written) {
    job.report.tell(formatted("`BRIGHT RED`ERROR OPENING %s\n\r", path.c_str()), "ERROR Opening: FROMBBS.DAT file");
  }
}

void restamp_received_packet(const LeagueJob& job, const std::string& received) {
  if (!plat::is_regular_file(received)) return;
  job.report.say("`Cyan`     - Updating outbound data file for routing...\n\r");
  std::string frombbs = game_path("FROMBBS.DAT");
  // zip ran (require_archiver ends the job with -1 where it is missing) and
  // failed: a full disk, say; the job ends with 1, as every job that leaves
  // something unwritten does, and the package is forwarded by the next run.
  if (plat::is_regular_file(frombbs) && !zip_update_file(job, received, frombbs)) {
    job.report.tell("`bright red`ERROR: PKZIP execution error.\n\r", "ERROR: PKZIP execution error.");
    od_exit(1);
  }
}

// A copy of the kept package `package` beside it, restamped for routing.
// The archiver rewrites what it stamps outside the file seam and forces
// nothing, so the kept package itself is never stamped: a power cut while
// it works, or before the copy is forced with its plan, leaves the package
// as it was kept.  A copy that cannot be made ends the job as a failed
// stamp does.
std::string stamped_copy(const LeagueJob& job, const std::string& package) {
  std::string copy = durable_work_path(package);
  if (!plat::copy_file(package, copy, true)) {
    job.report.tell(formatted("`bright red`ERROR: Could not copy %s to stamp it for routing\n\r",
                             printable_text(package.c_str()).c_str()),
                   "ERROR: Could not copy a package to stamp it for routing");
    od_exit(1);
  }
  restamp_received_packet(job, copy);
  return copy;
}

bool is_destination(const Site& site, const LeagueNode& node, const LeagueNode& hub, int origin) {
  if (node.number != origin && node.linked) return true;
  return site.wagon_wheel && site.bbs_number == hub.number && node.number != site.bbs_number && node.number != origin;
}

// The routing stamp and, beside it, the tournament the package belongs to.
[[nodiscard]] bool write_stamp_and_mark(LeagueJob& job) {
  if (!write_route_record(job)) return false;
  return write_tournament_mark(job, current_day, job.site.config.length);
}

void no_data_to_send(const LeagueJob& job) { job.report.say("`bright cyan`     - No Data to Send\n\r"); }

// A BBS without a league number has nothing to sign a package as, and no
// BBS would take one from it: what its callers write waits in OUT for its
// first package, once the coordinator's INTERBBS.CFG lists it.
void say_no_package_unlisted(const LeagueJob& job) {
  const char* line = "No outbound package made: INTERBBS.CFG gives this BBS no league number; what waits in OUT "
                     "goes with its first package once the file lists it";
  job.report.sayf("`bright cyan`     - %s\n\r", line);
  job.report.note(line);
}

void finish_send(const LeagueJob& job) { show_netmail_result(job.report, job.last_send_result); }

// A package without all of this BBS's players, or without its stamp, would
// tell the league less than it is (and a reset notice without a stamp is
// refused): it is not made, and what waits in OUT goes with the next one.
void package_not_made(LeagueJob& job) {
  plat::remove_file(game_path("OUT/" + league_file_name("P.DAT")));
  plat::remove_file(game_path("OUT/" + league_file_name("R.DAT")));
  plat::remove_file(game_path("OUT/" + tournament_mark_name()));
  job.report.say("`bright red`ERROR: This BBS's package is not made; what waits in OUT goes with the next one\n\r");
  job.report.note("ERROR: Outbound package not made: its players or its stamp could not be written");
  job.report.count_failure();
}

void note_outcome(LeagueJob& job, const SendOutcome& outcome) {
  if (outcome.sent > 0 || outcome.pending > 0) job.last_send_result = outcome.last_result;
}

// The coordinator's INTERBBS.CFG goes with its full package, unless the
// members would refuse the coordinator's packages under it: then it stays
// here, the job says why and ends with exit code 1, and the package goes
// without it.
void pack_league_file(LeagueJob& job) {
  const std::string out = game_path("OUT/INTERBBS.CFG");
  plat::remove_file(out);
  std::string cfg = plat::find_file_nocase(game_dir, "INTERBBS.CFG");
  if (!plat::is_regular_file(cfg)) return;
  const std::string why = coordinator_file_refusal(job.site, cfg);
  if (why.empty()) {
    copy_file(job, cfg, out);
    return;
  }
  const std::string shown = printable_text(why.c_str());
  job.report.tell(formatted("`bright red`ERROR: INTERBBS.CFG is not sent to the league: %s. Every member would refuse "
                           "the League Coordinator's packages under it. Put this BBS's key (KEYGEN shows it) into "
                           "the block of BBS 1 and run MAINTAIN again; this package goes without the file.\n\r",
                           shown.c_str()),
                 "ERROR: INTERBBS.CFG not sent to the league: " + shown +
                     "; every member would refuse the coordinator's packages under it");
  job.report.count_failure();
}

}  // namespace

std::string league_file_name(const std::string& suffix) { return std::string(game_identity.base_name) + "_" + suffix; }

std::string league_extension(const Site& site) {
  return std::string(site.config.league, strnlen(site.config.league, 3));
}

std::string league_netmail_name(const Site& site) {
  char name[64];
  std::snprintf(name, sizeof name, "%-.20s League %-.3s", game_identity.base_name, site.config.league);
  return name;
}

NetmailContext league_netmail(const Site& site) {
  NetmailContext context = site.netmail;
  const std::string name = league_netmail_name(site);
  std::snprintf(context.league_name, sizeof context.league_name, "%s", name.c_str());
  std::snprintf(context.to_name, sizeof context.to_name, "%s", name.c_str());
  std::snprintf(context.from_name, sizeof context.from_name, "%s", name.c_str());
  return context;
}

void make_outbound_packages(LeagueJob& job, int full) { make_outbound_packages(job, full, ""); }

void make_outbound_packages(LeagueJob& job, int full, const std::string& tag) {
  make_directory_if_missing(game_path("OUT"));
  make_directory_if_missing(game_path("OUTBOUND"));
  job.report.say("`Bright cyan`Making Outbound Inter-BBS Packages\n\r\n\r");
  LeagueLock lock;
  if (!lock.acquire(job, "sending the outbound packages")) {
    job.report.count_failure();
    return;
  }
  // A package that an earlier run began to pack goes out first, on its own.
  send_waiting_packages(job);
  if (plat::is_directory(packing_directory())) {
    // It could not be finished (in a signed league: not signed, said
    // already).  Nothing is added behind it; OUT waits for the next run.
    job.report.say("`bright red`     - The package waiting in OUTBOUND/PACKING goes first: no new package is made\n\r");
    job.report.note("Outbound package not made: the package waiting in OUTBOUND/PACKING could not be sent first");
    job.report.count_failure();
    return;
  }
  if (job.site.bbs_number == 0) {
    say_no_package_unlisted(job);
    return;
  }
  if (full == 1) {
    job.report.say("`Cyan`     - Creating outbound player information.\n\r");
    if (!write_outbound_players(job) || !write_stamp_and_mark(job)) {
      package_not_made(job);
      return;
    }
  } else {
    job.report.say("`Cyan`     - Will ONLY send message information in OUTBOUND mode...\n\r");
    // A reset notice always travels with a stamp, which is what shows the
    // receivers that the coordinator made the package.
    if ((out_has_files(league_file_name("M.*")) || out_has_files(league_file_name("N.DAT"))) &&
        !write_stamp_and_mark(job)) {
      package_not_made(job);
      return;
    }
  }
  if (job.site.bbs_number != 1) {
    carry_into_out("PLAYINFO.DAT");
    carry_into_out("NEWDATA.DAT");
  } else if (full == 1) {
    pack_league_file(job);
  }
  // A signed league's receivers take only a package that its signed stamp
  // dates, whatever it carries.
  if (job.site.is_signed() && out_has_files("*") && !out_has_files(league_file_name("R.DAT")) &&
      !write_route_record(job)) {
    package_not_made(job);
    return;
  }
  send_package(job, 0, job.site.bbs_number, "", tag);
}

bool write_outbound_players(const LeagueJob& job) {
  std::string base = game_identity.base_name;
  job.report.say("`Bright cyan`Making Outbound Inter-BBS Packages\n\r\n\r");
  job.report.say("`cyan`Reading list of players\n\r");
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
    job.report.tell(formatted("`bright red`ERROR OPENING %s\n\r", player_path.c_str()), "ERROR Opening: " + player_path);
    return false;
  }
  int16_t day = 0;
  if (read_current_day(&day) == DayRead::Read) current_day = day;
  std::string out;
  for (const PlayerEntry& entry : entries) {
    if (entry.home_bbs != job.site.bbs_number && entry.home_bbs != 0) continue;
    const size_t at = static_cast<size_t>(entry.account) * PLAYER_RECORD_SIZE;
    if (entry.account < 0 || at + PLAYER_RECORD_SIZE > players.size()) continue;
    PlayerRecord record;
    decode_player_record(reinterpret_cast<const uint8_t*>(players.data() + at), &record);
    record.account = entry.account;
    job.report.sayf("`cyan`Writing `bright cyan`%s`cyan`'s Information to OUT/%s_P.DAT file\n\r",
                    printable_text(record.handle, sizeof record.handle).c_str(), base.c_str());
    if (record.home_bbs == 0) {
      record.home_bbs = job.site.bbs_number;
      save_player(record, entry.account, TARGET_PLAYER_FILE);
    }
    uint8_t bytes[PLAYER_RECORD_SIZE];
    encode_player_record(record, bytes);
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  if (out.empty()) return true;
  if (write_whole_file(out_path, out) != WholeWrite::Written) {
    plat::remove_file(out_path);
    job.report.tell(formatted("`bright red`ERROR WRITING %s\n\r", out_path.c_str()), "ERROR Writing: " + out_path);
    return false;
  }
  return true;
}

bool write_route_record(LeagueJob& job) {
  std::string date = plat::local_date_mmddyy();
  std::string time = plat::local_time_hhmmss();
  RouteRecord& route = job.route;
  std::snprintf(route.packet_date, sizeof route.packet_date, "%s", date.c_str());
  std::snprintf(route.packet_time, sizeof route.packet_time, "%s", time.c_str());
  route.created = static_cast<int32_t>(plat::now_seconds());
  job.report.say("`Cyan`     - Creating routing time information...\n\r");
  job.report.sayf("`cyan`       Current Date: `bright cyan`%s`cyan`  Time: `bright cyan`%s`cyan`\n\r", date.c_str(),
                  time.c_str());
  route.reserved = 1;
  std::snprintf(route.version, sizeof route.version, "%s", game_identity.version);
  route.bbs_number = job.site.bbs_number;

  std::string base = game_identity.base_name;
  int fd = open_shared_handle(game_path("OUT/" + league_file_name("R.DAT")), plat::OPEN_READ_WRITE | plat::OPEN_CREATE);
  if (fd < 0) {
    job.report.tell(formatted("`bright red`ERROR: Couldn't create/open the OUT/%s_R.DAT file\n\r", base.c_str()),
                   "ERROR: Couldn't create/open the OUT/GAME_R.DAT file");
    return false;
  }
  uint8_t bytes[ROUTE_RECORD_SIZE];
  encode_route_record(route, bytes);
  bool ok = plat::write_at(fd, 0, bytes, sizeof bytes) == static_cast<long>(sizeof bytes);
  if (!ok) {
    job.report.tell(formatted("`bright red`ERROR: Couldn't create/open the OUT/%s_R.DAT file\n\r", base.c_str()),
                   "ERROR: Couldn't write the OUT/GAME_R.DAT file");
  }
  plat::close_file(fd);
  return ok;
}

std::vector<LeagueNode> forward_destinations(const Site& site, int sender, int maker) {
  if (!site.is_signed() || maker < 0) return package_destinations(site, 1, sender);
  std::vector<LeagueNode> destinations;
  const std::vector<LeagueNode>& nodes = site.netmail.nodes;
  if (nodes.empty()) return destinations;
  const LeagueNode& hub = nodes.front();
  if (site.wagon_wheel && site.bbs_number != hub.number) return destinations;
  // A hub's members never pass packages on, so the package came from its
  // maker whatever FROMBBS.DAT says.  Along linked BBSs it goes on away from
  // the BBS that handed it over, and never back to the one that made it.
  const int came_from = site.wagon_wheel ? maker : sender;
  for (const LeagueNode& node : nodes)
    if (node.number != maker && is_destination(site, node, hub, came_from)) destinations.push_back(node);
  return destinations;
}

std::vector<LeagueNode> package_destinations(const Site& site, int routing, int origin) {
  std::vector<LeagueNode> destinations;
  const std::vector<LeagueNode>& nodes = site.netmail.nodes;
  if (nodes.empty()) return destinations;
  const LeagueNode& hub = nodes.front();
  if (site.wagon_wheel && site.bbs_number != hub.number) {
    if (routing == 0) destinations.push_back(hub);
    return destinations;
  }
  for (const LeagueNode& node : nodes)
    if (is_destination(site, node, hub, origin)) destinations.push_back(node);
  return destinations;
}

namespace {

// Takes the league lock for sending and finishes what an earlier run left
// half sent; false (noted as a failed job) when the lock is not to be had.
bool start_sending(LeagueJob& job, LeagueLock* lock) {
  if (!lock->acquire(job, "sending packages")) {
    job.report.count_failure();
    return false;
  }
  resume_pending_sends(job);
  return true;
}

// A package that an earlier run packed but did not send goes first, on its
// own, naming this BBS as its sender: the FROMBBS.DAT that run wrote is gone
// (every run's start removes it), and a package without one is refused.
void send_interrupted_packing(LeagueJob& job) {
  if (plat::is_directory(packing_directory())) write_frombbs(job);
  std::string left = finish_interrupted_packing(job, package_destinations(job.site, 0, job.site.bbs_number));
  if (!left.empty()) note_outcome(job, send_entry(job, left, false));
}

}  // namespace

void send_package(LeagueJob& job, int routing, int origin, const std::string& received, const std::string& tag) {
  LeagueLock lock;
  if (!start_sending(job, &lock)) return;
  write_frombbs(job);
  std::vector<LeagueNode> destinations = package_destinations(job.site, routing, origin);
  if (routing == 1) {
    restamp_received_packet(job, received);
    if (destinations.empty()) {
      // A wagon-wheel member forwards nothing.
      plat::remove_file(received);
      finish_send(job);
      return;
    }
    if (!plat::is_regular_file(received)) {
      no_data_to_send(job);
      return;
    }
    std::string entry = take_for_forwarding(job, received, destinations);
    if (!entry.empty()) note_outcome(job, send_entry(job, entry, true));
    finish_send(job);
    return;
  }
  send_interrupted_packing(job);
  std::string entry = pack_own_package(job, destinations, tag);
  if (entry.empty()) {
    // One that could not be finished waits in OUTBOUND/PACKING (said already).
    if (plat::is_directory(packing_directory())) return;
    if (!job.site.netmail.nodes.empty() && !destinations.empty()) {
      no_data_to_send(job);
      return;
    }
    finish_send(job);
    return;
  }
  note_outcome(job, send_entry(job, entry, false));
  finish_send(job);
}

void send_waiting_packages(LeagueJob& job) {
  LeagueLock lock;
  if (start_sending(job, &lock)) send_interrupted_packing(job);
}

bool forward_from_entry(LeagueJob& job, const std::string& entry, const std::string& package, int origin) {
  return forward_from_entries(job, {ForwardedEntry{entry, package, origin}}).front();
}

std::vector<bool> forward_from_entries(LeagueJob& job, const std::vector<ForwardedEntry>& entries) {
  std::vector<std::vector<LeagueNode>> destinations(entries.size());
  std::vector<PlannedSend> sends;
  bool frombbs_written = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const ForwardedEntry& e = entries[i];
    PlannedSend send{e.entry, e.package, nullptr};
    if (!has_plan(e.entry)) {
      destinations[i] = forward_destinations(job.site, e.origin, e.maker);
      if (!frombbs_written) write_frombbs(job);
      frombbs_written = true;
      if (!destinations[i].empty()) send.stamped = stamped_copy(job, e.package);
      send.destinations = &destinations[i];
    }
    sends.push_back(send);
  }
  std::vector<SendOutcome> outcomes = send_planned_copies(job, sends, true, job.site.bundle_forwards);
  std::vector<bool> done;
  for (const SendOutcome& outcome : outcomes) {
    note_outcome(job, outcome);
    done.push_back(outcome.pending == 0);
  }
  finish_send(job);
  for (const SendOutcome& outcome : outcomes) {
    if (outcome.pending == 0) continue;
    job.report.sayf("`bright red`     - %d destination(s) not sent; the package waits for the next run\n\r",
                    outcome.pending);
    job.report.note("Forwarded copies not sent; the package waits for the next run");
  }
  return done;
}

std::string package_copy_path(const Site& site, int number) {
  plat::LocalTime now = plat::local_time_now();
  return package_copy_path(site, number, now.second, now.hundredths);
}

std::string package_copy_path(const Site& site, int number, int second, int hundredths) {
  char name[64];
  std::snprintf(name, sizeof name, "%2.2s%02d%02d%02d.%s", game_identity.game_code, number, second, hundredths,
                league_extension(site).c_str());
  return game_path(std::string("OUTBOUND/") + name);
}

int copy_file(const LeagueJob& job, const std::string& from, const std::string& to) {
  if (!plat::is_regular_file(from)) {
    job.report.tell(formatted("`bright red`ERROR: Opening file: %s.\n\r", from.c_str()),
                    "ERROR: Opening from file for copying");
    return -1;
  }
  if (!plat::copy_file(from, to, true)) {
    job.report.tell(formatted("`bright red`ERROR: Opening file: %s.\n\r", to.c_str()),
                    "ERROR: Opening to file for copying");
    return -1;
  }
  return 0;
}
