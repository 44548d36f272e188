// The league on the web: the top-15 bulletins as one static HTML page per
// set, TOP15.HTM (the current tournament) and LST15.HTM (the last one),
// written beside the .ANS and .ASC bulletins when QEL_ZR.CFG asks for it
// (HTMLScoreboard Yes; HTMLScoreboardDir names another directory).
//
// A page is self-contained (inline style, no script, nothing fetched) and
// UTF-8.  Every text from a file - handles, BBS names, another BBS's packet
// stamp - is taken as CP437 bytes: control bytes become blanks, bytes above
// 127 their Unicode characters, and & < > " ' character references, so that
// a name can never become markup.  A page is written under a temporary name
// and renamed, so a web server serves the old page or the new one, never half.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

struct LeagueJob;
struct Site;

constexpr const char* SCOREBOARD_CURRENT_NAME = "TOP15.HTM";
constexpr const char* SCOREBOARD_LAST_NAME = "LST15.HTM";

// What one page shows.  Texts are the raw bytes of the files (CP437).
struct ScoreboardPlayer {
  std::string handle, bbs;
  uint32_t wealth = 0;
  int games_won = 0;
};
struct ScoreboardBbs {
  std::string name;
  uint32_t players = 0;
  uint32_t average_wealth = 0;
};
enum class RouteState { ThisBbs, NeverHeard, Heard };
struct ScoreboardRoute {
  int number = 0;
  std::string name;
  RouteState state = RouteState::NeverHeard;
  std::string packet_date, packet_time, version;  // Heard only
  int32_t route_seconds = 0;
};
struct Scoreboard {
  bool last = false;            // the last tournament's set
  std::string title;            // the game's title
  std::string system_name;      // this BBS
  int day = 0;                  // the tournament day
  int length = 0;               // days; 0 never ends, below 0 ended by a reset
  std::string updated;          // "YYYY-MM-DD HH:MM:SS", as iso_date_time gives it
  bool league = false;          // BBS ranking and routing shown only then
  bool link_other_set = false;  // the other set's page exists beside this one
  std::vector<ScoreboardPlayer> players;
  std::vector<ScoreboardBbs> bbss;
  std::vector<ScoreboardRoute> routes;
};

// At most `width` bytes of `bytes` (up to a NUL) as HTML text.
std::string html_text(const char* bytes, size_t width = 4096);
inline std::string html_text(const std::string& bytes) { return html_text(bytes.c_str(), bytes.size()); }

// The whole page.
std::string render_scoreboard_html(const Scoreboard& board);
// "2027-01-03 14:05:09": a date no reader takes for another day.
std::string iso_date_time(const plat::LocalTime& time);

// The directory the pages go to ("" when it is the game directory's).
std::string scoreboard_directory(const Site& site);

// Shared by every page of the scoreboard: the style sheet inside each page,
// the path a page named `name` goes to ("" when the configuration does not
// switch the pages on, or names a directory that is not one: reported and
// logged, and the job noted as failed), and the writing of a page under a
// temporary name, renamed over the old one ("Unable to write ..." reported,
// logged and noted as a failure when it cannot be; the old page stays).
const char* html_page_style();
std::string html_page_path(LeagueJob& job, const char* name);
bool write_html_page(LeagueJob& job, const std::string& path, const std::string& bytes);

// Gathers the set from PLAYER.DAT, the league and ROUTEINF.DAT and writes its
// page, when the configuration switches the scoreboard on; the page tells of
// a tournament of `length` days (0: no set end; below 0, for the last set:
// one ended by a reset).  A page that cannot be written is reported and
// logged, and the old one stays.  Leaves the player directory in
// ORDER_BY_BBS and the BBS list ranked by average, as the bulletins do.
void write_html_scoreboard(LeagueJob& job, bool last, int length);
