// The HTML scoreboard: gathering a set, rendering it, writing it whole.
//
// The page's markup is fixed text of this file; the only things that come
// from outside are texts, and every one of them goes through html_text on
// its way into the page (never into an attribute).  Numbers are printed by
// this file.  The page must stay valid HTML5 (the tests run tidy on it) and
// readable from 320 pixels up: tables that do not fit scroll inside their
// own box, never the page.
#include "league/scoreboard_html.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "doorkit/cp437.h"
#include "core/game.h"
#include "gamesdk/league_config.h"
#include "records/bbs_ranking.h"
#include "league/league_jobs.h"
#include "league/route_record.h"
#include "platform/platform.h"
#include "records/player_file.h"
#include "core/shared_file.h"
#include "gamesdk/site.h"
#include "league/league_job.h"

namespace {

// Limits both the players' and the BBSs' table. The headings and the page title say 15 as fixed
// text, so they have to change along with it.
constexpr size_t kTopRows = 15;
// Held while a page is written and renamed, so that two jobs writing the same
// page at once never rename each other's half-written file.
constexpr const char* kWriteLockName = "QEL_ZR_W.LCK";

// The bulletins' colours, as a PC screen shows them.
const char kStyle[] =
    "html{background:#000}"
    "body{margin:0;background:#000;color:#aaa;"
    "font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",Consolas,\"Courier New\",monospace;"
    "font-size:16px;line-height:1.4}"
    "main{max-width:82ch;margin:0 auto;padding:1ch}"
    "header{border:4px double #55f;padding:.4em 1ch;text-align:center}"
    "h1{color:#5ff;font-size:1.6em;letter-spacing:.15em;margin:.1em 0}"
    "header p{color:#fff;margin:.2em 0}"
    "h2{color:#5ff;font-size:1em;margin:1.4em 0 .3em}"
    "p{margin:.3em 0}"
    ".facts{color:#0aa}.facts b{color:#fff;font-weight:normal}"
    ".table{overflow-x:auto}"
    "table{border-collapse:collapse;width:100%}"
    "th{color:#fff;font-weight:normal;text-align:left;border-bottom:1px solid #0aa;padding:.1em .5ch}"
    "td{color:#0aa;padding:.1em .5ch;vertical-align:top;overflow-wrap:anywhere}"
    // Number columns as narrow as their numbers; the names take the rest.
    "th.n,td.n{text-align:right;white-space:nowrap;width:1%}"
    "td.rank{color:#fff}td.bbs{color:#55f}.cur{color:#55f}.time{color:#f5f}.ver{color:#5ff}"
    "a{color:#5ff}"
    "footer{color:#555;margin-top:1.5em;font-size:.85em}"
    "@media (max-width:600px){body{font-size:13px}main{padding:.5ch}h1{font-size:1.3em;letter-spacing:.05em}"
    "th,td{padding:.1em .3ch}}";

// The attribute lets the compiler check the arguments against the format. It stands on a separate
// declaration because GCC does not accept it after the parameters of a definition.
void add(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void add(std::string* out, const char* format, ...) {
  // Output beyond 255 characters is cut, so only numbers and short fixed markup go through here;
  // texts of unknown length are appended to the page directly.
  char buf[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  *out += buf;
}

// The result is finished markup. Passing it through html_text would show its tags as text on the
// page.
std::string money(uint32_t amount) {
  std::string s = "<span class=\"cur\">$</span>";
  add(&s, "%lu", static_cast<unsigned long>(amount));
  return s;
}

void add_header(std::string* out, const Scoreboard& b) {
  std::string title = html_text(b.title);
  const char* set = b.last ? "Last" : "Current";
  *out += "<header><h1>TOP 15</h1><p>" + title + " &ndash; the " + set + " Tournament</p>";
  // An empty paragraph would be trimmed by validators (and is nothing to read).
  if (!b.system_name.empty()) *out += "<p>" + html_text(b.system_name) + "</p>";
  *out += "</header>\n";
  *out += "<p class=\"facts\" id=\"tournament\">";
  // A length of 0 means two things: a current tournament then has no set end, and a last one was
  // ended by a reset. With day 12 and length 30 the current page says "Day 12 of 30."
  if (!b.last && b.length > 0) add(out, "Day <b>%d</b> of <b>%d</b>.", b.day, b.length);
  else if (!b.last) add(out, "Day <b>%d</b>; this tournament has no set end.", b.day);
  else if (b.length > 0) add(out, "Ended after <b>%d</b> days.", b.length);
  else add(out, "Ended by a reset on day <b>%d</b>.", b.day);
  *out += "</p>\n";
}

// Expects the players already in order of wealth, as top_players gives them; nothing is sorted
// here.
void add_players(std::string* out, const Scoreboard& b) {
  *out += "<h2>Top 15 Players</h2>\n<div class=\"table\"><table id=\"players\">\n<thead><tr><th class=\"n\">Rank</th>"
          "<th>Player's Handle</th><th class=\"n\">Wealth</th><th class=\"n\">Won</th><th>BBS Name</th></tr></thead>\n"
          "<tbody>\n";
  int rank = 0;
  for (const ScoreboardPlayer& p : b.players) {
    // The rank is the place in the list, so two players of equal wealth still get different ranks.
    add(out, "<tr><td class=\"n rank\">%d</td><td>", ++rank);
    *out += html_text(p.handle) + "</td><td class=\"n\">" + money(p.wealth) + "</td>";
    add(out, "<td class=\"n\">%d</td>", p.games_won);
    *out += "<td class=\"bbs\">" + html_text(p.bbs) + "</td></tr>\n";
  }
  // The span matches the five headings above and must follow them if a column is added or removed.
  if (b.players.empty()) *out += "<tr><td colspan=\"5\">No players yet.</td></tr>\n";
  *out += "</tbody></table></div>\n";
}

void add_bbss(std::string* out, const Scoreboard& b) {
  *out += "<h2>Top 15 BBSs</h2>\n<div class=\"table\"><table id=\"bbss\">\n<thead><tr><th class=\"n\">Rank</th>"
          "<th>BBS Name</th><th class=\"n\">Players</th><th class=\"n\">Average Wealth</th></tr></thead>\n"
          "<tbody>\n";
  int rank = 0;
  // Here too the rank is the place in the list, so the order that top_bbss took from bbs_list has
  // to be kept.
  for (const ScoreboardBbs& s : b.bbss) {
    add(out, "<tr><td class=\"n rank\">%d</td><td>", ++rank);
    *out += html_text(s.name) + "</td>";
    add(out, "<td class=\"n\">%lu</td>", static_cast<unsigned long>(s.players));
    *out += "<td class=\"n\">" + money(s.average_wealth) + "</td></tr>\n";
  }
  *out += "</tbody></table></div>\n";
}

void add_routes(std::string* out, const Scoreboard& b) {
  *out += "<h2>Last Heard From</h2>\n<div class=\"table\"><table id=\"routes\">\n<thead><tr><th class=\"n\">#</th>"
          "<th>BBS Name</th><th>Latest Package</th><th class=\"n\">Route Time</th><th>Version</th></tr></thead>\n"
          "<tbody>\n";
  for (const ScoreboardRoute& r : b.routes) {
    add(out, "<tr><td class=\"n rank\">%d</td><td>", r.number);
    *out += html_text(r.name) + "</td>";
    // Each branch adds three cells after the number and the name, to fill the five columns. The
    // last branch takes the state that is left, a BBS that has been heard from.
    if (r.state == RouteState::ThisBbs) {
      *out += "<td>this BBS</td><td></td><td class=\"ver\">" + html_text(r.version) + "</td>";
    } else if (r.state == RouteState::NeverHeard) {
      *out += "<td>No data available</td><td></td><td></td>";
    } else {
      *out += "<td>" + html_text(r.packet_date) + " " + html_text(r.packet_time) + "</td><td class=\"n time\">" +
              html_text(route_time_text(r.route_seconds)) + "</td><td class=\"ver\">" + html_text(r.version) +
              "</td>";
    }
    *out += "</tr>\n";
  }
  *out += "</tbody></table></div>\n";
}

// The links are bare file names, so they work only while both pages stand in one directory. They
// are written out here and must agree with SCOREBOARD_CURRENT_NAME and SCOREBOARD_LAST_NAME.
void add_other_set(std::string* out, const Scoreboard& b) {
  if (b.last) {
    *out += "<h2>This Tournament</h2>\n<p>";
    *out += b.link_other_set ? "The standings of the tournament now running: <a href=\"TOP15.HTM\">TOP15.HTM</a>."
                             : "The tournament now running has no scoreboard yet.";
  } else {
    *out += "<h2>Last Tournament</h2>\n<p>";
    *out += b.link_other_set ? "The final standings of the last tournament: <a href=\"LST15.HTM\">LST15.HTM</a>."
                             : "No tournament has ended here yet.";
  }
  *out += "</p>\n";
}

// ---- Gathering a set from the files.

std::vector<ScoreboardPlayer> top_players(const Site& site) {
  std::vector<ScoreboardPlayer> out;
  // Fills the shared player_directory that the loop walks, so it has to come first;
  // write_html_scoreboard also relies on it for current_day.
  load_player_directory(ORDER_BY_WEALTH);
  for (const PlayerEntry& entry : player_directory) {
    if (out.size() == kTopRows) break;
    ScoreboardPlayer p;
    PlayerRecord record;
    // The directory gives the order and the record gives the figures, so a player whose wealth has
    // changed in between shows the newer amount in the older place. A result of 0 means that the
    // record was read.
    if (load_player(&record, entry.account, TARGET_PLAYER_FILE) == 0) {
      // The length is bounded by the array, so a handle that fills it without a NUL is not read
      // past its end.
      p.handle.assign(record.handle, strnlen(record.handle, sizeof record.handle));
      p.wealth = record.wealth;
      p.games_won = record.games_won;
      p.bbs = bbs_name(site, record.home_bbs);
    } else {
      // The record went away since the directory was read: show what was read.
      p.handle.assign(entry.handle, strnlen(entry.handle, sizeof entry.handle));
      // The games won are not filled in on this path and keep the value a new ScoreboardPlayer
      // starts with.
      p.wealth = entry.wealth;
      p.bbs = bbs_name(site, entry.home_bbs);
    }
    out.push_back(p);
  }
  return out;
}

std::vector<ScoreboardBbs> top_bbss(const Site& site) {
  std::vector<ScoreboardBbs> out;
  // Loads the same shared directory again in another order. The rows of top_players are copies, so
  // they are not disturbed.
  load_player_directory(ORDER_BY_BBS);
  // Must run after the load and before the loop, which takes the first entries of bbs_list as the
  // best ones.
  rank_bbs_list(site, 1);
  for (const BbsEntry& e : bbs_list) {
    if (out.size() == kTopRows) break;
    out.push_back({bbs_name(site, e.number), e.players, e.wealth});
  }
  return out;
}

std::vector<ScoreboardRoute> routes(const Site& site) {
  std::vector<ScoreboardRoute> out;
  for (const LeagueNode& node : site.netmail.nodes) {
    ScoreboardRoute r;
    r.number = node.number;
    r.name = bbs_name(site, node.number);
    RouteRecord slot;
    // A slot that can be read is not yet a stamp: the number inside must also be the node's own.
    // Otherwise the row keeps the state that a new ScoreboardRoute starts with.
    bool have = read_routeinf_slot(node.number, &slot);
    // Tested before the slot is looked at, so this BBS gets its own kind of row even when
    // ROUTEINF.DAT holds a stamp for it.
    if (node.number == site.bbs_number) {
      r.state = RouteState::ThisBbs;
      r.version = game_identity.version;
    } else if (have && slot.bbs_number == node.number) {
      r.state = RouteState::Heard;
      r.packet_date.assign(slot.packet_date, strnlen(slot.packet_date, sizeof slot.packet_date));
      r.packet_time.assign(slot.packet_time, strnlen(slot.packet_time, sizeof slot.packet_time));
      r.version.assign(slot.version, strnlen(slot.version, sizeof slot.version));
      r.route_seconds = slot.route_seconds;
    }
    out.push_back(r);
  }
  return out;
}

// A page that is not written ends the job as a failure.
void report(LeagueJob& job, const std::string& what) {
  // The same words go out twice: with a colour code and line end for the screen, and plain for the
  // log.
  job.report.tell("`bright red`" + what + "\n\r", what);
  job.report.count_failure();
}

}  // namespace

const char* html_page_style() { return kStyle; }

// Writes the bytes to a temporary file, flushes them to disk and renames the file over the page,
// so a web server finds either the old page or the complete new one. A false result has already
// been reported and counted, and callers need not do it again.
bool write_html_page(LeagueJob& job, const std::string& path, const std::string& bytes) {
  // The temporary file stands beside the page because a rename replaces a file in one step only
  // within one file system.
  std::string temp = path + ".TMP";
  plat::FileLock lock;
  // One lock name serves all pages, so writers of different pages exclude each other too.
  if (!lock.acquire(game_path(kWriteLockName))) {
    report(job, "Unable to write " + path + ": the lock " + game_path(kWriteLockName) + " cannot be had" +
           (lock.error() ? ": " + plat::error_text(lock.error()) : " (another node holds it)"));
    return false;
  }
  // Cleared so that a failing step that sets no errno is not reported with the error of some
  // earlier call.
  errno = 0;
  int fd = open_shared_handle(temp, plat::OPEN_WRITE | plat::OPEN_CREATE | plat::OPEN_TRUNCATE);
  // A short write counts as a failure, so a cut page never gets as far as the rename.
  bool ok = fd >= 0 && plat::write_fd(fd, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
  // The flush must come before the rename; after a power failure the page's name could otherwise
  // point to a file whose contents never reached the disk.
  if (fd >= 0) ok = plat::sync_fd(fd) && ok;
  // Saved before the close, which may change errno.
  int error = errno;
  if (fd >= 0) plat::close_file(fd);
  if (ok && plat::rename_file(temp, path)) return true;
  // The file that failed: the new page, or its renaming over the old one.
  std::string failed = temp;
  // `ok` is still true here only when the rename was the step that failed, so errno now belongs to
  // that call.
  if (ok) {
    error = errno;
    failed = temp + " -> " + path;
  }
  plat::remove_file(temp);
  report(job, "Unable to write " + failed + ": " + plat::error_text(error) + " (the page there stays as it was)");
  return false;
}

// Turns CP437 bytes into UTF-8 text for the page and ends at `width` or at the first NUL,
// whichever comes first. "A&B" becomes "A&amp;B", and the byte 0x82 becomes an e with an acute
// accent. A null pointer gives an empty text.
std::string html_text(const char* bytes, size_t width) {
  std::string out;
  if (!bytes) return out;
  // The width is tested before the byte is read, so a field without a NUL is not read past its
  // end.
  for (size_t i = 0; i < width && bytes[i]; ++i) {
    // Where plain char is signed, 0x82 would be negative, pass the test for control characters
    // below and come out as a space.
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // Tabs and line ends become spaces as well, so the text stays on one line and keeps its
        // count of characters.
        if (c < 32 || c == 127) out += ' ';
        else if (c < 128) out += static_cast<char>(c);
        else kit::append_utf8(out, kit::cp437_glyph(c));
    }
  }
  return out;
}

// Builds the page from `b` alone and reads no files, so the same Scoreboard gives the same bytes.
std::string render_scoreboard_html(const Scoreboard& b) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  // The dash is markup and is added outside html_text, which would turn its "&" into visible text.
  page += html_text(b.title) + " &ndash; Top 15, " + (b.last ? "Last" : "Current") + " Tournament";
  if (!b.system_name.empty()) page += " &ndash; " + html_text(b.system_name);
  page += std::string("</title>\n<style>") + kStyle + "</style>\n</head>\n<body>\n<main>\n";
  add_header(&page, b);
  add_players(&page, b);
  // Without a league both the BBS ranking and the routes are left out, whatever their lists hold.
  if (b.league) {
    add_bbss(&page, b);
    add_routes(&page, b);
  } else {
    page += "<p>This BBS plays on its own, without a league.</p>\n";
  }
  add_other_set(&page, b);
  page += "<footer>Written " + html_text(b.updated) + " by " + html_text(b.title) + ".</footer>\n";
  page += "</main>\n</body>\n</html>\n";
  return page;
}

// Callers put a file name straight after the result, so it has to end in a path separator.
std::string scoreboard_directory(const Site& site) { return setting_directory(site.config.html_scoreboard_dir); }

std::string iso_date_time(const plat::LocalTime& t) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

// An empty result tells the caller to write nothing. A scoreboard that is switched off gives it
// silently; an unreadable setting or a directory that is not there is also reported and counted as
// a failure.
std::string html_page_path(LeagueJob& job, const char* name) {
  if (job.site.config.html_scoreboard == 0) return "";
  if (job.site.config.html_scoreboard < 0) {
    report(job, "HTMLScoreboard in QEL_ZR.CFG is neither Yes nor No: no HTML scoreboard written");
    return "";
  }
  std::string dir = scoreboard_directory(job.site);
  std::string path = dir + name;
  // The directory is not made here; it has to exist before the job runs.
  if (!plat::is_directory(dir)) {
    report(job, "Unable to write " + path + ": HTMLScoreboardDir " + dir + " is not a directory");
    return "";
  }
  return path;
}

void write_html_scoreboard(LeagueJob& job, bool last, int length) {
  // Asked first, so that a switched-off scoreboard costs no reading of player files.
  std::string path = html_page_path(job, last ? SCOREBOARD_LAST_NAME : SCOREBOARD_CURRENT_NAME);
  if (path.empty()) return;
  std::string dir = scoreboard_directory(job.site);
  job.report.sayf("`Cyan`Writing the HTML scoreboard %s...\n\r", path.c_str());
  Scoreboard b;
  b.last = last;
  b.title = game_identity.title;
  b.system_name = job.site.bbs_name;
  b.length = length;
  b.updated = iso_date_time(plat::local_time_now());
  b.league = !job.site.netmail.nodes.empty();
  // Looked up at the moment of writing. A current page written before the first LST15.HTM exists
  // goes on saying that no tournament has ended until it is written again.
  b.link_other_set = plat::is_regular_file(dir + (last ? SCOREBOARD_CURRENT_NAME : SCOREBOARD_LAST_NAME));
  // Has to run before the day is taken on the next line, because its directory load is what brings
  // current_day up to date.
  b.players = top_players(job.site);
  b.day = current_day;  // as the player directory has just read it
  b.bbss = top_bbss(job.site);
  if (b.league) b.routes = routes(job.site);
  // The result is not needed, since a failed write has already been counted against the job.
  write_html_page(job, path, render_scoreboard_html(b));
}
