// Showing the caller's mailbox, message by message and page by page, with the
// offer to answer each one.
//
// The mailbox is renamed to its working copy before it is read, so messages
// that arrive meanwhile start a new mailbox.  A working copy that is already
// there is left from a read that did not finish; it is shown first, so no
// message is ever lost.  A damaged working copy is kept as "<account>.BAD"
// for the sysop once what could be read of it has been shown.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "doorkit/door_kit.h"
#include "core/game.h"
#include "core/report.h"
#include "core/text.h"
#include "gamesdk/league_config.h"
#include "messages/messages.h"
#include "platform/platform.h"
#include "core/shared_file.h"
#include "screens/prompts.h"
#include "screens/screen_files.h"
#include "gamesdk/site.h"

namespace {

constexpr int PAGE_LINES = 15;
constexpr size_t SHOWN_CHARS = 1126;

void show_from_header(const Site& site, const OdTerminal& terminal, bool continued) {
  od_clr_scr();
  show_screen(terminal, "QEL_15");
  bool ansi = terminal.ansi;
  if (ansi) od_set_cursor(6, 7);
  std::string handle = printable_text(recipient.handle, sizeof recipient.handle);
  std::string bbs = printable_text(bbs_name(site, recipient.home_bbs), 40);
  if (continued && ansi)
    od_printf("`cyan`From: `bright cyan`%s`cyan` on `bright cyan`%s`cyan` <`bright cyan`Continued"
              "`cyan`>\n\r\n\r",
              handle.c_str(), bbs.c_str());
  else
    od_printf("`cyan`From: `bright cyan`%s`cyan` on `bright cyan`%s`cyan`\n\r\n\r", handle.c_str(),
              bbs.c_str());
  if (ansi) od_set_cursor(8, 1);
}

// The first SHOWN_CHARS characters of message_text, PAGE_LINES lines a page.
// A CR LF pair, a lone CR and a lone LF each end one line: the editors store
// CR LF, other programs of a league may send either alone.  A page is turned
// only when a line follows it, so a text that fills its page exactly has no
// empty page after it.
void show_message_text(const Site& site, const OdTerminal& terminal) {
  size_t shown = std::min(strnlen(message_text, sizeof message_text), SHOWN_CHARS);
  std::string line;
  int lines = 0;
  auto print_line = [&] {
    if (lines == PAGE_LINES) {
      press_any_key();
      show_from_header(site, terminal, true);
      lines = 0;
    }
    od_printf("%s\r\n", line.c_str());
    line.clear();
    ++lines;
  };
  for (size_t i = 0; i < shown; ++i) {
    char c = message_text[i];
    if (c != '\r' && c != '\n') {
      line += c;
      continue;
    }
    if (c == '\r' && i + 1 < shown && message_text[i + 1] == '\n') ++i;
    print_line();
  }
  if (!line.empty()) print_line();
}

bool same_handle(const char* a, const char* b) {
  for (size_t i = 0; i < HANDLE_FIELD_SIZE; ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
    if (!a[i]) return true;
  }
  return true;
}

void answer_message(const Site& site, const OdTerminal& terminal, const PlayerRecord& caller) {
  if (recipient.home_bbs != site.bbs_number) {
    send_message(site, terminal, caller, 1);
    return;
  }
  char sender[HANDLE_FIELD_SIZE];
  std::memcpy(sender, recipient.handle, sizeof sender);
  recipient.handle[0] = '\0';
  load_player_directory(ORDER_BY_WEALTH);
  for (const PlayerEntry& entry : player_directory)
    if (same_handle(entry.handle, sender)) recipient = entry;
  if (!recipient.handle[0]) {
    prompt_key("The user was not found in the database, unable to respond.",
               "Press any key to continue", "ANY", 0);
    return;
  }
  send_message(site, terminal, caller, 1);
}

// Puts the record where an answer expects it: the sender in `recipient`, the
// text in message_text, made safe to show.
void take_record(const MailboxRecord& record) {
  recipient = PlayerEntry{};
  std::memcpy(recipient.handle, record.sender_handle, sizeof recipient.handle);
  std::memcpy(recipient.real_name, record.sender_real_name, sizeof recipient.real_name);
  recipient.home_bbs = record.sender_bbs;
  std::memset(message_text, 0, sizeof message_text);
  size_t length = std::min(record.text.size(), sizeof message_text - 1);
  std::memcpy(message_text, record.text.data(), length);
  make_text_showable(message_text, sizeof message_text);
}

void show_record(const Site& site, const OdTerminal& terminal, const PlayerRecord& caller, const MailboxRecord& record) {
  take_record(record);
  show_from_header(site, terminal, false);
  show_message_text(site, terminal);
  press_any_key();
  // Asked below the text (rows 20 to 23), where it covers the key prompt and
  // at most the last three lines of a full page; the middle window covered
  // the message's first lines, the ones it asks about.
  char key = prompt_key(
      "`cyan`Do you want to reply to this message (`bright cyan`y`cyan`/`bright cyan`N`cyan`) ?",
      "", "YN\n\r", 1);
  if (key == 'Y') answer_message(site, terminal, caller);
}

void keep_damaged_copy(const PlayerRecord& caller, const std::string& work) {
  std::string kept = game_path(std::to_string(caller.account) + ".BAD");
  bool moved = plat::rename_file(work, kept);
  report_failure("`bright red`ERROR: The rest of the Player's .MSG file is damaged\n\r",
                 moved ? "ERROR: Damaged player message file kept as " + kept
                       : "ERROR: Damaged player message file could not be kept; removed");
  if (!moved) plat::remove_file(work);
}

// Shows and consumes the working copy; false when it could not be opened
// (it then stays for the next read).
bool read_working_copy(const Site& site, const OdTerminal& terminal, const PlayerRecord& caller, const std::string& work) {
  int fd = open_shared_handle(work, plat::OPEN_READ | SHARE_DENY_NONE_FLAG);
  if (fd < 0) {
    report_failure("`bright red`ERROR: Couldn't open the Player's .MSG file\n\r",
                   "ERROR: Couldn't open the Player's .MSG file\n\r");
    return false;
  }
  MailboxRecord record;
  RecordRead result;
  while ((result = read_mailbox_record(fd, &record)) == RecordRead::Ok) show_record(site, terminal, caller, record);
  plat::close_file(fd);
  if (result == RecordRead::End) {
    plat::remove_file(work);
    return true;
  }
  od_log_write(result == RecordRead::Short ? "ERROR: Player message file cut short"
                                           : "ERROR: Player message with a bad length");
  if (result == RecordRead::Short && !record.text.empty()) show_record(site, terminal, caller, record);
  keep_damaged_copy(caller, work);
  return true;
}

}  // namespace

void read_messages(const Site& site, const OdTerminal& terminal, const PlayerRecord& caller) {
  std::string box = mailbox_path(caller.account);
  std::string work = mailbox_work_path(caller.account);
  if (plat::file_exists(work) && !read_working_copy(site, terminal, caller, work)) return;
  if (!plat::file_exists(box)) return;
  if (!plat::rename_file(box, work)) {
    report_failure("`bright red`ERROR: Couldn't open the Player's .MSG file\n\r",
                   "ERROR: Couldn't rename the Player's .MSG file");
    return;
  }
  read_working_copy(site, terminal, caller, work);
}
