// The main menu, the information menu, the rules and about screens, the
// answer-back check and the quit screen.
#include "frame/main_menu.h"

#include "board/play_games.h"
#include "doorkit/door_kit.h"
#include "core/game.h"
#include "frame/login.h"
#include "core/text.h"
#include "messages/messages.h"
#include "platform/platform.h"
#include "records/listings.h"
#include "records/player_file.h"
#include "core/shared_file.h"
#include "screens/prompts.h"
#include "frame/score_menu.h"
#include "gamesdk/site.h"
#include "screens/screen_files.h"
#include "frame/run_state.h"

namespace {

// Takes the limits from the config at the moment of the call, so each round of play starts with
// what the Site holds then.
BoardSettings board_settings_of(const GameConfig& config) {
  return BoardSettings{config.max_games, config.move_delay_ms};
}

// A plain terminal scrolls on: the choice is echoed after the prompt, and
// what follows starts on a line of its own.
char menu_choice(const char* keys) {
  // Enter (13) is not above 32, so it is not echoed: the plain terminal gets just the line break.
  // A letter such as P appears after the prompt first. With graphics nothing is printed and the
  // key goes straight back to the menu.
  const char key = od_get_answer(keys);
  if (od_any_graphics()) return key;
  if (static_cast<unsigned char>(key) > 32 && static_cast<unsigned char>(key) < 127) od_putch(key);
  od_printf("\r\n");
  return key;
}

void show_main_menu(const OdTerminal& terminal) {
  od_clr_scr();
  show_screen(terminal, "QEL_ZR_1");
  // On ANSI the cursor goes back to the top left corner, so the title and the choices are written
  // over the screen just shown instead of below it.
  if (terminal.ansi) od_set_cursor(1, 1);
  od_printf("`Cyan`%s\r\n\n\r", game_identity.title);
  od_printf("     `bright cyan`C`bright blue`)ompeting BBSs\r\n");
  od_printf("     `bright cyan`I`bright blue`)nformation and Instructions\r\n");
  od_printf("     `bright white`P`bright blue`)lay the Game\r\n");
  od_printf("     `bright cyan`L`bright blue`)ist Tournament Players\r\n");
  od_printf("     `bright cyan`S`bright blue`)end a message\r\n");
  od_printf("     `bright cyan`V`bright blue`)iew Scores\r\n");
  od_printf("\n\r     `bright red`Q`bright blue`)uit to `bright cyan`");
  // The name comes from the kit, so it goes through printable_text and is printed as an argument
  // of %s, never as the format itself: a percent sign in it can't be taken for a conversion.
  od_printf("%s", printable_text(od_control.system_name, sizeof od_control.system_name).c_str());
  od_printf("\r\n");
  od_printf("\r\n     `Bright Yellow`Which: ``");
}

void rules_screen(const OdTerminal& terminal) {
  od_clr_scr();
  show_screen(terminal, "QEL_ZR_7");
  // The heading is printed as text just for terminals without ANSI; the others get two blank lines
  // in its place.
  if (terminal.ansi) od_printf("\n\r\n\r");
  else od_printf("`Bright cyan`The following are in effect for this Tournament:\n\r\n\r");
  od_printf("`Cyan`\r\n          Tournament Length : `Bright Cyan`%d days", run_site().config.length);
  od_printf("`Cyan`\r\n          Current Day       : `Bright Cyan`%d", current_day);
  od_printf("`Cyan`\r\n          Maximum Games/Day : `Bright Cyan`%d", run_site().config.max_games);
  press_any_key();
}

// Each pass draws the whole menu again after a choice has been shown. Q and Enter have no case of
// their own: they reach the default and return to main_menu.
void information_menu(const OdTerminal& terminal) {
  for (;;) {
    od_clr_scr();
    show_screen(terminal, "QEL_ZR_9");
    if (terminal.ansi) od_printf("\n\r");
    od_printf("     `bright cyan`I`bright blue`)nformation on %s\r\n", game_identity.title);
    od_printf("     `bright cyan`L`bright blue`)ist Instructions\r\n");
    od_printf("     `bright cyan`R`bright blue`)ules of the Tournament\r\n");
    od_printf("\n\r     `bright red`Q`bright blue`)uit\r\n");
    od_printf("\r\n     `Bright Yellow`Which [`bright white`Q`bright yellow`]: ``");
    switch (menu_choice("ILRTQ\r")) {
      case 'I':
        od_clr_scr();
        about_screen();
        press_any_key();
        break;
      case 'L':
        od_clr_scr();
        od_printf("`Bright Cyan`");
        // The sysop's own instructions file wins; the shipped ones live in
        // the art libraries, which the kit's display-file routine does not read.
        if (!od_send_file(game_path(game_identity.base_name).c_str())) show_screen(terminal, game_identity.base_name);
        press_any_key();
        break;
      case 'R':
        rules_screen(terminal);
        break;
      default:
        return;
    }
  }
}

void quit_screen(const OdTerminal& terminal) {
  od_clr_scr();
  show_screen(terminal, "QEL_ZR_8");
  // With ANSI or RIP the screen stays until a key is pressed; a plain terminal gets a pause of
  // 3000 ms instead and no question.
  if (terminal.ansi_or_rip()) {
    od_set_cursor(10, 0);
    press_any_key();
  } else {
    od_printf("\n\r\n\r");
    pause_ms(3000);
  }
}

void play_from_menu() {
  od_clr_scr();
  // Play works on the run's shared caller_record and is handed keep_caller_record to call. The
  // save after it takes in whatever state play left in the record, before main_menu's next pass
  // hands that record to read_messages.
  play_games(caller_record, board_settings_of(run_site().config), keep_caller_record);
  save_caller_record();
}

}  // namespace

