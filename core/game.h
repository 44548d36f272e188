// The state every part of the game shares for the whole run: the program's
// identity, the build rules, the game directory and the settings of the
// configuration file.
#pragma once

#include <cstdint>
#include <string>

struct GameIdentity {
  const char* title;         // "Tournament Zarlo V1.10"
  const char* version_text;  // "Version 1.10"
  const char* version;       // "1.10"
  const char* base_name;     // "QEL_ZR"
  const char* game_code;     // "ZR"
  const char* exe_name;      // "QEL_ZR.EXE"
};
extern const GameIdentity game_identity;

// QEL_ZR follows the DOS rules, QEL_ZR32 the Windows rules; they differ in the
// game directory, the matching of mode words, the empty command line and
// whether pause_ms really waits.
enum class BuildRules { Dos, Windows };
extern BuildRules build_rules;

// The prefix of every data-file path; always ends in "/".
extern std::string game_dir;
// game_dir followed by `name`.
std::string game_path(const std::string& name);
// A directory a setting names: as it stands when absolute (a leading slash
// or backslash, or a drive letter), else inside the game directory; always
// ending in a separator.  Empty is the game directory.
std::string setting_directory(const std::string& dir);

// MoveDelay: the board's pause for each square a piece moves, in
// milliseconds; the classic pace, and the most a sysop may set.
constexpr int16_t MOVE_DELAY_DEFAULT_MS = 300;
constexpr int16_t MOVE_DELAY_MAX_MS = 2000;

// The sysop's settings (QEL_ZR.CFG), two of which INTERBBS.CFG may replace.
// Zero, empty or off before the file is read (MoveDelay: the classic pace).
struct GameConfig {
  int16_t max_games = 0;     // per caller per day; -1 no limit
  int16_t length = 0;        // tournament length in days; 0 never ends
  char league[4] = {};        // letters and digits only: it ends the names of the packages
  char refused_league[40] = {};  // a LEAGUE value with other characters, which is not used
  char this_bbs_address[24] = {};
  char netmail_dir[128] = {};
  char inbound_dir[128] = {};
  int16_t crash = 0;
  int16_t hold = 0;
  int16_t erase_on_send = 0;
  uint8_t total_nodes = 0;
  int16_t html_scoreboard = 0;         // 1: write TOP15.HTM / LST15.HTM; -1: the value was neither Yes nor No
  char html_scoreboard_dir[128] = {};  // where they go; empty: the game directory
  int16_t move_delay_ms = MOVE_DELAY_DEFAULT_MS;  // MoveDelay, game_config.h
  // binkd's outbound: package copies are attached by writing flow files
  // there instead of netmail (gamesdk/binkley_outbound.h); empty: netmail.
  char binkley_outbound[128] = {};
};

