// PLAYER.DAT, CURRENT.DAY, the date stamp and the player directory.
//
// PLAYER.DAT is a plain run of 126-byte records, record n being account n;
// records are never moved, a deleted one keeps its place with the handle
// "Deleted".  Every file is opened for one read or write and closed at once,
// through the shared opens (writers exclusive, readers deny write).
//
// CURRENT.DAY holds the tournament day, a signed 16-bit number, and this file
// alone reads and writes it.  Only the jobs that move the day write it
// (write_current_day for the daily advance, create_day_zero for the reset); a
// record save writes it only when the file does not hold a day yet, so a
// caller who logged in before another node's maintenance cannot put the old
// day back.
#include "records/player_file.h"

#include <algorithm>
#include <functional>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <strings.h>

#include "core/byte_order.h"
#include "core/game.h"
#include "core/report.h"
#include "gamesdk/league_config.h"
#include "platform/platform.h"
#include "core/durable_file.h"
#include "core/shared_file.h"
#include "core/text.h"
#include "core/whole_file.h"
#include "gamesdk/site.h"

int16_t current_day = 0;
std::vector<PlayerEntry> player_directory;

namespace {

PlayerFileUnopenable unopenable_reaction = nullptr;
Report records_speech;

// The failure a call returns when the reaction handed in lets it return.
template <typename Failure>
Failure unopenable(Failure failure) {
  if (unopenable_reaction) unopenable_reaction();
  return failure;
}

// CURRENT.DAY: the day as a signed 16-bit number, nothing else.
constexpr size_t DAY_BYTES = 2;
constexpr size_t HANDLE_BYTES = sizeof(PlayerRecord::handle);

char bbs_name_text[64];

// A log line that names `path`, cut to the length these lines have always had.
std::string path_line(const char* format, const std::string& path) {
  char line[512];
  snprintf(line, sizeof line, format, path.c_str());
  return line;
}

void log_line(const char* format, const std::string& path) { records_report().note(path_line(format, path)); }

// ": <the system's reason>" for an open that failed with `error`; nothing
// for one another node held past the retries, which the shared open has
// said already ("ACCESS DENIED").
std::string open_failure_reason(int error) {
  if (error == EWOULDBLOCK || error == EAGAIN) return "";
  return ": " + plat::error_text(error);
}

// The date stamp (and the league's FROMBBS.DAT) hold one word at the start:
// this many bytes of them are read for it.
constexpr size_t FIRST_WORD_BYTES = 256;

bool is_word_end(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string first_word(const char* text, size_t length) {
  size_t i = 0;
  while (i < length && is_word_end(text[i])) ++i;
  size_t start = i;
  while (i < length && !is_word_end(text[i]) && text[i] != '\0') ++i;
  return std::string(text + start, i - start);
}

std::string record_file_path(int16_t target, const char* folder) {
  if (target == TARGET_PLAYER_FILE) return game_path("PLAYER.DAT");
  return game_path(std::string(folder) + "/" + game_identity.base_name + "_P.DAT");
}

// Reads the day at the start of an open CURRENT.DAY; false when the file
// does not hold two bytes.
bool read_day(std::FILE* f, int16_t* day) {
  uint8_t b[DAY_BYTES];
  if (std::fseek(f, 0, SEEK_SET) != 0 || std::fread(b, 1, DAY_BYTES, f) != DAY_BYTES) return false;
  *day = get_le16_signed(b);
  return true;
}

bool write_day(std::FILE* f, int16_t day) {
  uint8_t b[DAY_BYTES];
  put_le16(b, day);
  return std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(b, 1, DAY_BYTES, f) == DAY_BYTES &&
         std::fflush(f) == 0;
}

// The save's part of CURRENT.DAY: creates the day when the file holds none.
void save_current_day() {
  std::string path = current_day_path();
  std::FILE* f = open_shared_stream(path, 0, SHARE_EXCLUSIVE_UPDATE);
  if (!f) {
    records_report().tell(formatted("ERROR OPENING %s to write current day.\n\r", path.c_str()),
                   path_line("ERROR Opening: %s to write current day", path));
    return;
  }
  int16_t on_file;
  if (!read_day(f, &on_file) && !write_day(f, current_day))
    log_line("ERROR Writing: %s", path);
  std::fclose(f);
}

template <size_t N>
void copy_text(char (&field)[N], const uint8_t* p) {
  std::memcpy(field, p, N);
  field[N - 1] = '\0';
}

// Descending key; the entry placed first among equal keys is the later one.
bool entry_before(const PlayerEntry& a, const PlayerEntry& b, int order) {
  if (order == ORDER_BY_WEALTH) return a.wealth > b.wealth;
  return a.home_bbs > b.home_bbs;
}

// The live entries of PLAYER.DAT's bytes, in file order.  A last record cut
// short is left out (it is not a whole record, so it cannot be loaded, and
// the next new player's save writes over it).
void collect_entries(const std::string& file, std::vector<PlayerEntry>* entries) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(file.data());
  size_t whole = file.size() / PLAYER_RECORD_SIZE;
  size_t rest = file.size() % PLAYER_RECORD_SIZE;
  entries->reserve(std::min<size_t>(whole, INT16_MAX + 1u));
  for (size_t n = 0; n < whole && n <= INT16_MAX; ++n) {
    const uint8_t* r = bytes + n * PLAYER_RECORD_SIZE;
    char handle[HANDLE_BYTES];
    copy_text(handle, r + PLAYER_OFF_HANDLE);
    if (is_deleted_handle(handle)) continue;
    PlayerEntry e;
    e.account = static_cast<int16_t>(n);
    std::memcpy(e.handle, handle, sizeof e.handle);
    copy_text(e.real_name, r + PLAYER_OFF_REAL_NAME);
    e.home_bbs = get_le16_signed(r + PLAYER_OFF_HOME_BBS);
    e.wealth = get_le32(r + PLAYER_OFF_WEALTH);
    entries->push_back(e);
  }
  if (whole > INT16_MAX + 1u) records_report().note("PLAYER.DAT holds more records than account numbers reach");
  if (rest >= HANDLE_BYTES) {
    char handle[HANDLE_BYTES];
    copy_text(handle, bytes + whole * PLAYER_RECORD_SIZE + PLAYER_OFF_HANDLE);
    if (!is_deleted_handle(handle)) {
      records_report().tell("`bright red`PLAYER.DAT ends in a damaged record; it is left out.\n\r",
                     "PLAYER.DAT ends in a damaged record, left out of the player list");
    }
  }
}

// Sorts `keys` in descending order with a byte-wise radix sort: linear in
// the number of players, which matters for leagues of tens of thousands.
void radix_sort_descending(std::vector<uint64_t>* keys) {
  const size_t n = keys->size();
  if (n < 2) return;
  std::vector<uint64_t> spare(n);
  size_t counts[8][256] = {};
  for (uint64_t key : *keys)
    for (int b = 0; b < 8; ++b) ++counts[b][(~key >> (8 * b)) & 0xff];
  uint64_t* from = keys->data();
  uint64_t* to = spare.data();
  for (int b = 0; b < 8; ++b) {
    size_t* count = counts[b];
    if (count[(~from[0] >> (8 * b)) & 0xff] == n) continue;  // the same byte everywhere
    size_t offset = 0;
    for (int d = 0; d < 256; ++d) {
      size_t c = count[d];
      count[d] = offset;
      offset += c;
    }
    for (size_t i = 0; i < n; ++i) to[count[(~from[i] >> (8 * b)) & 0xff]++] = from[i];
    std::swap(from, to);
  }
  if (from != keys->data()) std::copy(from, from + n, keys->data());
}

// The directory's order: descending key, and among equal keys the later
// record first, as one insertion after another would place them.  The key
// and the record's position make one unique 64-bit number, so a plain sort
// of those numbers gives exactly that order without moving whole entries.
void sort_directory(std::vector<PlayerEntry>* entries, int order) {
  std::vector<uint64_t> keys;
  keys.reserve(entries->size());
  for (size_t i = 0; i < entries->size(); ++i) {
    const PlayerEntry& e = (*entries)[i];
    uint64_t key = order == ORDER_BY_WEALTH ? e.wealth : static_cast<uint64_t>(e.home_bbs + 32768);
    keys.push_back(key << 32 | i);
  }
  radix_sort_descending(&keys);
  std::vector<PlayerEntry> sorted;
  sorted.reserve(entries->size());
  for (uint64_t key : keys) sorted.push_back((*entries)[key & 0xffffffffu]);
  entries->swap(sorted);
}

// The day of CURRENT.DAY for the directory: a missing file is day 0 and is
// not created.
void refresh_day_for_directory() {
  std::string path = current_day_path();
  if (!plat::file_exists(path)) {
    current_day = 0;
    return;
  }
  std::FILE* f = open_shared_stream(path, 0, SHARE_READ);
  if (!f) {
    records_report().tell(formatted("`Bright Red`ERROR OPENING %s\n\r", path.c_str()), path_line("ERROR Opening: %s\n", path));
    current_day = 0;
    return;
  }
  int16_t day;
  if (read_day(f, &day)) current_day = day;
  std::fclose(f);
}

}  // namespace

