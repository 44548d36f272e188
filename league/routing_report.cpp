// The routing bulletins BBSTIMES.ANS and BBSTIMES.ASC: for every BBS of the
// league, how long its latest package took to arrive here, when it was made
// and by which version.  Both are text files with CR LF line ends.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/game.h"
#include "core/text.h"
#include "core/whole_file.h"
#include "gamesdk/league_config.h"
#include "league/league_exchange.h"
#include "league/league_jobs.h"
#include "league/route_record.h"
#include "platform/platform.h"
#include "records/player_file.h"
#include "gamesdk/site.h"
#include "league/league_job.h"

namespace {

// Appends printf-formatted text, each "\n" stored as CR LF.
void add(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// One call yields at most 511 bytes before the line ends are doubled; anything longer is cut.
void add(std::string* out, const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  for (const char* p = buf; *p; ++p) {
    if (*p == '\n') *out += '\r';
    *out += *p;
  }
}

// A bulletin that could not be written, or the routing file the bulletins
// come from, ends the job as a failure; `error` is the errno of the step.
void report_not_written(LeagueJob& job, const std::string& path, int error) {
  const std::string why = plat::error_text(error);
  job.report.tell(formatted("`bright red`ERROR CREATING %s: %s\n\r", path.c_str(), why.c_str()),
                  "ERROR Creating: " + path + ": " + why);
  job.report.count_failure();
}

void write_bulletin(LeagueJob& job, const std::string& path, const std::string& text) {
  errno = 0;
  if (write_whole_file(path, text) == WholeWrite::Written) return;
  report_not_written(job, path, errno);
}

// The title and the column headings of both bulletins.
void add_heading(std::string* ans, std::string* asc) {
  const char* base = game_identity.base_name;
  add(ans, "\n\n                \033[0;1;37m*** \033[0;1;36mRouting Times for %s \033[0;1;37m***\n\n", base);
  add(asc, "\n\n                *** Routing Times for %s ***\n\n", base);
  add(ans, "\n \033[0;1;37m%-3s %-25s %-23s     %s\n", " #", "BBS Name", "Route Time (Packet Date)", "Version");
  add(asc, " %-3s %-25s %-23s     %s\n", " #", "BBS Name", "Route Time (Packet Date)", "Version");
  add(ans, "\033[0;36m");
  *ans += std::string(79, static_cast<char>(196));
  *asc += std::string(79, '-');
  add(ans, "\n");
  add(asc, "\n");
}

// The row of `node`: this BBS, a BBS whose stamp ROUTEINF.DAT holds, or one
// never heard from.
void add_row(const Site& site, const LeagueNode& node, std::string* ans, std::string* asc) {
  int n = node.number;
  RouteRecord slot;
  bool have = read_routeinf_slot(n, &slot);
  std::string name = printable_text(bbs_name(site, static_cast<int16_t>(n)));
  if ((!have || n != slot.bbs_number) && n != site.bbs_number) {
    add(ans, "\033[1;37m%3d  \033[0;36m%-25.25s \033[0;37m%s\n", n, name.c_str(), "No data available");
    add(asc, "%3d  %-25.25s %s\n", n, name.c_str(), "No data available");
  } else if (n == site.bbs_number) {
    add(ans, "\033[1;37m%3d  \033[0;36m%-25.25s \033[0;37m%-25.25s   \033[0;1;36m%5.5s\n", n, name.c_str(),
        "Created Report", game_identity.version);
    add(asc, "%3d  %-25.25s %-25.25s   %5.5s\n", n, name.c_str(), "Created Report", game_identity.version);
  } else {
    std::string from = printable_text(bbs_name(site, slot.bbs_number));
    long hours = static_cast<long>(slot.route_seconds / 3600);
    long minutes = static_cast<long>((slot.route_seconds % 3600) / 60);
    std::string date = printable_text(slot.packet_date, sizeof slot.packet_date);
    std::string time = printable_text(slot.packet_time, sizeof slot.packet_time);
    std::string version = printable_text(slot.version, sizeof slot.version);
    add(ans,
        "\033[1;37m%3d  \033[0;36m%-25.25s \033[0;1;35m%2.2ld:%2.2ld \033[0;1;37m(%8.8s %8.8s)   "
        "\033[0;1;36m%5.5s\n",
        slot.bbs_number, from.c_str(), hours, minutes, date.c_str(), time.c_str(), version.c_str());
    add(asc, "%3d  %-25.25s %2.2ld:%2.2ld (%8.8s %8.8s)   %5.5s\n", slot.bbs_number, from.c_str(), hours,
        minutes, date.c_str(), time.c_str(), version.c_str());
  }
}

}  // namespace

void make_routing_bulletins(LeagueJob& job) {
  std::string routeinf = game_path("ROUTEINF.DAT");
  errno = 0;
  if (!make_routeinf_file(job)) {
    report_not_written(job, routeinf, errno);
    return;
  }
  job.report.say("`Bright cyan`Creating Routing Bulletins.\n\r\n\r");
  job.report.say("`Cyan`Removing old files...\n\r");
  std::string ans_path = game_path("BBSTIMES.ANS"), asc_path = game_path("BBSTIMES.ASC");
  if (plat::file_exists(ans_path)) plat::remove_file(ans_path);
  if (plat::file_exists(asc_path)) plat::remove_file(asc_path);
  job.report.say("`Cyan`Opening new bulletins ...\n\r");
  if (!plat::is_regular_file(routeinf)) {
    job.report.tell(formatted("`BRIGHT RED`ERROR OPENING %s\n\r", routeinf.c_str()), "ERROR Opening: ROUTEINF.DAT file");
    job.report.count_failure();
    return;
  }
  job.report.say("`Cyan`Writing new bulletins ..");

  std::string ans, asc;
  add_heading(&ans, &asc);
  for (const LeagueNode& node : job.site.netmail.nodes) {
    add_row(job.site, node, &ans, &asc);
    job.report.say("`Cyan`.");
  }
  job.report.say("`Cyan`\n\r");
  job.report.say("`Cyan`Closing all files...\n\r");
  write_bulletin(job, ans_path, ans);
  write_bulletin(job, asc_path, asc);
  job.report.say("`Cyan`All finished creating score files\n\r");
}
