// PLAYER.DAT, CURRENT.DAY, the date stamp and the player directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/player_record.h"

struct Site;
class Report;

// The tournament day, from CURRENT.DAY.
extern int16_t current_day;

// The lock file held while a step gives out account numbers (joining a
// player, merging a league package), so that no two steps give out the same.
constexpr const char* JOIN_LOCK_NAME = "QEL_ZR_J.LCK";

// Accounts are signed 16-bit numbers, 0 to 32767: a PLAYER.DAT whose highest
// live account is the last of them takes no new player.
constexpr int ACCOUNT_COUNT = INT16_MAX + 1;

constexpr int ORDER_BY_BBS = 0;
constexpr int ORDER_BY_WEALTH = 1;

struct PlayerEntry {
  int16_t account = 0;
  char handle[21] = {};
  char real_name[51] = {};
  int16_t home_bbs = 0;
  uint32_t wealth = 0;
};
// The player directory: the live players in the order of the last load.
extern std::vector<PlayerEntry> player_directory;

constexpr int TARGET_PLAYER_FILE = 1;  // PLAYER.DAT
constexpr int TARGET_LEAGUE_FILE = 0;  // OUT/QEL_ZR_P.DAT (save) or IN/QEL_ZR_P.DAT (load)

// PLAYER.DAT there but not to be opened (another program holds it, the
// directory refuses this one): the call reports it, then runs the reaction
// handed in here; frame/ hands in the end of the run.  Without one the call
// returns its failure: save_player false, load_player -2,
// load_player_directory false with no players loaded.
using PlayerFileUnopenable = void (*)();
void on_player_file_unopenable(PlayerFileUnopenable reaction);
// Where the records layer tells its failures and notes: the report frame/
// hands down at the start of a run (its console and log are the kit's).
// Until one is handed down, nothing is told.
void speak_through(Report report);
const Report& records_report();

// False when the record could not be written whole (reported and logged; a
// part a full disk took is cut off again).
bool save_player(const PlayerRecord& record, int16_t account, int16_t target);
// The same, the record forced to the disk before it counts as saved: for a
// save the caller is told of.
[[nodiscard]] bool save_player_durably(const PlayerRecord& record, int16_t account, int16_t target);
// 0 with the record read; -1 when the file or the account is not there
// (said to the caller), -2 when the file is there but cannot be opened.
int load_player(PlayerRecord* record, int16_t account, int16_t source);
// False when PLAYER.DAT is there but cannot be opened, or its players do
// not fit in memory (reported; no players loaded).
bool load_player_directory(int order);
void insert_player_entry(const PlayerEntry& entry, int order);
void free_player_directory();
void join_defaults(PlayerRecord* record);
bool new_calendar_day();
// The first word of the text file at `path`: blanks, tabs and line ends
// before it are skipped, and it ends at the next of them or a NUL, within the
// file's first bytes.  False when the file cannot be opened or read.
bool read_first_word(const std::string& path, std::string* word);
// Writes today's date into the date stamp file.
bool stamp_calendar_day();
// Writes `day` into CURRENT.DAY (created if missing) and makes it the current
// day.  Only the jobs that move the day call it (the daily advance; the reset
// has create_day_zero); save_player never turns the day back.  Returns false
// when the file cannot be opened or written.
[[nodiscard]] bool write_current_day(int16_t day);
// The reset's CURRENT.DAY: day 0, written into the file the reset has just
// removed, and made the current day.
[[nodiscard]] bool create_day_zero();
// Reads the day CURRENT.DAY holds (the file is created empty when missing);
// NoDay when it does not hold a whole day.
enum class DayRead { Read, NoDay, CannotOpen };
DayRead read_current_day(int16_t* day);
// The path of CURRENT.DAY and of the date stamp file.
std::string current_day_path();
std::string date_stamp_path();
// The mailbox of an account, "<game dir><account>.MSG" (its records are
// coded in messages/mailbox.h; the tournament reset removes them all).
std::string mailbox_path(int16_t account);
const char* bbs_name(const Site& site, int16_t number);
int random_upto(int16_t top);
