// The on-screen score tables: players by wealth (all, the league's top 15,
// one BBS) and the BBSs by their players' average or total wealth.  Pages
// hold 15 rows; after each full page the caller presses a key and a fresh
// page with the title and headings follows.
//
// Handles and BBS names come from files other BBSs write, so they are shown
// through printable_text.
#include "records/listings.h"

#include <string>

#include "doorkit/door_kit.h"
#include "core/text.h"
#include "gamesdk/league_config.h"
#include "records/bbs_ranking.h"
#include "records/player_file.h"
#include "screens/prompts.h"
#include "screens/screen_files.h"
#include "gamesdk/site.h"

namespace {

constexpr int kPageRows = 15;
constexpr int kRuleWidth = 79;
constexpr int kNameWidth = 40;

void rule_line(const OdTerminal& terminal) {
  od_printf("`dark cyan`");
  od_repeat(terminal.ansi_or_avatar() ? static_cast<char>(196) : '-', kRuleWidth);
  od_printf("\n\r");
}

void player_headings(const OdTerminal& terminal) {
  od_printf("  `bright white`%-5s %-20s %-10s %-35s\n\r", "Rank", "Player's Handle", "  Wealth", "     BBS Name");
  rule_line(terminal);
}

const char* display_file_for(int16_t which) {
  if (which == LIST_ALL) return "QEL_4";
  if (which == LIST_TOP) return "QEL_12";
  return "QEL_10";
}

void first_page_title(const Site& site, const OdTerminal& terminal, int16_t which) {
  od_clr_scr();
  show_screen(terminal, display_file_for(which));
  if (terminal.ansi) return;
  if (which == LIST_ALL) od_printf("\n\r`bright white`Listing of all Players in this Tournament.\n\r");
  else if (which == LIST_TOP) od_printf("\n\r\n\r`Bright white`Inter-BBS Top Player Scores Listing\n\r");
  else if (which == site.bbs_number) od_printf("\n\r\n\r`Bright white`Player Scores Listing for this BBS\n\r");
  else
    od_printf("`bright white`Listing of all Players on `bright cyan`%s.\n\r",
              printable_text(bbs_name(site, which), kNameWidth).c_str());
}

// The page after a full one; false when the listing ends there (the top 15).
bool next_page_title(const Site& site, const OdTerminal& terminal, int16_t which) {
  press_any_key();
  od_clr_scr();
  if (which == LIST_TOP) return false;
  if (which == LIST_ALL) {
    show_screen(terminal, "QEL_4");
    od_printf("\n\r");
    if (!terminal.ansi) od_printf("`bright white`Listing of all Players in this Tournament.\n\r");
  } else if (which == site.bbs_number) {
    show_screen(terminal, "QEL_10");
    if (!terminal.ansi) od_printf("\n\r\n\r`Bright white`Player Scores Listing for this BBS\n\r");
  } else {
    show_screen(terminal, "QEL_10");
    if (!terminal.ansi)
      od_printf("`bright white`Listing of all Players on `Bright cyan`%s.\n\r",
                printable_text(bbs_name(site, which), kNameWidth).c_str());
  }
  player_headings(terminal);
  return true;
}

void player_row(const Site& site, int rank, const PlayerEntry& entry) {
  // Each row reads its one record afresh; a record gone since the directory
  // was read is shown as the directory had it.
  PlayerRecord record;
  if (load_player(&record, entry.account, TARGET_PLAYER_FILE) != 0) {
    copy_field(record.handle, sizeof record.handle, entry.handle);
    record.wealth = entry.wealth;
    record.home_bbs = entry.home_bbs;
  }
  std::string handle = printable_text(record.handle, sizeof record.handle - 1);
  std::string home = printable_text(bbs_name(site, record.home_bbs), kNameWidth);
  od_printf("  `bright white`%3d   `cyan`%-20s `bright blue`$`cyan`%10lu   `bright blue`%-35.35s\n\r", rank,
            handle.c_str(), static_cast<unsigned long>(record.wealth), home.c_str());
}

void bbs_title_and_headings(const OdTerminal& terminal, int16_t average) {
  od_clr_scr();
  show_screen(terminal, "QEL_13");
  if (!terminal.ansi) od_printf("\n\r\n\r`Bright white`Participating BBSs Listing\n\r");
  od_printf("  `bright white`%-5s %-35s %-15s %-15s\n\r", "Rank", "BBS Name", "Total Players",
            average == 1 ? "Average Wealth" : "Total Wealth");
  rule_line(terminal);
}

}  // namespace

void list_players(const Site& site, const OdTerminal& terminal, int16_t which) {
  load_player_directory(ORDER_BY_WEALTH);
  int rank = 0;
  first_page_title(site, terminal, which);
  player_headings(terminal);
  // Each shown row reads just its own record, so a page costs its rows only.
  for (const PlayerEntry& entry : player_directory) {
    if (which != LIST_ALL && which != LIST_TOP && which != entry.home_bbs) continue;
    player_row(site, rank + 1, entry);
    ++rank;
    if (rank % kPageRows == 0 && !next_page_title(site, terminal, which)) return;
  }
}

void list_bbss(const Site& site, const OdTerminal& terminal, int16_t average) {
  load_player_directory(ORDER_BY_BBS);
  rank_bbs_list(site, average == 1 ? 1 : 0);
  bbs_title_and_headings(terminal, average);
  if (site.bbs_number == 0) {
    od_printf("\n\r`bright cyan`This Tournament Game has NOT been setup for Inter-BBS\n\r");
    return;
  }
  int rank = 0;
  for (const BbsEntry& entry : bbs_list) {
    ++rank;
    od_printf("  `bright white`%3d   `cyan`%-35s %10ld        `bright blue`$`cyan`%10lu\n\r", rank,
              printable_text(bbs_name(site, entry.number), kNameWidth).c_str(), static_cast<long>(entry.players),
              static_cast<unsigned long>(entry.wealth));
    if (rank % kPageRows == 0) {
      press_any_key();
      bbs_title_and_headings(terminal, average);
    }
  }
}
