// The caller's login and joining, the node's ONLINE file and the exit routine.
//
// A caller is recognised by the BBS user name, never by the handle.  The new
// account number is decided under the join lock, right before the new record
// is written, so two callers joining on two nodes at the same moment never get
// the same account.  The caller's record is written back only while the slot
// at its account still holds the caller: a reset or a deletion on another node
// meanwhile must not be overwritten or extended with zero-filled records.
//
// The node holds its ONLINE file open (deny write) for the whole call, and
// the byte of its caller's account in QEL_ZR_A.LCK.  A caller already in
// the game on another node - whose account that node holds, and whose
// still-held ONLINE file names the player - is sent back to the BBS before
// the record is touched, so the day's games are not doubled and neither
// node's progress is overwritten by the other's.  The account tells two
// players of one handle (of two BBSs) apart; the ONLINE file tells the player
// from one whose account a reset gave away meanwhile.  A node that died holds
// no lock any more and locks nobody out.  The look and the claim happen under
// the join lock, so two nodes cannot both find the other one absent.
//
// Accounts are signed 16-bit numbers: a PLAYER.DAT whose highest live
// account is 32767 takes no new player, who is told so and sent back.
#include "frame/login.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "doorkit/door_kit.h"
#include "core/game.h"
#include "core/report.h"
#include "core/text.h"
#include "frame/call_log.h"
#include "gamesdk/league_config.h"
#include "platform/platform.h"
#include "records/bbs_ranking.h"
#include "records/player_file.h"
#include "core/shared_file.h"
#include "screens/prompts.h"
#include "screens/screen_files.h"
#include "gamesdk/site.h"
#include "frame/run_state.h"


PlayerRecord caller_record;
bool player_loaded = false;

namespace {

std::string online_file_path() { return game_path("ONLINE." + std::to_string(od_control.node)); }
std::string chatline_file_path() { return game_path("CHATLINE." + std::to_string(od_control.node)); }

// The node's ONLINE file, held open from the claim to the exit routine.
int online_fd = -1;
std::string online_held_path;

// Byte n of this file is held by the node whose caller plays account n.
constexpr const char* kPlayingLockName = "QEL_ZR_A.LCK";
plat::FileLock account_lock;

}  // namespace

void release_online_file() {
  plat::close_file(online_fd);
  online_fd = -1;
  online_held_path.clear();
  account_lock.release();
}