std::string current_day_path() { return game_path("CURRENT.DAY"); }
std::string date_stamp_path() { return game_path(std::string(game_identity.base_name) + "_D.DAT"); }
std::string mailbox_path(int16_t account) { return game_path(std::to_string(account) + ".MSG"); }

bool create_day_zero() {
  current_day = 0;
  int fd = open_shared_handle(current_day_path(), plat::OPEN_WRITE | plat::OPEN_CREATE);
  if (fd < 0) return false;
  uint8_t b[DAY_BYTES];
  put_le16(b, 0);
  bool ok = plat::write_fd(fd, b, DAY_BYTES) == static_cast<long>(DAY_BYTES);
  plat::close_file(fd);
  return ok;
}

DayRead read_current_day(int16_t* day) {
  int fd = open_shared_handle(current_day_path(), plat::OPEN_READ | plat::OPEN_CREATE);
  if (fd < 0) return DayRead::CannotOpen;
  uint8_t b[DAY_BYTES];
  bool whole = plat::read_at(fd, 0, b, DAY_BYTES) == static_cast<long>(DAY_BYTES);
  plat::close_file(fd);
  if (!whole) return DayRead::NoDay;
  *day = get_le16_signed(b);
  return DayRead::Read;
}

bool write_current_day(int16_t day) {
  std::FILE* f = open_shared_stream(current_day_path(), 0, SHARE_EXCLUSIVE_UPDATE);
  if (!f) return false;
  // Unbuffered, so that a failed write is known here and the day it began
  // to replace is put back.
  std::setvbuf(f, nullptr, _IONBF, 0);
  int16_t before = 0;
  bool had_day = read_day(f, &before);
  bool ok = write_day(f, day);
  if (!ok && had_day) write_day(f, before);
  if (std::fclose(f) != 0) ok = false;
  // The day in memory is the day on file: a day that did not reach the
  // file has not begun.
  if (ok) current_day = day;
  return ok;
}

