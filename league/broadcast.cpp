/*
 * Turns the sysop's message into netmail for the rest of the league: the site's settings are
 * adapted by broadcast_netmail, netmail_send_all sends with them, and its result code is shown to
 * the sysop.
 */
#include "league/broadcast.h"

#include <cstdio>

#include "gamesdk/league_config.h"
#include "gamesdk/netmail/netmail.h"
#include "gamesdk/site.h"

namespace {

// Changes a copy, so the site's own settings stay as they were. snprintf cuts a value too long for
// its field and still ends it with a zero.
NetmailContext broadcast_netmail(const Site& site, const SysopBroadcast& message) {
  NetmailContext context = site.netmail;
  context.file_attach = message.attach ? 1 : 0;
  context.kill_file_sent = 0;  // the sysop's own file stays after sending
  std::snprintf(context.subject, sizeof context.subject, "%s", message.subject.c_str());
  std::snprintf(context.from_name, sizeof context.from_name, "Sysop");
  std::snprintf(context.to_name, sizeof context.to_name, "Sysop");
  return context;
}

}  // namespace

void broadcast_sysop_message(LeagueJob& job, const SysopBroadcast& message) {
  job.report.say("`cyan`Sending the message to ALL league members\n\r");
  job.report.note("Sending Message to all League Members");
  const NetmailContext context = broadcast_netmail(job.site, message);
  const int result = netmail_send_all(job.netmail_numbers, &context, message.text.c_str(),
                                      static_cast<int>(message.text.size()), job.site.bbs_number);
  show_netmail_result(job.report, result);
}