namespace {

// Puts the caller's ONLINE bytes into the node's ONLINE file; a new file (with
// its lock) only the first time in a call, so the file never goes missing
// while the call lasts.
void claim_online_file() {
  uint8_t bytes[PLAYER_RECORD_SIZE];
  encode_player_record(caller_record, bytes);
  std::string path = online_file_path();
  if (online_fd >= 0 && online_held_path != path) release_online_file();
  if (online_fd < 0) {
    plat::remove_file(path);
    plat::OpenError error;
    online_fd = plat::open_file(path, plat::OPEN_READ_WRITE | plat::OPEN_CREATE, plat::Share::DenyWrite, &error);
    if (online_fd < 0) {
      od_log_write(("Could not create " + path).c_str());
      return;
    }
    online_held_path = path;
  }
  plat::write_at(online_fd, 0, bytes, ONLINE_FILE_SIZE);
}

// True when the bytes of an ONLINE file name this player: the handle and
// the start of the real name, as far as the file holds it.
bool online_bytes_name(const uint8_t* bytes, long length, const PlayerEntry& entry) {
  char handle[ONLINE_HANDLE_BYTES + 1] = {};
  char name_start[ONLINE_REAL_NAME_BYTES + 1] = {};
  if (length < static_cast<long>(ONLINE_FILE_SIZE)) return false;
  std::memcpy(handle, bytes, ONLINE_HANDLE_BYTES);
  std::memcpy(name_start, bytes + ONLINE_HANDLE_BYTES, ONLINE_REAL_NAME_BYTES);
  return strcasecmp(handle, entry.handle) == 0 &&
         strncasecmp(name_start, entry.real_name, ONLINE_REAL_NAME_BYTES) == 0;
}

// True when another node's ONLINE file names the player and that node still
// holds the file: a live call.
bool online_file_names(const PlayerEntry& entry) {
  std::string own = "ONLINE." + std::to_string(od_control.node);
  for (const std::string& name : plat::list_directory(game_dir, "ONLINE.*")) {
    if (strcasecmp(name.c_str(), own.c_str()) == 0) continue;
    std::string path = game_path(name);
    plat::OpenError error;
    int fd = plat::open_file(path, plat::OPEN_READ, plat::Share::DenyNone, &error);
    if (fd < 0) continue;
    uint8_t bytes[ONLINE_FILE_SIZE] = {};
    long n = plat::read_at(fd, 0, bytes, sizeof bytes);
    plat::close_file(fd);
    if (!online_bytes_name(bytes, n, entry)) continue;
    int probe = plat::open_file(path, plat::OPEN_READ, plat::Share::DenyReadWrite, &error);
    if (probe >= 0) {
      plat::close_file(probe);  // nobody holds it: the node died
      continue;
    }
    if (error == plat::OpenError::Denied) return true;
  }
  return false;
}

// Takes this node's hold on `account`; false with *busy set when another
// node holds it.
bool claim_account(int16_t account, bool* busy) {
  if (account_lock.try_acquire_byte(game_path(kPlayingLockName), account, busy)) return true;
  if (!*busy) {
    std::string line = "Could not use " + game_path(kPlayingLockName) +
                       "; players on other nodes are told apart by handle and name only";
    od_log_write(line.c_str());
  }
  return false;
}

// True when another node is in a call with this player.  Without the lock
// file only the ONLINE files can tell, by handle and the start of the name.
bool playing_on_another_node(const PlayerEntry& entry) {
  bool busy = false;
  if (claim_account(entry.account, &busy)) return false;
  return online_file_names(entry);
}

void begin_login_screen() {
  od_clr_scr();
  show_screen(od_terminal(), "QEL_1");
  if (od_any_graphics()) {
    od_printf("`bright blue`");
    od_draw_box(5, 8, 75, 13);
  }
}

// Prints at (row, column) in the boxed layout; the plain layout just prints.
void put_at(int row, int column, const char* text) {
  if (od_any_graphics()) od_set_cursor(row, column);
  od_disp_str(text);
}

void return_to_bbs_prompt() {
  if (od_any_graphics()) {
    od_set_cursor(13, 20);
    od_printf("`bright blue`< `bright cyan`Press any key to return to the BBS `bright blue`>");
    od_get_key(true);
  } else {
    press_any_key();
  }
}

[[noreturn]] void turn_away_duplicate(const PlayerEntry& entry) {
  std::string user = printable_text(od_control.user_name, sizeof od_control.user_name);
  std::string home = printable_text(bbs_name(run_site(), entry.home_bbs));
  std::string league = printable_text(run_site().config.league, sizeof run_site().config.league);
  begin_login_screen();
  char line[512];
  bool boxed = od_any_graphics();
  snprintf(line, sizeof line,
           "`bright red`WARNING! `cyan`Duplicate player name found in the Inter-BBS League `bright cyan`%s%s",
           league.c_str(), boxed ? "" : "\n\r");
  put_at(9, 7, line);
  snprintf(line, sizeof line, "`bright cyan`%s`cyan` was already found in the database on%s", user.c_str(),
           boxed ? "" : " \n\r");
  put_at(10, 7, line);
  snprintf(line, sizeof line, "`bright cyan`%s`cyan`.  If you are not playing on that BBS%s", home.c_str(),
           boxed ? ", then" : ",\n\r");
  put_at(11, 7, line);
  put_at(12, 7,
         boxed ? "`cyan`you need to have the sysop change your name to play this game."
               : "`cyan`then you need to have the sysop change your name to play this game.\n\r");
  return_to_bbs_prompt();
  snprintf(line, sizeof line, "%s was found playing on BBS %s and rejected from playing here", user.c_str(),
           home.c_str());
  od_log_write(line);
  od_exit(0);
}

[[noreturn]] void turn_away_full() {
  begin_login_screen();
  bool boxed = od_any_graphics();
  put_at(9, 7, boxed ? "`bright cyan`WELCOME!  `cyan`You were not found in the player database."
                     : "`bright cyan`WELCOME!  `cyan`You were not found in the player database.\n\r");
  put_at(10, 7, boxed ? "`bright red`The tournament is full. Please try again after the next reset."
                      : "`bright red`The tournament is full. Please try again after the next reset.\n\r");
  std::string line = printable_text(od_control.user_name) + " could not join: the tournament is full (" +
                     std::to_string(ACCOUNT_COUNT) + " accounts in PLAYER.DAT)";
  od_log_write(line.c_str());
  return_to_bbs_prompt();
  od_exit(0);
}

[[noreturn]] void turn_away_playing_elsewhere(const char* handle) {
  begin_login_screen();
  put_at(9, 7, od_any_graphics() ? "`bright red`You are already playing on another node."
                                 : "`bright red`You are already playing on another node.\n\r");
  std::string line = printable_text(od_control.user_name) + " (" + printable_text(handle, 20) +
                     ") is already playing on another node; returned to the BBS";
  od_log_write(line.c_str());
  return_to_bbs_prompt();
  od_exit(0);
}

// Under the join lock: turns the caller away when another node has the
// player, otherwise loads the record and claims this node's ONLINE file.
void claim_caller(const PlayerEntry& entry, plat::FileLock& lock) {
  if (playing_on_another_node(entry)) {
    std::string handle = entry.handle;
    lock.release();
    turn_away_playing_elsewhere(handle.c_str());
  }
  load_player(&caller_record, entry.account, TARGET_PLAYER_FILE);
  claim_online_file();
}

void accept_returning(const PlayerEntry& entry) {
  {
    plat::FileLock lock;
    lock.acquire(game_path(JOIN_LOCK_NAME));
    claim_caller(entry, lock);
  }
  if (caller_record.last_day < current_day) caller_record.games_today = 0;
  caller_record.last_day = current_day;
  player_loaded = true;
  if (caller_record.home_bbs == 0) caller_record.home_bbs = run_site().bbs_number;
  save_player(caller_record, caller_record.account, TARGET_PLAYER_FILE);
}

// Reads the answer of a yes/no question of the join dialogue; only N is no.
bool ask_yes(void) {
  char key = od_get_answer("YN\r");
  if (od_any_graphics()) od_printf("%c", key);
  else od_printf("%c\n\r", key);
  return key != 'N';
}

void read_handle(char* handle) {
  do {
    if (od_any_graphics()) {
      put_at(11, 7, "`cyan`Please enter the handle you want to use:                       `bright cyan`");
      od_set_cursor(11, 48);
    } else {
      od_printf("\n\r`cyan`Please enter the handle you want to use: `bright cyan`");
    }
    od_input_str(handle, 20, 32, 127);
  } while (handle_taken(handle) != 0);
}

void offer_join_instructions() {
  if (od_any_graphics()) {
    put_at(12, 7, "`cyan`Would you like to read the instructions (`bright cyan`Y`cyan`/`bright cyan`n`cyan`)? : `bright yellow`");
  } else {
    od_printf("\n\r`cyan`Would you like to read the instructions (`bright cyan`Y`cyan`/`bright cyan`n`cyan`)? : `bright yellow`");
  }
  if (!ask_yes()) return;
  od_clr_scr();
  od_printf("`Bright Cyan`");
  show_screen(od_terminal(), game_identity.base_name);
  press_any_key();
}

// The join dialogue; returns only when the caller joins, with the handle.
void join_dialogue(char* handle) {
  begin_login_screen();
  if (od_any_graphics()) {
    put_at(9, 7, "`bright cyan`WELCOME!  `cyan`You were not found in the player database.");
    put_at(10, 7, "`cyan`Would you like to join the Tournament (`bright cyan`Y`cyan`/`bright cyan`n`cyan`)? : `bright yellow`");
  } else {
    od_printf("`bright cyan`WELCOME!  `cyan`You were not found in the player database.\n\r");
    od_printf("`cyan`Would you like to join the Tournament (`bright cyan`Y`cyan`/`bright cyan`n`cyan`)? : `bright yellow`");
  }
  if (!ask_yes()) {
    if (od_any_graphics()) {
      od_set_cursor(12, 7);
      od_printf("`cyan`Come back when you are ready to play %s.", game_identity.title);
    } else {
      od_printf("`cyan`Come back when you are ready to play %s.\n\r", game_identity.title);
    }
    return_to_bbs_prompt();
    od_exit(0);
  }
  read_handle(handle);
  offer_join_instructions();
}

// One more than the highest account of the directory, 0 when it is empty;
// ACCOUNT_COUNT when the file is full.
int next_free_account() {
  int next = 0;
  for (const PlayerEntry& e : player_directory) next = std::max(next, e.account + 1);
  return next;
}

bool tournament_full() { return next_free_account() >= ACCOUNT_COUNT; }

// The caller's entry by real name: this BBS's player of that name, which a
// player of the same name on another BBS never hides; else (unless
// `own_only`) another BBS's, for the duplicate check.
const PlayerEntry* find_caller_entry(bool own_only = false) {
  const PlayerEntry* elsewhere = nullptr;
  for (const PlayerEntry& e : player_directory) {
    if (strcasecmp(e.real_name, od_control.user_name) != 0) continue;
    if (e.home_bbs == run_site().bbs_number || e.home_bbs == 0) return &e;
    if (!elsewhere) elsewhere = &e;
  }
  return own_only ? nullptr : elsewhere;
}

bool may_play_here(const PlayerEntry& entry) {
  return entry.home_bbs == run_site().bbs_number || entry.home_bbs == 0 || !run_site().check_for_dupes;
}

void write_new_player(const char* handle) {
  plat::FileLock lock;
  lock.acquire(game_path(JOIN_LOCK_NAME));
  // Another node may have written a record since the directory was loaded:
  // the account is decided now, under the lock.
  load_player_directory(ORDER_BY_WEALTH);
  if (const PlayerEntry* entry = find_caller_entry(true)) {
    // The same caller joined on another node meanwhile: one account only.
    PlayerEntry joined = *entry;
    claim_caller(joined, lock);
    lock.release();
    if (caller_record.last_day < current_day) caller_record.games_today = 0;
    caller_record.last_day = current_day;
    player_loaded = true;
    save_player(caller_record, caller_record.account, TARGET_PLAYER_FILE);
    return;
  }
  if (tournament_full()) {
    lock.release();
    turn_away_full();
  }
  caller_record = PlayerRecord{};
  copy_field(caller_record.handle, sizeof caller_record.handle, handle);
  copy_field(caller_record.real_name, sizeof caller_record.real_name, od_control.user_name);
  caller_record.home_bbs = run_site().bbs_number;
  caller_record.last_day = current_day;
  caller_record.account = static_cast<int16_t>(next_free_account());
  join_defaults(&caller_record);
  if (!save_player(caller_record, caller_record.account, TARGET_PLAYER_FILE)) {
    // Playing on without a record would lose the whole call.
    lock.release();
    report_failure("`bright red`Your player record could not be written; please try again later.\n\r",
                   printable_text(od_control.user_name) + " could not join: the new record was not written");
    press_any_key();
    od_exit(1);
  }
  // A node that still holds this account plays a record a reset took away;
  // the new player plays on without the hold.
  bool busy = false;
  claim_account(caller_record.account, &busy);
  claim_online_file();
  lock.release();
  load_player_directory(ORDER_BY_WEALTH);
  player_loaded = true;
  std::string line = printable_text(od_control.user_name) + " joining the tournament\n";
  od_log_write(line.c_str());
}

// True when the slot at the caller's account still holds the caller.
bool slot_holds_caller() {
  int fd = open_shared_handle(game_path("PLAYER.DAT"), plat::OPEN_READ);
  if (fd < 0) return false;
  uint8_t bytes[PLAYER_RECORD_SIZE];
  long n = plat::read_at(fd, static_cast<int64_t>(caller_record.account) * PLAYER_RECORD_SIZE, bytes,
                         sizeof bytes);
  plat::close_file(fd);
  if (n != static_cast<long>(sizeof bytes)) return false;
  PlayerRecord on_disk;
  decode_player_record(bytes, &on_disk);
  return strcasecmp(on_disk.real_name, caller_record.real_name) == 0 &&
         strcasecmp(on_disk.handle, caller_record.handle) == 0;
}

}  // namespace

