// Composing a message and storing it: in the addressee's mailbox when the
// addressee plays here, in the league message file of the addressee's BBS
// otherwise.
#include <cstring>
#include <string>

#include "doorkit/door_kit.h"
#include "core/game.h"
#include "core/report.h"
#include "core/text.h"
#include "gamesdk/league_config.h"
#include "messages/messages.h"
#include "records/listings.h"
#include "screens/prompts.h"
#include "screens/screen_files.h"
#include "gamesdk/site.h"

namespace {

void read_addressee_name(const OdTerminal& terminal, char* name, int size) {
  if (terminal.ansi_or_rip()) {
    OdWindow* window = od_window_create(5, 10, 75, 13, "Make your choice", 9, 11, 0);
    od_set_attrib(3);
    od_set_cursor(11, 7);
    od_printf("Enter the name of the person you want to send mail to:`bright cyan`");
    od_set_cursor(12, 7);
    od_input_str(name, size - 1, 32, 127);
    if (window) od_window_remove(window);
    return;
  }
  od_save_screen(screen_save_area);
  od_printf("Enter the name of the person you want to send mail to:`bright cyan`\n\r");
  od_input_str(name, size - 1, 32, 127);
  od_restore_screen(screen_save_area);
}

// Asks until an addressee is chosen; false when the caller quits.
bool choose_addressee(const Site& site, const OdTerminal& terminal) {
  for (;;) {
    char key = prompt_key(
        "`cyan`Do you want to view the list of players (`bright cyan`y`cyan`/`bright cyan`N"
        "`cyan`) or `bright cyan`q`cyan`)uit",
        "", "QYN\n\r", 0);
    if (key == 'Q') return false;
    if (key == 'Y') {
      list_players(site, terminal, LIST_ALL);
      press_any_key();
    }
    char name[21] = {};
    read_addressee_name(terminal, name, sizeof name);
    if (find_recipient(site, name) == 0) return true;
  }
}

void show_to_line(const Site& site) {
  od_printf("`cyan`To: `bright cyan`%s`cyan` on `bright cyan`%s`cyan`\n\r\n\r",
            printable_text(recipient.handle, sizeof recipient.handle).c_str(),
            printable_text(bbs_name(site, recipient.home_bbs), 40).c_str());
}

// A quote whose last line has no line end (a message saved in the middle of
// its last row) gets one, so that the answer starts on a line of its own
// instead of running on from the last quoted line.
void end_with_line_end() {
  size_t length = strnlen(message_text, sizeof message_text);
  if (length == 0 || message_text[length - 1] == '\n' || length + 2 >= sizeof message_text) return;
  std::memcpy(message_text + length, "\r\n", 2);
}

// Under the box: how the caller reaches the editor's menu, the only way to
// save.
void show_editor_keys() {
  od_set_cursor(24, 5);
  od_printf("`cyan`Press `bright cyan`Ctrl-Z`cyan` or `bright cyan`Esc`cyan` for the menu: "
            "Save, Abort, Color Help, Display Help");
}

// True when there is a text to store.
bool compose_text(const Site& site, const OdTerminal& terminal) {
  if (terminal.ansi) {
    od_set_cursor(7, 7);
    show_to_line(site);
    od_set_cursor(8, 1);
    od_printf("`bright cyan`");
    od_draw_box(4, 9, 76, 23);
    show_editor_keys();
    od_printf("`cyan`");
    return edit_message_text(5, 10, 75, 22);
  }
  od_printf("\n\rUse Ctrl-Z, Ctrl-K, or Escape to save message, Ctrl-C to abort (15 line Max)\n\r");
  show_to_line(site);
  return line_editor(75, 15) != 0;
}

MailboxRecord record_from_caller(const PlayerRecord& caller) {
  MailboxRecord record;
  std::memcpy(record.sender_handle, caller.handle, sizeof record.sender_handle);
  std::memcpy(record.sender_real_name, caller.real_name, sizeof record.sender_real_name);
  record.sender_handle[sizeof record.sender_handle - 1] = '\0';
  record.sender_real_name[sizeof record.sender_real_name - 1] = '\0';
  record.sender_bbs = caller.home_bbs;
  record.text.assign(message_text, strnlen(message_text, sizeof message_text - 1));
  return record;
}

// True when the message is stored.
bool store_message(const Site& site, const PlayerRecord& caller) {
  MailboxRecord record = record_from_caller(caller);
  if (recipient.home_bbs == site.bbs_number) {
    if (append_mailbox_record(recipient.account, record) != AppendResult::Ok) {
      report_failure(formatted("`bright red`ERROR: Couldn't create/open the Player's %d.MSG file\n\r",
                               recipient.account),
                     "ERROR: Couldn't create/open the Player's .MSG file\n\r");
      return false;
    }
    return true;
  }
  LeagueMessage message;
  std::memcpy(message.recipient_handle, recipient.handle, sizeof message.recipient_handle);
  std::memcpy(message.recipient_real_name, recipient.real_name,
              sizeof message.recipient_real_name);
  message.recipient_handle[sizeof message.recipient_handle - 1] = '\0';
  message.recipient_real_name[sizeof message.recipient_real_name - 1] = '\0';
  message.message = record;
  if (append_league_message(recipient.home_bbs, message) != AppendResult::Ok) {
    report_failure(formatted("`bright red`ERROR: Couldn't create/open the OUT\\%s_M.%d file\n\r",
                             game_identity.base_name, recipient.home_bbs),
                   "ERROR: Couldn't create/open the GAME_M.[BBS] file\n\r");
    return false;
  }
  return true;
}

}  // namespace

void send_message(const Site& site, const OdTerminal& terminal, const PlayerRecord& caller, int16_t reply) {
  od_clr_scr();
  show_screen(terminal, "QEL_14");
  if (reply == 0) {
    if (!choose_addressee(site, terminal)) return;
    std::memset(message_text, 0, sizeof message_text);
  } else {
    // Only the full-screen editor (ANSI) starts from a text; the line
    // editor of a plain terminal starts empty, so the quote is not offered.
    char key = 'N';
    if (terminal.ansi)
      key = prompt_key(
          "Do you want to quote the original message (`bright cyan`y`cyan`/`bright cyan`N`cyan`)?",
          "", "YN\n\r", 0);
    if (key == 'Y') {
      if (quote_message()) od_log_write("Quoted message cut to fit the message buffer");
      end_with_line_end();
    } else {
      std::memset(message_text, 0, sizeof message_text);
    }
  }
  od_clr_scr();
  show_screen(terminal, "QEL_14");
  if (!compose_text(site, terminal)) return;
  // The caller learns whether the message went (the menu clears the screen
  // next); an abort stays silent.
  if (store_message(site, caller))
    prompt_key("`bright cyan`Message sent.", "Press any key to continue", "ANY", 0);
  else
    press_any_key();
}