namespace {

bool write_player(const PlayerRecord& record, int16_t account, int16_t target, bool force) {
  save_current_day();
  std::string path = record_file_path(target, "OUT");
  if (account < 0) {
    records_report().tell(formatted("`bright red`%d is an Invalid Account Number!\n\r", account),
                   path_line("Refused to save a record at a negative account in %s", path));
    return false;
  }
  errno = 0;
  std::FILE* f = open_shared_stream(path, 0, SHARE_EXCLUSIVE_UPDATE);
  if (!f) {
    const std::string why = open_failure_reason(errno);
    records_report().tell(formatted("`bright red`ERROR OPENING %s%s\n\r", path.c_str(), why.c_str()),
                   path_line("ERROR Opening: %s", path) + why);
    return unopenable(false);
  }
  uint8_t bytes[PLAYER_RECORD_SIZE];
  encode_player_record(record, bytes);
  long offset = static_cast<long>(account) * static_cast<long>(PLAYER_RECORD_SIZE);
  // Unbuffered, so that a record a full disk took only in part is known here
  // and undone: a torn last record would hide the whole player, a torn
  // record in the middle would be half one save, half the one before.
  std::setvbuf(f, nullptr, _IONBF, 0);
  int64_t before = plat::file_length_fd(plat::stream_descriptor(f));
  uint8_t old_bytes[PLAYER_RECORD_SIZE];
  bool overwrites = before >= offset + static_cast<int64_t>(sizeof bytes) && std::fseek(f, offset, SEEK_SET) == 0 &&
                    std::fread(old_bytes, 1, sizeof old_bytes, f) == sizeof old_bytes;
  errno = 0;
  bool ok = std::fseek(f, offset, SEEK_SET) == 0 && std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
  int error = errno;
  bool torn = false;
  if (!ok && overwrites) {
    torn = !(std::fseek(f, offset, SEEK_SET) == 0 && std::fwrite(old_bytes, 1, sizeof old_bytes, f) == sizeof old_bytes);
  } else if (!ok && before >= 0 && offset + static_cast<int64_t>(sizeof bytes) > before) {
    (void)plat::truncate_fd(plat::stream_descriptor(f), before);  // the save fails whether or not this cut does
  }
  if (ok && force && !plat::sync_fd(plat::stream_descriptor(f))) {
    ok = false;
    error = errno;
  }
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    const std::string why = plat::error_text(error);
    records_report().tell(formatted("`bright red`ERROR WRITING %s: %s\n\r", path.c_str(), why.c_str()),
                   path_line("ERROR Writing: %s", path) + ": " + why);
  }
  if (torn) {
    records_report().sayf("`bright red`The record at account %d of %s could not be put back as it was.\n\r", account,
              path.c_str());
    log_line("ERROR Writing: a record of %s is torn (the earlier record could not be put back)", path);
  }
  return ok;
}

}  // namespace