namespace {

bool save_caller(bool durably) {
  if (!player_loaded) return false;
  if (caller_record.account < 0 || !slot_holds_caller()) {
    std::string line = "Record of " + printable_text(caller_record.real_name) + " at account " +
                       std::to_string(caller_record.account) +
                       " no longer belongs to the caller (reset or deletion); not saved";
    od_log_write(line.c_str());
    return false;
  }
  if (durably) return save_player_durably(caller_record, caller_record.account, TARGET_PLAYER_FILE);
  return save_player(caller_record, caller_record.account, TARGET_PLAYER_FILE);
}

}  // namespace

void save_caller_record() { save_caller(false); }

bool keep_caller_record() { return save_caller(true); }

// The sysop's F1 line shows the caller's alias: the BBS's, or where the BBS
// gave none (a local call, a drop file without one), the handle played.
void show_handle_as_alias(const PlayerRecord& record) {
  if (od_control.user_handle[0] && std::strcmp(od_control.user_handle, od_control.user_name) != 0) return;
  copy_field(od_control.user_handle, sizeof od_control.user_handle,
             printable_text(record.handle, sizeof record.handle).c_str());
}

void log_in_caller() {
  load_player_directory(ORDER_BY_WEALTH);
  if (const PlayerEntry* entry = find_caller_entry()) {
    if (!may_play_here(*entry)) turn_away_duplicate(*entry);
    accept_returning(*entry);
    show_handle_as_alias(caller_record);
    return;
  }
  if (tournament_full()) turn_away_full();
  char handle[21] = {};
  join_dialogue(handle);
  write_new_player(handle);
  show_handle_as_alias(caller_record);
}

int handle_taken(const char* handle) {
  if (strcasecmp(handle, "                    ") <= 0) return -1;
  if (strcasecmp(handle, "Deleted") == 0) return -1;
  load_player_directory(ORDER_BY_WEALTH);
  for (const PlayerEntry& e : player_directory) {
    if (strcasecmp(e.handle, handle) != 0 || e.home_bbs != run_site().bbs_number) continue;
    char line[128];
    snprintf(line, sizeof line, "`bright cyan`%s`cyan` is already in use by a player on this BBS.",
             printable_text(handle, 20).c_str());
    prompt_key(line, "Press any key to continue", "ANY", 0);
    return -1;
  }
  return 0;
}

void write_online_file() { claim_online_file(); }

void before_exit() {
  log_call_end();
  save_caller_record();
  // Closed first: Windows removes no file that is still open.
  release_online_file();
  plat::remove_file(online_file_path());
  plat::remove_file(chatline_file_path());
  free_player_directory();
  free_bbs_list();
}
