// The reset of a tournament's files, and the deletion of one player.
//
// The reset removes every mailbox of the finished tournament, those of
// deleted players included: account numbers start again from 0, and a new
// player must not find the messages written to an old one.
#include "records/tournament_end.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/game.h"
#include "core/report.h"
#include "core/text.h"
#include "gamesdk/league_config.h"
#include "platform/platform.h"
#include "records/player_file.h"
#include "gamesdk/site.h"

namespace {

void remove_if_there(const std::string& path) {
  if (plat::file_exists(path)) plat::remove_file(path);
}

void remove_mailboxes(const Report& report) {
  report.say("`Cyan`Removing player message files..");
  for (const PlayerEntry& entry : player_directory) {
    report.say(".");
    remove_if_there(mailbox_path(entry.account));
  }
  // The mailboxes of deleted records too (every account the file has had).
  int64_t size = plat::file_size(game_path("PLAYER.DAT"));
  int64_t accounts = size < 0 ? 0 : (size + static_cast<int64_t>(PLAYER_RECORD_SIZE) - 1) /
                                        static_cast<int64_t>(PLAYER_RECORD_SIZE);
  for (int64_t account = 0; account < accounts && account <= INT16_MAX; ++account)
    remove_if_there(mailbox_path(static_cast<int16_t>(account)));
  report.say("\n\r");
}

void remove_outbound_messages(const Site& site, const Report& report) {
  report.say("\n\r`Bright cyan`Removing Outbound Inter-BBS Message Files..");
  for (const LeagueNode& node : site.netmail.nodes) {
    report.say(".");
    char name[64];
    std::snprintf(name, sizeof name, "OUT/%s_M.%d", game_identity.base_name, node.number);
    remove_if_there(game_path(name));
  }
  report.say("\n\r");
}

void recreate_current_day(const Report& report) {
  if (create_day_zero()) return;
  report.tell("\n\r`bright red`Error creating CURRENT.DAY\r\n", "Error creating CURRENT.DAY");
}

}  // namespace

void reset_tournament_files(const Site& site, const Report& report) {
  load_player_directory(ORDER_BY_WEALTH);
  remove_mailboxes(report);
  remove_outbound_messages(site, report);
  remove_if_there(game_path("PLAYER.DAT"));
  report.say("`Cyan`Removing player data file...\n\r");
  remove_if_there(current_day_path());
  report.say("`Cyan`Resetting the current day file...\n\r");
  recreate_current_day(report);
  load_player_directory(ORDER_BY_WEALTH);
}

PlayerDeletion mark_player_deleted(int16_t account) {
  PlayerRecord record;
  if (load_player(&record, account, TARGET_PLAYER_FILE) != 0) return PlayerDeletion::Unreadable;
  copy_field(record.handle, sizeof record.handle, "Deleted");
  if (!save_player(record, account, TARGET_PLAYER_FILE)) return PlayerDeletion::NotWritten;
  return PlayerDeletion::Deleted;
}