void on_player_file_unopenable(PlayerFileUnopenable reaction) { unopenable_reaction = reaction; }

void speak_through(Report report) { records_speech = std::move(report); }
const Report& records_report() { return records_speech; }

bool save_player(const PlayerRecord& record, int16_t account, int16_t target) {
  return write_player(record, account, target, false);
}

bool save_player_durably(const PlayerRecord& record, int16_t account, int16_t target) {
  return write_player(record, account, target, true);
}

int load_player(PlayerRecord* record, int16_t account, int16_t source) {
  std::string day_path = current_day_path();
  if (std::FILE* f = open_shared_stream(day_path, 0, SHARE_READ)) {
    int16_t day;
    if (read_day(f, &day)) current_day = day;
    std::fclose(f);
  } else {
    records_report().tell(formatted("ERROR OPENING %s current day set to 0.\n\r", day_path.c_str()),
                   path_line("ERROR Opening: %s, current day set to 0", day_path));
    current_day = 0;
  }

  std::string path = record_file_path(source, "IN");
  record->account = account;
  if (!plat::file_exists(path)) {
    records_report().sayf("No PLAYER.DAT file found\n\r");
    return -1;
  }
  std::FILE* f = open_shared_stream(path, 0, SHARE_READ);
  if (!f) {
    std::printf("ERROR OPENING %s\n\r", path.c_str());
    std::fflush(stdout);
    log_line("ERROR Opening: %s", path);
    return unopenable(-2);
  }
  int64_t length = plat::file_length_fd(fileno(f));
  int64_t records = length < 0 ? 0 : length / static_cast<int64_t>(PLAYER_RECORD_SIZE);
  uint8_t bytes[PLAYER_RECORD_SIZE];
  bool ok = account >= 0 && records >= account + 1 &&
            std::fseek(f, static_cast<long>(account) * static_cast<long>(PLAYER_RECORD_SIZE), SEEK_SET) == 0 &&
            std::fread(bytes, 1, sizeof bytes, f) == sizeof bytes;
  std::fclose(f);
  if (!ok) {
    records_report().sayf("`Bright red`%d is an Invalid Account Number!`dark cyan` List players for account numbers.\n\r",
              account);
    return -1;
  }
  decode_player_record(bytes, record);
  return 0;
}

void free_player_directory() {
  player_directory.clear();
  player_directory.shrink_to_fit();
}

