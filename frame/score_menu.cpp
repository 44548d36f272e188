// The competing BBSs (main menu C) and the score menu (main menu V).  The BBS
// numbers a caller sees and types here are positions in the league node list
// (1 for the first node of INTERBBS.CFG), not league numbers.
#include "frame/score_menu.h"

#include <cstdlib>
#include <string>

#include "doorkit/door_kit.h"
#include "core/text.h"
#include "gamesdk/league_config.h"
#include "records/listings.h"
#include "screens/prompts.h"
#include "screens/screen_files.h"
#include "gamesdk/site.h"
#include "frame/run_state.h"

namespace {

// Two positions to a row make 12 rows before the listing stops for a key.
constexpr int kRowsPerPage = 24;  // positions, two to a row

const char* const kNoLeague = "\n\r`bright cyan`This Tournament Game has NOT been setup for Inter-BBS\n\r";

// The index counts from 0, one less than the position the caller sees.
std::string node_name(size_t index) {
  const LeagueNode& node = run_site().netmail.nodes[index];
  return printable_text(node.name, sizeof node.name - 1);
}

void show_last_tournament(const OdTerminal& terminal) {
  od_clr_scr();
  // A false return means the screen could not be shown, and a line of text takes its place. Each
  // half has its own page and key wait, so one can be missing without the other.
  if (!show_screen(terminal, "LST15BBS"))
    od_printf("`Bright cyan`\n\r\n\rThere is no record of the top BBSs for the previous tournament.\n\r\n\r");
  press_any_key();
  od_clr_scr();
  if (!show_screen(terminal, "LST15PLY"))
    od_printf("`bright cyan`\n\r\n\rThere is no record of the top players for the previous tournament.\n\r\n\r");
  press_any_key();
}

// Key 6: the players of the BBS at the position the caller types.  A position
// that names no node goes back to the menu.
void scores_of_one_bbs(const OdTerminal& terminal) {
  show_competing_bbss(terminal);
  // Outside a league show_competing_bbss has already printed its notice, so all that is left is to
  // let the caller read it.
  if (run_site().bbs_number == 0) {
    press_any_key();
    return;
  }
  od_printf("`cyan`Enter the BBS number you wish to see scores for: `bright cyan`");
  // Five digits and the closing zero fill the six bytes. The largest entry, 99999, fits a long,
  // and an empty entry becomes 0, which the range check below turns away.
  char typed[6] = {};
  od_input_str(typed, 5, '0', '9');
  long position = std::strtol(typed, nullptr, 10);
  if (position <= 0 || position > static_cast<long>(run_site().netmail.nodes.size())) return;
  // Turns the position into the league number that list_players expects: typing 2 takes nodes[1]
  // and lists by that node's number, which need not be 2. The check above keeps the index inside
  // the list.
  list_players(run_site(), terminal, run_site().netmail.nodes[position - 1].number);
  press_any_key();
}

void show_menu(const OdTerminal& terminal) {
  od_clr_scr();
  show_screen(terminal, "QEL_6");
  if (terminal.ansi) od_printf("\n\r");
  od_printf("          `bright cyan`1`bright blue`) All player scores for this tournament\r\n");
  od_printf("          `bright cyan`2`bright blue`) Player scores on this BBS\r\n");
  od_printf("          `bright cyan`3`bright blue`) Top 15 players on all BBS's for this tournament\r\n");
  od_printf("          `bright cyan`4`bright blue`) Average BBSs scores for this tournament\r\n");
  od_printf("          `bright cyan`5`bright blue`) Total BBSs scores for this tournament\r\n");
  od_printf("          `bright cyan`6`bright blue`) Scores for all players on a BBS\n\r\n\r");
  od_printf("          `bright cyan`L`bright blue`)ast tournaments top 15 BBSs and top 15 players\r\n");
  od_printf("\n\r          `bright red`Q`bright blue`)uit to main menu\r\n");
  od_printf("\r\n          `Bright Yellow`Which [`bright white`Q`bright yellow`]: ``");
}

}  // namespace

void show_competing_bbss(const OdTerminal& terminal) {
  od_clr_scr();
  show_screen(terminal, "QEL_3");
  // Returns without waiting for a key; both callers, the main menu and scores_of_one_bbs, do that
  // themselves.
  if (run_site().bbs_number == 0) {
    od_printf("%s", kNoLeague);
    return;
  }
  size_t count = run_site().netmail.nodes.size();
  // p is the left position of a row and p + 1 the right one. With 3 nodes the second row has p = 3
  // and no right half, and the test below keeps nodes[3] from being read. Names are padded and cut
  // to 25 characters so that the columns line up.
  for (size_t p = 1; p <= count; p += 2) {
    od_printf("   `bright cyan`%3d`cyan`) - `bright white`%-25.25s  ", static_cast<int>(p),
              node_name(p - 1).c_str());
    if (p + 1 <= count)
      od_printf("`bright cyan`%3d`cyan`) - `bright white`%-25.25s\n\r", static_cast<int>(p + 1),
                node_name(p).c_str());
    // True at p = 23, 47 and so on, when the row just printed completes 24 positions; the next row
    // then starts on a fresh page.
    if ((p + 1) % kRowsPerPage == 0) {
      press_any_key();
      od_clr_scr();
      show_screen(terminal, "QEL_3");
    }
  }
  od_printf("\n\r");
}

void score_menu(const OdTerminal& terminal) {
  for (;;) {
    show_menu(terminal);
    // Choices 1 to 5 wait for a key here, since the next pass clears the screen. Choices 6 and L
    // do their own waiting, so a second wait here would ask twice.
    switch (od_get_answer("123456QL\r")) {
      case '1': list_players(run_site(), terminal, LIST_ALL); press_any_key(); break;
      case '2': list_players(run_site(), terminal, run_site().bbs_number); press_any_key(); break;
      case '3': list_players(run_site(), terminal, LIST_TOP); press_any_key(); break;
      // The last argument picks the figures: 1 for averages, 0 for totals.
      case '4': list_bbss(run_site(), terminal, 1); press_any_key(); break;
      case '5': list_bbss(run_site(), terminal, 0); press_any_key(); break;
      case '6': scores_of_one_bbs(terminal); break;
      case 'L': show_last_tournament(terminal); break;
      default: return;  // Q or Enter
    }
  }
}