// The menu's own screen begins with the title: printed before it as well,
// a plain terminal showed it twice.
void main_menu(const OdTerminal& terminal) {
  for (;;) {
    // Runs on every pass, so messages are looked for again after each choice, not just on entry.
    // It has to come before the menu, which clears the screen.
    read_messages(run_site(), terminal, caller_record);
    show_main_menu(terminal);
    switch (menu_choice("CIJLPRSTVQ|!")) {
      case 'C':
        show_competing_bbss(terminal);
        press_any_key();
        break;
      case 'I':
        information_menu(terminal);
        break;
      // J is a second key for P and is not shown on the menu.
      case 'P':
      case 'J':
        play_from_menu();
        break;
      case 'L':
        list_players(run_site(), terminal, LIST_ALL);
        press_any_key();
        break;
      case 'S':
        send_message(run_site(), terminal, caller_record, 0);
        break;
      case 'V':
        score_menu(terminal);
        break;
      case 'Q':
        quit_screen(terminal);
        return;
      default:
        break;
    }
  }
}

// Neither clears the screen nor waits for a key: information_menu does both around the call.
void about_screen() {
  od_printf("`bright blue`");
  if (od_any_graphics()) {
    od_draw_box(5, 1, 75, 13);
    od_set_cursor(2, 7);
    od_printf("`bright white`%s\n\r", game_identity.title);
    // The box ends at row 13, so the cursor goes to row 15 to keep what is printed next, such as
    // the key prompt, clear of its frame.
    od_set_cursor(15, 1);
  } else {
    od_printf("`bright white`%s\n\r", game_identity.title);
    od_printf("\n\r\n\r");
  }
}

void answer_back_check() {
  // Keys typed before the test must go first, or they would be taken for the terminal's answer.
  od_clear_keybuffer();
  od_putch(5);
  // The answer needs time to come back over the line; this wait is real in
  // both builds (pause_ms does not wait under the Windows rules).
  od_sleep(500);
  if (od_get_key(false) == 0) return;
  // Throws away the rest of the answer until no key is left; otherwise its characters would be
  // read as choices by the prompts that follow.
  while (od_get_key(false) != 0) {
  }
  od_printf("\r\n`Bright red flashing`*** ATTENTION ***`Bright white`\r\n");
  od_printf("\r\n%s uses Ctrl-E (ENQ) for the 'club' card symbol.", game_identity.title);
  od_printf("\r\nYour terminal responded to this control character with an answerback string.");
  od_printf("\r\nYou will need to disable all Ctrl-E (ENQ) answerback strings (Including \r\nCompuserve Quick B transfers) if you wish to play this game without any problems.\r\n\r\n");
  // Waits for a key so that the notice can be read before another screen replaces it.
  od_get_key(true);
}
