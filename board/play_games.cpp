// One visit to the game from the main menu: the title, the instructions, the
// daily limit, a saved game continued or dropped, and what each game's end
// does to the caller's record.  The record is saved by the main menu when the
// visit ends and by the exit routine when the program ends; a saved game is
// written to the disk before the caller is told it is kept, so that a line
// or a program that dies at that message does not lose it.
#include "board/play_games.h"

#include <string>

#include "board/board_display.h"
#include "board/board_rules.h"
#include "board/board_seams.h"
#include "doorkit/door_kit.h"
#include "core/game.h"
#include "core/text.h"
#include "screens/prompts.h"
#include "screens/screen_files.h"

namespace {

constexpr int MIDDLE = 0;  // the questions of a visit sit in the middle window
// ... except the two asked over the board at a game's end: below it, where
// the game's own questions stand, so that the board and its legend stay whole.
constexpr int BELOW_BOARD = 1;
constexpr int NO_LIMIT = -1;

bool over_daily_limit(const PlayerRecord& caller, const BoardSettings& settings) {
  return settings.max_games != NO_LIMIT && caller.games_today > settings.max_games;
}

// A saved game whose places or colour cannot be real is not trusted: it is
// dropped for a new game, and the sysop finds why in the log.
void drop_damaged_game(PlayerRecord& caller) {
  std::string line = "Saved game of " + printable_text(caller.handle, sizeof caller.handle) +
                     " dropped: its board is damaged";
  od_log_write(line.c_str());
  board_ask("`bright red`Your saved game is damaged and can not be continued.",
            "A new game will be started.  Press any key to continue.", "ANY", MIDDLE);
  caller.game_saved = 0;
}

void offer_saved_game(PlayerRecord& caller) {
  if (caller.game_saved != 1) return;
  if (!saved_board_valid(caller)) {
    drop_damaged_game(caller);
    return;
  }
  char key = upper(board_ask(
      "Do you wish to continue your saved game (`bright cyan`Y`cyan`/`bright cyan`n`cyan`)?", "",
      "YN\n\r", MIDDLE));
  if (key == 'N') caller.game_saved = 0;
}

// One log line per game played, for the sysop: how it ended and where the
// caller stands.
void log_game(const PlayerRecord& caller, int outcome) {
  const char* how = outcome == OUTCOME_WON     ? " won a game"
                    : outcome == OUTCOME_SAVED ? " saved a game to go on with later"
                                               : " lost a game";
  std::string line = printable_text(caller.handle, sizeof caller.handle) + how + ": wealth " +
                     std::to_string(caller.wealth) + ", " + std::to_string(caller.games_won) + " won in all";
  od_log_write(line.c_str());
}

}  // namespace

int offer_instructions() {
  char key = upper(board_ask(
      "Do you need instructions (`bright cyan`y`cyan`/`bright cyan`N`cyan`) or `bright red`Q`cyan`)uit?",
      "", "YN\n\rQ", MIDDLE));
  if (key == 'Q') return 1;
  if (key == 'Y') {
    show_screen(od_terminal(), game_identity.base_name);
    press_any_key();
  }
  return 0;
}

void play_games(PlayerRecord& caller, const BoardSettings& settings, KeepRecord keep) {
  board_settings = settings;
  new_page(od_terminal());
  show_screen(od_terminal(), "ZARLTITL");
  if (offer_instructions() == 1) return;
  set_board_positions();
  for (;;) {
    if (over_daily_limit(caller, settings)) {
      board_ask("Sorry, you can not play again today.",
                "Come back tomorrow.  Press any key to continue.", "ANY", MIDDLE);
      return;
    }
    caller.games_today += 1;
    offer_saved_game(caller);
    new_page(od_terminal());
    draw_board(caller);
    // The score stands from the start: a continued game, or a caller who
    // is not blue, waits through the computers' turns before its first roll.
    if (od_ansi_or_rip()) print_score_line(caller);
    int outcome = play_game(caller);
    const char* result = "To bad, you lost that game.";
    if (outcome == OUTCOME_WON) {
      result = "Congratulations!  You won the game.";
      caller.games_won += 1;
      caller.wealth += 100;
    }
    log_game(caller, outcome);
    if (outcome == OUTCOME_SAVED) {
      caller.game_saved = 1;
      if (keep && !keep()) {
        board_ask("`bright red`Your game could not be saved just now.", "It is saved again when you leave.  Press any key",
                  "ANY", BELOW_BOARD);
        return;
      }
      board_ask("Come back when you want to continue.", "Press any key", "ANY", BELOW_BOARD);
      return;
    }
    caller.game_saved = 0;
    char key = upper(board_ask(
        result, "Do you wish to play another game (`bright cyan`Y`cyan`/`bright cyan`n`cyan`)?",
        "YN\n\r", BELOW_BOARD));
    if (key == 'N') return;
  }
}
