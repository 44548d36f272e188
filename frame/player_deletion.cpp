// The sysop's deletion dialogue: the list on request, a part of a handle, a
// choice among the players it fits and a last yes or no.  A deleted player's
// record keeps its place (records/tournament_end.h).
#include "frame/player_deletion.h"

#include "gamesdk/site.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/text.h"
#include "records/listings.h"
#include "records/player_lookup.h"
#include "records/tournament_end.h"
#include "screens/handle_choice.h"
#include "screens/prompts.h"
#include "frame/run_state.h"

namespace {

// The handle to delete, typed in a window or on a saved plain screen.
void read_handle_to_delete(const OdTerminal& terminal, char (&handle)[21]) {
  const char* question = "Enter the handle of the person you want to delete:`bright cyan`";
  if (terminal.ansi_or_rip()) {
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
  switch (mark_player_deleted(chosen.account)) {
    case PlayerDeletion::Unreadable:
      return "";
    case PlayerDeletion::NotWritten:
      *written = false;
      od_log_write(("ERROR: Player " + handle + " not deleted").c_str());
      return formatted("`bright red`%s was not deleted: the player file could not be written (see the log).\n\r\n\r",
                       handle.c_str());
    case PlayerDeletion::Deleted:
      break;
  }
  std::string log = "Deleted player " + handle;
  od_log_write(log.c_str());
  return formatted("`bright cyan`%s`cyan` was deleted: account %d of PLAYER.DAT is marked Deleted.\n\r\n\r",
                   handle.c_str(), chosen.account);
}

// The player the sysop takes among those `typed` fits; false when none.
bool choose_player(const char* typed, PlayerEntry* chosen) {
  std::vector<PlayerEntry> fitting = players_fitting(typed);
  int index = choose_handle(handle_choices(run_site(), fitting), typed);
  if (index < 0) return false;
  *chosen = fitting[static_cast<size_t>(index)];
  return true;
}

}  // namespace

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
      list_players(run_site(), terminal, LIST_ALL);
      press_any_key();
    }
    char handle[21] = {};
    read_handle_to_delete(terminal, handle);
    PlayerEntry chosen;
    if (!choose_player(handle, &chosen)) continue;
    done = offer_deletion(chosen, &all_written);
  }
}
