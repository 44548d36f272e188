#include "frame/broadcast_dialogue.h"

#include <strings.h>

#include <cstring>

#include "doorkit/door_kit.h"
#include "league/broadcast.h"
#include "messages/messages.h"
#include "platform/platform.h"
#include "screens/prompts.h"

namespace {

constexpr int kSubjectInput = 70;

// The subject line as the sysop types it; it ends in the netmail's subject
// field of 72 characters.
std::string read_subject() {
  char subject[72] = {};
  od_input_str(subject, kSubjectInput, 32, 128);
  return subject;
}

// What the message is about: a subject, or the path of a file to attach.
// False when the sysop gave none (or a file that is not there, said so).
bool ask_subject(SysopBroadcast* message) {
  od_printf("`cyan`Do you wish to attach a file (`bright cyan`y`cyan`/`bright cyan`N`cyan`)?\n\r");
  if (od_get_answer("YN\n\r") == 'Y') {
    message->attach = true;
    od_printf("\n\r`cyan`Enter FULL path to File: `bright cyan`");
    message->subject = read_subject();
    if (strcasecmp(message->subject.c_str(), "          ") < 0) return false;
    if (!plat::file_exists(message->subject)) {
      od_printf("\n\r%s does not exist!\n\r", message->subject.c_str());
      press_any_key();
      return false;
    }
  } else {
    od_printf("\n\r`cyan`Enter Subject: `bright cyan`");
    message->subject = read_subject();
  }
  if (strcasecmp(message->subject.c_str(), "              ") < 0) {
    od_printf("\n\r`bright red`Aborted!\n\r\n\r");
    return false;
  }
  return true;
}

// The text, in the full-screen editor; false when the sysop aborted it.
bool ask_text(SysopBroadcast* message) {
  std::memset(message_text, 0, sizeof message_text);
  od_printf("\n\r\n\r`bright cyan`Use [CTRL]-[Z] or [ESC] for pop-up menu (Save, or Abort)`cyan`\n\r");
  od_printf("`bright cyan`");
  od_draw_box(4, 9, 76, 23);
  od_printf("`cyan`");
  if (!edit_message_text(5, 10, 75, 22)) {
    od_printf("\n\r\n\r`bright red`Aborted!\n\r\n\r");
    return false;
  }
  message->text.assign(message_text, strnlen(message_text, sizeof message_text));
  return true;
}

}  // namespace

void broadcast_dialogue(LeagueJob& job) {
  new_page();
  SysopBroadcast message;
  if (!ask_subject(&message)) return;
  if (ask_text(&message)) {
    new_page();
    broadcast_sysop_message(job, message);
  }
  press_any_key();
}
