// The reset of a tournament's files, and the sysop's deletion of players.
//
// The reset removes every mailbox of the finished tournament, those of
// deleted players included: account numbers start again from 0, and a new
// player must not find the messages written to an old one.
#include "records/tournament_end.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "doorkit/door_kit.h"
#include "core/game.h"
#include "core/report.h"
#include "core/text.h"
#include "gamesdk/league_config.h"
#include "platform/platform.h"
#include "records/listings.h"
#include "records/player_file.h"
#include "records/player_lookup.h"
#include "screens/prompts.h"

namespace {

void remove_if_there(const std::string& path) {
  if (plat::file_exists(path)) plat::remove_file(path);
}

void remove_mailboxes() {
  od_printf("`Cyan`Removing player message files..");
  for (const PlayerEntry& entry : player_directory) {
    od_printf(".");
    remove_if_there(mailbox_path(entry.account));
  }
  // The mailboxes of deleted records too (every account the file has had).
  int64_t size = plat::file_size(game_path("PLAYER.DAT"));
  int64_t accounts = size < 0 ? 0 : (size + static_cast<int64_t>(PLAYER_RECORD_SIZE) - 1) /
                                        static_cast<int64_t>(PLAYER_RECORD_SIZE);
  for (int64_t account = 0; account < accounts && account <= INT16_MAX; ++account)
    remove_if_there(mailbox_path(static_cast<int16_t>(account)));
  od_printf("\n\r");
}

void remove_outbound_messages() {
  od_printf("\n\r`Bright cyan`Removing Outbound Inter-BBS Message Files..");
  for (const LeagueNode& node : netmail_context.nodes) {
    od_printf(".");
    char name[64];
    std::snprintf(name, sizeof name, "OUT/%s_M.%d", game_identity.base_name, node.number);
    remove_if_there(game_path(name));
  }
  od_printf("\n\r");
}

void recreate_current_day() {
  if (create_day_zero()) return;
  report_failure("\n\r`bright red`Error creating CURRENT.DAY\r\n", "Error creating CURRENT.DAY");
}

// The handle to delete, typed in a window or on a saved plain screen.
void read_handle_to_delete(char (&handle)[21]) {
  const char* question = "Enter the handle of the person you want to delete:`bright cyan`";
  if (od_ansi_or_rip()) {
    OdWindow* window = od_window_create(5, 10, 75, 13, "Make your choice", 9, 11, 3);
    od_set_attrib(3);
    od_set_cursor(11, 7);
    od_printf("%s", question);
    od_set_cursor(12, 7);
    od_input_str(handle, 20, 32, 127);
    if (window) od_window_remove(window);
    return;
  }
  od_save_screen(screen_save_area);
  od_printf("%s\n\r", question);
  od_input_str(handle, 20, 32, 127);
  od_restore_screen(screen_save_area);
}

// What the deletion of `chosen` did, for the top of the next page ("" when
// the sysop kept the player); *written is cleared when the sysop chose to
// delete the player and the record could not be written.
std::string offer_deletion(const PlayerEntry& chosen, bool* written) {
  char line1[160];
  const std::string handle = printable_text(chosen.handle, sizeof chosen.handle - 1);
  std::snprintf(line1, sizeof line1, "Handle: %s,  Real Name: %s", handle.c_str(),
                printable_text(chosen.real_name, sizeof chosen.real_name - 1).c_str());
  if (prompt_key(line1, "`cyan`Do you want to delete this player (`bright cyan`y`cyan`/`bright cyan`N`cyan`)",
                 "YN\r\n", 0) != 'Y')
    return "";
  PlayerRecord record;
  if (load_player(&record, chosen.account, TARGET_PLAYER_FILE) != 0) return "";
  copy_field(record.handle, sizeof record.handle, "Deleted");
  if (!save_player(record, chosen.account, TARGET_PLAYER_FILE)) {
    *written = false;
    od_log_write(("ERROR: Player " + handle + " not deleted").c_str());
    return formatted("`bright red`%s was not deleted: the player file could not be written (see the log).\n\r\n\r",
                     handle.c_str());
  }
  std::string log = "Deleted player " + handle;
  od_log_write(log.c_str());
  return formatted("`bright cyan`%s`cyan` was deleted: account %d of PLAYER.DAT is marked Deleted.\n\r\n\r",
                   handle.c_str(), chosen.account);
}

}  // namespace

void reset_tournament_files() {
  load_player_directory(ORDER_BY_WEALTH);
  remove_mailboxes();
  remove_outbound_messages();
  remove_if_there(game_path("PLAYER.DAT"));
  od_printf("`Cyan`Removing player data file...\n\r");
  remove_if_there(current_day_path());
  od_printf("`Cyan`Resetting the current day file...\n\r");
  recreate_current_day();
  load_player_directory(ORDER_BY_WEALTH);
}

bool delete_players(const OdTerminal& terminal) {
  bool all_written = true;
  std::string done;  // what the last choice did, shown on the next page
  for (;;) {
    new_page(terminal);
    od_printf("%s", done.c_str());
    done.clear();
    char answer = prompt_key(
        "`cyan`Do you want to view the list of players (`bright cyan`y`cyan`/`bright cyan`N`cyan`) or "
        "`bright cyan`q`cyan`)uit",
        "", "YNQ\r\n", 0);
    if (answer == 'Q') return all_written;
    if (answer == 'Y') {
      list_players(terminal, LIST_ALL);
      press_any_key();
    }
    char handle[21] = {};
    read_handle_to_delete(handle);
    PlayerEntry chosen;
    if (choose_player_by_handle(handle, &chosen) != 0) continue;
    done = offer_deletion(chosen, &all_written);
  }
}
