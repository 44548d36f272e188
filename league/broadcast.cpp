// The sysop's broadcast: one netmail message, optionally with a file
// attached, to the sysop of every other BBS of the league.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "doorkit/door_kit.h"
#include "gamesdk/league_config.h"
#include "gamesdk/netmail/netmail.h"
#include "league/league_jobs.h"
#include "messages/messages.h"
#include "platform/platform.h"
#include "screens/prompts.h"
#include "gamesdk/site.h"

namespace {

constexpr int kSubjectInput = 70;

void read_subject() {
  std::memset(run_site().netmail.subject, 0, sizeof run_site().netmail.subject);
  od_input_str(run_site().netmail.subject, kSubjectInput, 32, 128);
}

}  // namespace

void broadcast_sysop_message() {
  new_page();
  std::memset(run_site().netmail.subject, 0, sizeof run_site().netmail.subject);
  od_printf("`cyan`Do you wish to attach a file (`bright cyan`y`cyan`/`bright cyan`N`cyan`)?\n\r");
  if (od_get_answer("YN\n\r") == 'Y') {
    run_site().netmail.file_attach = 1;
    run_site().netmail.kill_file_sent = 0;  // the sysop's own file stays after sending
    od_printf("\n\r`cyan`Enter FULL path to File: `bright cyan`");
    read_subject();
    if (strcasecmp(run_site().netmail.subject, "          ") < 0) return;
    if (!plat::file_exists(run_site().netmail.subject)) {
      od_printf("\n\r%s does not exist!\n\r", run_site().netmail.subject);
      press_any_key();
      return;
    }
  } else {
    od_printf("\n\r`cyan`Enter Subject: `bright cyan`");
    read_subject();
  }
  if (strcasecmp(run_site().netmail.subject, "              ") < 0) {
    od_printf("\n\r`bright red`Aborted!\n\r\n\r");
    return;
  }

  std::memset(message_text, 0, sizeof message_text);
  od_printf("\n\r\n\r`bright cyan`Use [CTRL]-[Z] or [ESC] for pop-up menu (Save, or Abort)`cyan`\n\r");
  od_printf("`bright cyan`");
  od_draw_box(4, 9, 76, 23);
  od_printf("`cyan`");
  if (!edit_message_text(5, 10, 75, 22)) {
    od_printf("\n\r\n\r`bright red`Aborted!\n\r\n\r");
  } else {
    new_page();
    od_printf("`cyan`Sending the message to ALL league members\n\r");
    od_log_write("Sending Message to all League Members");
    std::snprintf(run_site().netmail.from_name, sizeof run_site().netmail.from_name, "Sysop");
    std::snprintf(run_site().netmail.to_name, sizeof run_site().netmail.to_name, "Sysop");
    int length = static_cast<int>(strnlen(message_text, sizeof message_text));
    show_netmail_result(netmail_send_all(&run_site().netmail, message_text, length, run_site().bbs_number));
  }
  press_any_key();
}
