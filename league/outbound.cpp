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
#include "core/game.h"
#include "core/report.h"
#include "core/text.h"
#include "core/whole_file.h"
#include "gamesdk/league_config.h"
#include "gamesdk/netmail/netmail.h"
#include "league/archiver.h"
#include "league/league_exchange.h"
#include "league/league_jobs.h"
#include "league/package_signature.h"
#include "league/route_record.h"
#include "platform/platform.h"
#include "records/player_file.h"
#include "core/shared_file.h"

int last_send_result = 0;

namespace {

// How often a copy's name is formed again while a package of that name is
// still waiting in OUTBOUND; names repeat only once a minute.
constexpr int kNameAttempts = 500;
constexpr int kNameRetryMs = 10;
// The subject field holds 71 characters and its NUL.
constexpr size_t kSubjectChars = sizeof(NetmailContext{}.subject) - 1;

void make_directory_if_missing(const std::string& path) {
  if (!plat::is_directory(path)) plat::make_directory(path);
}

std::string work_archive() { return game_path("OUTBOUND/TEMPFILE.ZIP"); }

bool out_has_files(const std::string& pattern) { return !plat::list_directory(game_path("OUT/"), pattern).empty(); }

// Moves a file that other software leaves in the game directory into OUT, so
// that it travels with the package.
void carry_into_out(const char* name) {
  std::string from = plat::find_file_nocase(game_dir, name);
  if (plat::is_regular_file(from)) plat::rename_file(from, game_path(std::string("OUT/") + name));
}

[[noreturn]] void zip_failed() {
  report_failure("`bright red`ERROR: PKZIP execution error.\n\r", "ERROR: PKZIP execution error.");
  od_exit(-1);
}

void set_league_names() {
  std::string name = league_netmail_name();
  std::snprintf(netmail_context.league_name, sizeof netmail_context.league_name, "%s", name.c_str());
  std::snprintf(netmail_context.to_name, sizeof netmail_context.to_name, "%s", name.c_str());
  std::snprintf(netmail_context.from_name, sizeof netmail_context.from_name, "%s", name.c_str());
}

void write_frombbs() {
  std::string path = game_path("FROMBBS.DAT");
  if (write_whole_file(path, std::string(game_config.this_bbs_address) + "\n") != WholeWrite::Written) {
    report_failure(formatted("`BRIGHT RED`ERROR OPENING %s\n\r", path.c_str()), "ERROR Opening: FROMBBS.DAT file");
  }
}

void pack_out_directory(const std::string& archive) {
  od_printf("`Cyan`     - Zipping outbound data files...\n\r");
  std::vector<std::string> files;
  for (const std::string& name : plat::list_directory(game_path("OUT/"), "*"))
    files.push_back(game_path("OUT/" + name));
  if (!files.empty() && !zip_move_files(archive, files)) zip_failed();
  // Signed as packed, before FROMBBS.DAT (which forwarders rewrite) goes in.
  if (plat::is_regular_file(archive)) sign_package(archive);
  std::string frombbs = game_path("FROMBBS.DAT");
  if (plat::is_regular_file(archive) && plat::is_regular_file(frombbs) && !zip_update_file(archive, frombbs))
    zip_failed();
}

void restamp_received_packet(const std::string& received) {
  if (!plat::is_regular_file(received)) return;
  od_printf("`Cyan`     - Updating outbound data file for routing...\n\r");
  std::string frombbs = game_path("FROMBBS.DAT");
  if (plat::is_regular_file(frombbs) && !zip_update_file(received, frombbs)) zip_failed();
}

bool is_destination(const LeagueNode& node, const LeagueNode& hub, int origin) {
  if (node.number != origin && node.linked) return true;
  return use_wagon_wheel && this_bbs_number == hub.number && node.number != this_bbs_number &&
         node.number != origin;
}

void no_data_to_send() { od_printf("`bright cyan`     - No Data to Send\n\r"); }

void finish_send() {
  show_netmail_result(last_send_result);
  plat::remove_file(work_archive());
}

}  // namespace

std::string league_file_name(const std::string& suffix) { return std::string(game_identity.base_name) + "_" + suffix; }