bool load_player_directory(int order) {
  free_player_directory();
  refresh_day_for_directory();
  std::string path = game_path("PLAYER.DAT");
  if (!plat::file_exists(path)) return true;
  std::FILE* f = open_shared_stream(path, 0, SHARE_READ);
  if (!f) {
    records_report().tell(formatted("`Bright Red`ERROR OPENING %s\n\r", path.c_str()), path_line("ERROR Opening: %s\n", path));
    return unopenable(false);
  }
  std::vector<PlayerEntry> entries;
  try {
    std::string bytes;
    bool read_ok = read_to_end(plat::stream_descriptor(f), NO_FILE_LIMIT, &bytes) != WholeFile::ReadError;
    std::fclose(f);
    f = nullptr;
    if (!read_ok) log_line("ERROR Reading: %s", path);
    collect_entries(bytes, &entries);
  } catch (const std::bad_alloc&) {
    if (f) std::fclose(f);
    records_report().tell("`RED`Insufficient memory available to load Player Listing.\n\r",
                   "Insufficient memory for Player Listing");
    return false;
  }
  sort_directory(&entries, order);
  player_directory = std::move(entries);
  return true;
}

void insert_player_entry(const PlayerEntry& entry, int order) {
  auto at = std::find_if(player_directory.begin(), player_directory.end(),
                         [&](const PlayerEntry& node) { return !entry_before(node, entry, order); });
  try {
    player_directory.insert(at, entry);
  } catch (const std::bad_alloc&) {
    records_report().tell("`bright red`Insufficient memory available to load player file.\n",
                   "Insufficient memory to load player file");
  }
}

void join_defaults(PlayerRecord* record) {
  record->wealth = 0;
  record->games_won = 0;
  record->reserved_a = 0;
  record->games_today = 0;
  record->game_saved = 0;
}

bool stamp_calendar_day() {
  // Replaced whole: a stamp emptied by a failed write would ask for the
  // day's maintenance again.
  return replace_file_durably(date_stamp_path(), plat::local_date_mmddyy() + "\n");
}

bool new_calendar_day() {
  std::string today = plat::local_date_mmddyy();
  std::string path = date_stamp_path();
  // A stamp that is there but cannot be read counts as missing: it is
  // reported and made again, or every start would be a new day unseen.
  char mode[] = "rt";
  std::FILE* f = plat::file_exists(path) ? open_stream_retry(path, mode, plat::Share::DenyWrite) : nullptr;
  if (f) {
    char text[FIRST_WORD_BYTES];
    size_t n = std::fread(text, 1, sizeof text, f);
    std::fclose(f);
    std::string word = first_word(text, n);
    return word.empty() || strcasecmp(word.c_str(), today.c_str()) != 0;
  }
  records_report().tell(formatted("`BRIGHT RED`ERROR %s does not exist\n\r", path.c_str()),
                 formatted("ERROR: %s_D.DAT does not exist file", game_identity.base_name));
  if (!stamp_calendar_day())
    records_report().tell(formatted("`BRIGHT RED`ERROR CREATING %s\n\r", path.c_str()),
                   formatted("ERROR Creating: %s_D.DAT file", game_identity.base_name));
  return true;
}

bool read_first_word(const std::string& path, std::string* word) {
  word->clear();
  plat::OpenError error;
  int fd = plat::open_file(path, plat::OPEN_READ, plat::Share::DenyWrite, &error);
  if (fd < 0) return false;
  char text[FIRST_WORD_BYTES];
  long n = plat::read_fd(fd, text, sizeof text);
  plat::close_file(fd);
  if (n < 0) return false;
  *word = first_word(text, static_cast<size_t>(n));
  return true;
}

const char* bbs_name(const Site& site, int16_t number) {
  const char* name = nullptr;
  if (number == site.bbs_number) name = site.bbs_name.c_str();
  else if (const LeagueNode* node = site.node_by_number(number)) name = node->name;
  if (name) snprintf(bbs_name_text, sizeof bbs_name_text, "%s", name);
  else snprintf(bbs_name_text, sizeof bbs_name_text, "BBS %d (Unknown)", number);
  return bbs_name_text;
}

int random_upto(int16_t top) {
  // The game's numbers have always come from a generator of 0 to 32767.
  int r = std::rand();
  if (RAND_MAX > 32767) r %= 32768;
  float x = static_cast<float>(r * (1.0 / 32767) * (top + 1));
  if (x > top) x = top;
  return static_cast<int>(x);
}
