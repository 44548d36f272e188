// The league's health as one BBS sees it: for every BBS of the node list
// when its latest package was made and when it arrived here, how many nights
// it is late, its build's version, whether INTERBBS.CFG lists a usable key
// for it and whether its packages come signed, and how many of the packages
// it handed over were refused here in the last seven days, with the latest
// reason.  The sysop mode LEAGUE prints the table and, when the HTML
// scoreboard is on, writes it as LEAGUE.HTM beside TOP15.HTM; the daily
// maintenance writes the page too.
//
// Where each column comes from:
//   - made, arrived, version: the BBS's slot of ROUTEINF.DAT (the stamp of
//     its latest package taken here; `arrived` by this BBS's clock);
//   - late: by the stamp's date (the maker's own calendar day) against
//     today's here: a package made today or yesterday is on time, one made
//     the day before yesterday is one night late, and so on;
//   - key: the LinkKey lines of INTERBBS.CFG (this BBS's own row also
//     compares its QEL_ZR.KEY);
//   - signing: QEL_ZR_L.DAT, which the inbound job writes for each package
//     it judges (below); "not known" before a package has come;
//   - refused: REFUSED/*.WHY and the refusal lines of the logs (QEL*.LOG)
//     of the game directory, each refusal once, counted for the BBS the
//     package's FROMBBS.DAT names (the BBS that handed it over).
//
// QEL_ZR_L.DAT, text, one line per BBS, rewritten whole under a temporary
// name by the inbound job (which holds the league lock):
//   ; comment lines
//   <league number> <signed|unsigned|badsig> <seconds since 1970 it was judged>
// A line of another form is passed over and further words are ignored, so a
// later build may add to it; builds before it never read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "league/package_authority.h"
#include "platform/platform.h"

struct LeagueJob;
struct Site;

constexpr const char* LEAGUE_HEALTH_PAGE_NAME = "LEAGUE.HTM";
// How far back the table counts refused packages.
constexpr int64_t LEAGUE_REFUSED_WINDOW_SECONDS = 7ll * 24 * 3600;

enum class LinkKeyState { LeagueUnsigned, Listed, NotListed, NotUsable, OtherThanOwn };
enum class SigningState { NotKnown, Signs, Unsigned, BadSignature, NoOwnKey };

struct LeagueHealthRow {
  int number = 0;
  std::string name;           // raw bytes, CP437
  bool this_bbs = false;
  bool heard = false;         // ROUTEINF.DAT holds a stamp of it
  std::string made;           // "MM/DD/YY HH:MM:SS" as its stamp says
  std::string arrived;        // "MM/DD/YY HH:MM:SS" here; "" when not known
  int nights_late = -1;       // -1: not known (never heard, or an unreadable stamp date)
  std::string version;
  bool other_version = false;  // not this build's
  LinkKeyState key = LinkKeyState::NotListed;
  SigningState signing = SigningState::NotKnown;
  int refused = 0;            // in the last seven days
  std::string latest_reason;  // of the latest of them
};

struct LeagueHealth {
  std::string title;        // the game's title
  std::string system_name;  // this BBS
  int this_bbs = 0;
  std::string seen;         // "MM/DD/YY HH:MM:SS", when the table was made
  std::vector<LeagueHealthRow> rows;
  int refused_unattributed = 0;  // refused in the window, from no BBS of the league
};

// One refused package, as a reason file or a log line tells it.
struct RefusedPackage {
  int64_t at = 0;     // local time as seconds of the proleptic calendar (civil_seconds)
  std::string name;   // the package's file name
  std::string from;   // the address its FROMBBS.DAT named; "" when none
  std::string why;
};

// Seconds of a local date and time counted from 1970-01-01 00:00 on the
// same calendar, without time zones: for comparing local times.
int64_t civil_seconds(int year, int month, int day, int hour, int minute, int second);
// "MM/DD/YY HH:MM:SS" (or the date alone) as civil seconds; false when it is
// not one.  YY below 70 is 20YY.
bool parse_mmddyy_time(const std::string& text, int64_t* at);
// A reason file of REFUSED; false when it is not one.
bool parse_refused_reason(const std::string& text, RefusedPackage* out);
// A refusal line of the kit's log ("> DD Mon HH:MM:SS PROGRAM Package ...
// refused: ..."), in the year that puts it not after `now` (civil seconds).
bool parse_refusal_log_line(const std::string& line, int64_t now, RefusedPackage* out);

// The table for the node list of `site` and the files of this BBS at local
// time `now`.
LeagueHealth gather_league_health(const Site& site, const plat::LocalTime& now);
// The console's lines of the table (every text from a file made printable).
std::vector<std::string> league_health_lines(const LeagueHealth& health);
// LEAGUE.HTM; `link_scoreboard` when TOP15.HTM is beside it.
std::string render_league_health_html(const LeagueHealth& health, const std::string& updated, bool link_scoreboard);

// The jobs show_league_health (the sysop mode LEAGUE: the table, and the
// page when the HTML scoreboard is on) and write_league_health_page (the
// page alone, for the daily maintenance) are declared in league_jobs.h.  A
// page that cannot be written is reported and the job noted as failed.

// The inbound job's note on a package it has judged: whether the package
// of the BBS that made it (its signature's maker, or the BBS its routing
// stamp names) came signed, kept in QEL_ZR_L.DAT.  Nothing is noted for a
// package whose sender is no BBS of the league, or that names no maker; a
// note that cannot be written is logged.
void note_package_signing(const LeagueJob& job, const std::string& quarantine, const PackageMembers& members,
                          const PackageSender& sender, const PackageVerdict& verdict);