std::string league_extension() { return std::string(game_config.league, strnlen(game_config.league, 3)); }

std::string league_netmail_name() {
  char name[64];
  std::snprintf(name, sizeof name, "%-.20s League %-.3s", game_identity.base_name, game_config.league);
  return name;
}

void make_outbound_packages(int full) {
  make_directory_if_missing(game_path("OUT"));
  make_directory_if_missing(game_path("OUTBOUND"));
  od_printf("`Bright cyan`Making Outbound Inter-BBS Packages\n\r\n\r");
  if (full == 1) {
    od_printf("`Cyan`     - Creating outbound player information.\n\r");
    write_outbound_players();
    write_route_record();
  } else {
    od_printf("`Cyan`     - Will ONLY send message information in OUTBOUND mode...\n\r");
    // A reset notice always travels with a stamp, which is what shows the
    // receivers that the coordinator made the package.
    if (out_has_files(league_file_name("M.*")) || out_has_files(league_file_name("N.DAT"))) write_route_record();
  }
  if (this_bbs_number != 1) {
    carry_into_out("PLAYINFO.DAT");
    carry_into_out("NEWDATA.DAT");
  } else if (full == 1) {
    std::string cfg = plat::find_file_nocase(game_dir, "INTERBBS.CFG");
    if (plat::is_regular_file(cfg)) copy_file(cfg, game_path("OUT/INTERBBS.CFG"));
  }
  send_package(0, this_bbs_number, "");
}

void write_outbound_players() {
  std::string base = game_identity.base_name;
  od_printf("`Bright cyan`Making Outbound Inter-BBS Packages\n\r\n\r");
  od_printf("`cyan`Reading list of players\n\r");
  // Each package carries the players as they are now, never those of an
  // earlier package that was not sent.
  plat::remove_file(game_path("OUT/" + league_file_name("P.DAT")));
  load_player_directory(ORDER_BY_WEALTH);
  std::vector<PlayerEntry> entries = player_directory;
  int16_t index = 0;
  for (const PlayerEntry& entry : entries) {
    if (entry.home_bbs != this_bbs_number && entry.home_bbs != 0) continue;
    PlayerRecord record;
    if (load_player(&record, entry.account, TARGET_PLAYER_FILE) != 0) continue;
    od_printf("`cyan`Writing `bright cyan`%s`cyan`'s Information to OUT/%s_P.DAT file\n\r",
              printable_text(record.handle, sizeof record.handle).c_str(), base.c_str());
    if (record.home_bbs == 0) {
      record.home_bbs = this_bbs_number;
      save_player(record, entry.account, TARGET_PLAYER_FILE);
    }
    save_player(record, index, TARGET_LEAGUE_FILE);
    ++index;
  }
}

void write_route_record() {
  std::string date = plat::local_date_mmddyy();
  std::string time = plat::local_time_hhmmss();
  std::snprintf(route_record.packet_date, sizeof route_record.packet_date, "%s", date.c_str());
  std::snprintf(route_record.packet_time, sizeof route_record.packet_time, "%s", time.c_str());
  route_record.created = static_cast<int32_t>(plat::now_seconds());
  od_printf("`Cyan`     - Creating routing time information...\n\r");
  od_printf("`cyan`       Current Date: `bright cyan`%s`cyan`  Time: `bright cyan`%s`cyan`\n\r", date.c_str(),
            time.c_str());
  route_record.reserved = 1;
  std::snprintf(route_record.version, sizeof route_record.version, "%s", game_identity.version);
  route_record.bbs_number = this_bbs_number;

  std::string base = game_identity.base_name;
  int fd = open_shared_handle(game_path("OUT/" + league_file_name("R.DAT")), plat::OPEN_READ_WRITE | plat::OPEN_CREATE);
  if (fd < 0) {
    report_failure(formatted("`bright red`ERROR: Couldn't create/open the OUT/%s_R.DAT file\n\r", base.c_str()),
                   "ERROR: Couldn't create/open the OUT/GAME_R.DAT file");
    return;
  }
  uint8_t bytes[ROUTE_RECORD_SIZE];
  encode_route_record(route_record, bytes);
  if (plat::write_at(fd, 0, bytes, sizeof bytes) != static_cast<long>(sizeof bytes)) {
    report_failure(formatted("`bright red`ERROR: Couldn't create/open the OUT/%s_R.DAT file\n\r", base.c_str()),
                   "ERROR: Couldn't write the OUT/GAME_R.DAT file");
  }
  plat::close_file(fd);
}

void send_package(int routing, int origin, const std::string& received) {
  set_league_names();
  write_frombbs();
  std::string work = work_archive();
  if (routing == 0)
    pack_out_directory(work);
  else
    restamp_received_packet(received);

  const std::vector<LeagueNode> nodes = netmail_context.nodes;
  if (nodes.empty()) {
    finish_send();
    return;
  }
  const LeagueNode& hub = nodes.front();
  if (use_wagon_wheel && this_bbs_number != hub.number) {
    if (routing == 1) {
      plat::remove_file(received);
    } else {
      if (!plat::is_regular_file(work)) {
        no_data_to_send();
        return;
      }
      last_send_result = send_copy(hub);
    }
    finish_send();
    return;
  }
  bool first = true;
  for (const LeagueNode& node : nodes) {
    if (!is_destination(node, hub, origin)) continue;
    if (routing == 1 && first) {
      od_printf("`bright cyan`     - Copying file for routing\n\r");
      if (plat::is_regular_file(received)) copy_file(received, work);
      plat::remove_file(received);
    }
    first = false;
    if (!plat::is_regular_file(work)) {
      no_data_to_send();
      return;
    }
    last_send_result = send_copy(node);
    if (last_send_result != 0) show_netmail_result(last_send_result);
  }
  finish_send();
}

std::string package_copy_path(int number) {
  plat::LocalTime now = plat::local_time_now();
  char name[64];
  std::snprintf(name, sizeof name, "%2.2s%02d%02d%02d.%s", game_identity.game_code, number, now.second,
                now.hundredths, league_extension().c_str());
  return game_path(std::string("OUTBOUND/") + name);
}

int send_copy(const LeagueNode& node) {
  od_printf("`cyan`     - Sending information to `bright cyan`%s\r\n", printable_text(node.name, sizeof node.name).c_str());
  std::string work = work_archive();
  if (!plat::is_regular_file(work)) {
    no_data_to_send();
    return NETMAIL_GENERAL_FAILURE;
  }
  // A copy never replaces one still waiting for the mailer: the mailer
  // would send the wrong package, or one package twice.
  std::string path;
  bool copied = false;
  for (int attempt = 0; attempt < kNameAttempts && !copied; ++attempt) {
    path = package_copy_path(node.number);
    if (!plat::file_exists(path)) copied = plat::copy_file(work, path, false);
    if (!copied) plat::sleep_ms(kNameRetryMs);
  }
  pause_ms(100);  // the DOS build's pause, so that two copies differ in name
  if (!copied) {
    report_failure(formatted("`bright red`ERROR: Opening file: %s.\n\r", path.c_str()),
                   "ERROR: Could not make the package copy for the mailer");
    return NETMAIL_GENERAL_FAILURE;
  }
  // The mailer runs in its own directory: the subject holds the full path.
  std::string attachment = (binkley_flag ? "^" : "") + plat::absolute_path(path);
  if (attachment.size() > kSubjectChars) {
    report_failure(formatted("`bright red`ERROR: The package path %s is longer than the %d characters of a netmail "
                             "subject.\n\r",
                             attachment.c_str(), static_cast<int>(kSubjectChars)),
                   "ERROR: Package path too long for the netmail subject; package not sent");
    plat::remove_file(path);
    return NETMAIL_BAD_PARAMETER;
  }
  std::snprintf(netmail_context.subject, sizeof netmail_context.subject, "%s", attachment.c_str());
  netmail_context.file_attach = 1;
  netmail_context.kill_file_sent = 1;
  int result = netmail_send(&netmail_context, &node, "", 0);
  // Without its netmail nobody would ever send or delete the copy.
  if (result != NETMAIL_SUCCESS) plat::remove_file(path);
  return result;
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
