#include "league/player_merge.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "doorkit/door_kit.h"
#include "league/league_job.h"
#include "core/game.h"
#include "core/report.h"
#include "core/text.h"
#include "gamesdk/league_config.h"
#include "platform/platform.h"
#include "records/player_file.h"
#include "records/player_record.h"
#include "core/durable_file.h"
#include "core/shared_file.h"

namespace {

// Players are matched by the real name as the directory holds it (at most
// 50 characters), compared without regard to letter case, and by their home
// BBS: two BBSs' players of one name are two players.
constexpr size_t NAME_CHARS = 50;
// The rename of the merged file where PLAYER.DAT is busy: as long as the
// collision retries of a shared open.
constexpr int kRenameAttempts = 51;

// As strncasecmp folds letters in the C locale the program runs in.
unsigned char folded(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

uint64_t name_hash(const char* real_name) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < NAME_CHARS && real_name[i]; ++i) {
    h ^= folded(real_name[i]);
    h *= 1099511628211ull;
  }
  return h;
}

bool same_name(const char* a, const char* b) { return strncasecmp(a, b, NAME_CHARS) == 0; }

// PLAYER.DAT as a whole in memory, with what the directory would tell.
// Players are found by name through an open-addressing table of accounts.
class PlayerImage {
 public:
  explicit PlayerImage(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    size_t whole = std::min<size_t>(bytes_.size() / PLAYER_RECORD_SIZE, INT16_MAX + 1u);
    size_t slots = 64;
    while (slots < 2 * whole) slots *= 2;
    table_.assign(slots, -1);
    records_.resize(whole);
    live_.assign(whole, false);
    for (size_t n = 0; n < whole; ++n) {
      decode_player_record(&bytes_[n * PLAYER_RECORD_SIZE], &records_[n]);
      if (!is_deleted_handle(records_[n].handle)) note_live(static_cast<int16_t>(n));
    }
  }

  // The account the directory would list first for this name and home, or -1.
  int16_t find(const char* real_name, int16_t home_bbs) const {
    int16_t best = -1;
    for (size_t slot = name_hash(real_name) & (table_.size() - 1); table_[slot] >= 0;
         slot = (slot + 1) & (table_.size() - 1)) {
      int16_t account = table_[slot];
      if (!live_[account] || records_[account].home_bbs != home_bbs ||
          !same_name(records_[account].real_name, real_name))
        continue;
      if (best < 0 || records_[account].wealth > records_[best].wealth ||
          (records_[account].wealth == records_[best].wealth && account > best))
        best = account;
    }
    return best;
  }

  int16_t highest_live() const {
    while (highest_ >= 0 && !live_[highest_]) --highest_;
    return highest_;
  }

  const PlayerRecord& record(int16_t account) const { return records_[account]; }

  void put(int16_t account, const PlayerRecord& record) {
    bool fresh = static_cast<size_t>(account) >= records_.size();
    if (fresh) {
      records_.resize(account + 1);
      live_.resize(account + 1, false);
    }
    bool was_live = live_[account];
    records_[account] = record;
    encode_at(account);
    live_[account] = false;
    // A replaced record keeps its name (it was found by it), so its slot in
    // the table stands; only a record new to its account needs one.
    if (!is_deleted_handle(record.handle)) {
      if (was_live) live_[account] = true;
      else note_live(account);
    }
    changed_ = true;
  }

  bool changed() const { return changed_; }

  // The bytes to write back: every whole record (a damaged tail is left as
  // it lies unless a new record was written over it).
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void note_live(int16_t account) {
    live_[account] = true;
    if (account > highest_) highest_ = account;
    // The table stays at most half full, however many packages add players.
    if (2 * (entries_ + 1) > table_.size()) grow_table();
    enter(account);
  }
  void enter(int16_t account) {
    size_t slot = name_hash(records_[account].real_name) & (table_.size() - 1);
    while (table_[slot] >= 0 && table_[slot] != account) slot = (slot + 1) & (table_.size() - 1);
    if (table_[slot] < 0) ++entries_;
    table_[slot] = account;
  }
  // Twice the slots, holding the live accounts only: an entry left by an
  // account given another name or deleted since never matches, so it is
  // not carried over.
  void grow_table() {
    table_.assign(2 * table_.size(), -1);
    entries_ = 0;
    for (size_t n = 0; n < live_.size(); ++n)
      if (live_[n]) enter(static_cast<int16_t>(n));
  }
  void encode_at(int16_t account) {
    size_t end = (static_cast<size_t>(account) + 1) * PLAYER_RECORD_SIZE;
    if (bytes_.size() < end) bytes_.resize(end, 0);
    encode_player_record(records_[account], &bytes_[account * PLAYER_RECORD_SIZE]);
  }

  std::vector<uint8_t> bytes_;
  std::vector<PlayerRecord> records_;
  std::vector<bool> live_;
  std::vector<int16_t> table_;
  size_t entries_ = 0;  // the table's slots in use
  mutable int16_t highest_ = -1;
  bool changed_ = false;
};

std::vector<uint8_t> read_all(int fd) {
  std::vector<uint8_t> bytes;
  int64_t length = plat::file_length_fd(fd);
  if (length <= 0) return bytes;
  bytes.resize(static_cast<size_t>(length));
  long n = plat::read_at(fd, 0, bytes.data(), bytes.size());
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

// The console report of the merge, one line a record, sent as one text at
// the end: thousands of records would otherwise cost one formatted output
// each.  Players a full file has no room for are named up to a few a
// package, then counted, in one log line a package: a league far past the
// file's limit would otherwise write thousands of lines to the log and the
// sysop's mail on every run.
class MergeReport {
 public:
  explicit MergeReport(const LeagueJob& job) : job_(job) {}

  void line(const char* before, const std::string& handle, const char* after) {
    text_ += before;
    text_ += handle;
    text_ += after;
  }
  // The handle is made only for the few players named: a league far past
  // the file's limit brings thousands a package.
  void not_added(const PlayerRecord& incoming) {
    const int home = incoming.home_bbs;
    if (++not_added_ <= kNamedRefusals) {
      const std::string handle = printable_text(incoming.handle, sizeof incoming.handle);
      line("`bright red`The tournament is full: `bright cyan`", handle, "`bright red` was not added\n\r");
      named_ += (named_.empty() ? "" : ", ") + handle;
    }
    home_ = home;
  }
  // The package's players that did not fit, in one log line.
  void end_package() {
    if (not_added_ == 0) return;
    const std::string full = "PLAYER.DAT is full (" + std::to_string(ACCOUNT_COUNT) + " accounts): ";
    std::string log;
    if (not_added_ == 1) {
      log = full + "incoming player " + named_ + " of BBS " + std::to_string(home_) + " not added";
    } else {
      const size_t more = not_added_ - std::min(not_added_, kNamedRefusals);
      log = full + std::to_string(not_added_) + " incoming players of BBS " + std::to_string(home_) +
            " not added (" + named_ + (more ? " and " + std::to_string(more) + " more" : "") + ")";
      if (more) text_ += "`bright red`... and " + std::to_string(more) + " more players were not added\n\r";
    }
    job_.report.note(log);
    not_added_ = 0;
    named_.clear();
  }
  void send() {
    if (!text_.empty()) job_.report.say(text_);
    text_.clear();
  }

 private:
  static constexpr size_t kNamedRefusals = 10;
  const LeagueJob& job_;
  std::string text_;
  size_t not_added_ = 0;
  std::string named_;
  int home_ = 0;
};

// Applies one incoming record of a package made by BBS `maker` to the image.
void merge_one(const LeagueJob& job, PlayerImage* image, PlayerRecord incoming, int maker, MergeReport* report) {
  auto handle_of = [&incoming] { return printable_text(incoming.handle, sizeof incoming.handle); };
  if (incoming.real_name[0] == '\0') {
    report->line("`bright red`A player record without a name was ignored\n\r", "", "");
    job.report.note("Incoming player record without a real name ignored");
    return;
  }
  if (incoming.home_bbs == 0 || incoming.home_bbs == job.site.bbs_number) {
    report->line("`bright red`A record for `bright cyan`", handle_of(),
                 "`bright red` claiming to be of this BBS was ignored\n\r");
    job.report.note("Incoming player record claiming this BBS as its home ignored");
    return;
  }
  // A package carries its maker's players only: a record of another BBS's
  // player in it is forged, whoever passed it on.
  if (incoming.home_bbs != maker) {
    report->line("`bright red`A record for `bright cyan`", handle_of(),
                 ("`bright red` of BBS " + std::to_string(incoming.home_bbs) + " in a package made by BBS " +
                  std::to_string(maker) + " was ignored\n\r").c_str());
    std::string line = "Incoming player record of BBS " + std::to_string(incoming.home_bbs) +
                       " in a package made by BBS " + std::to_string(maker) + " ignored";
    job.report.note(line);
    return;
  }
  int16_t account = image->find(incoming.real_name, incoming.home_bbs);
  if (account >= 0) {
    if (incoming.last_day < image->record(account).last_day) {
      report->line("`cyan`Old information for `bright cyan`", handle_of(), "`cyan` ignored\n\r");
      return;
    }
  } else {
    int next = image->highest_live() + 1;
    if (next >= ACCOUNT_COUNT) {
      // Every account is taken: the newcomer is not written over anyone.
      report->not_added(incoming);
      return;
    }
    account = static_cast<int16_t>(next);
  }
  incoming.account = account;
  image->put(account, incoming);
  report->line("`cyan`Success updating `bright cyan`", handle_of(), "`cyan`'s information\n\r");
}

// PLAYER.DAT replaced whole by the merged file: written beside it, forced to
// the disk, then renamed over it while this merge still holds it open, so
// that no node writes a record in between and none ever reads a file half
// old, half new.  Where an open file cannot be renamed over (Windows), it is
// closed first (`*fd` becomes -1) and the rename retried while other nodes
// hold it for a moment.
[[nodiscard]] bool write_merged_file(const std::string& path, const std::vector<uint8_t>& bytes, int* fd) {
  if (!write_work_file_durably(path, std::string(bytes.begin(), bytes.end()))) return false;
  std::string work = durable_work_path(path);
  if (plat::rename_durably(work, path)) return true;
  plat::close_file(*fd);
  *fd = -1;
  for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
    if (plat::rename_durably(work, path)) return true;
    plat::sleep_ms(COLLISION_WAIT_MS);
  }
  plat::remove_file(work);
  return false;
}

// Reads one package's players file whole; false (reported) when it cannot
// be opened.
bool read_incoming(const LeagueJob& job, const std::string& path, std::vector<uint8_t>* incoming) {
  int in = open_shared_handle(path, plat::OPEN_READ_WRITE | plat::OPEN_CREATE);
  if (in < 0) {
    const std::string base = game_identity.base_name;
    job.report.tell(formatted("`bright red`ERROR: Couldn't create/open the IN/%s_P.DAT file\n\r", base.c_str()),
                    "ERROR: Couldn't create/open the IN/GAME_P.DAT file");
    return false;
  }
  *incoming = read_all(in);
  plat::close_file(in);
  return true;
}

void report_not_written(const LeagueJob& job, const std::string& path, size_t packages) {
  // Nothing of the packages is in PLAYER.DAT: no line may say otherwise.
  if (packages == 1) {
    job.report.tell(
        formatted("`bright red`ERROR writing %s: the players of this package are not merged\n\r", path.c_str()),
        "ERROR Writing: " + path + " (the package's players were not merged)");
    return;
  }
  job.report.tell(
      formatted("`bright red`ERROR writing %s: the players of these %d packages are not merged\n\r", path.c_str(),
                static_cast<int>(packages)),
      "ERROR Writing: " + path + " (the players of " + std::to_string(packages) + " packages were not merged)");
}

}  // namespace

bool merge_player_packages(const LeagueJob& job, const std::vector<PlayerPackage>& packages) {
  if (packages.empty()) return true;
  plat::FileLock join_lock;
  join_lock.acquire(game_path(JOIN_LOCK_NAME));
  std::string path = game_path("PLAYER.DAT");
  int fd = open_shared_handle(path, plat::OPEN_READ_WRITE | plat::OPEN_CREATE);
  if (fd < 0) {
    job.report.tell(formatted("`bright red`ERROR OPENING %s\n\r", path.c_str()), "ERROR Opening: " + path);
    od_exit(1);
  }
  PlayerImage image(read_all(fd));
  MergeReport report(job);
  bool read = true;
  // One package's records at a time: a hub's packages together may hold
  // far more players than the file.
  for (const PlayerPackage& package : packages) {
    std::vector<uint8_t> incoming;
    if (!read_incoming(job, package.incoming_path, &incoming)) {
      read = false;
      break;
    }
    size_t count = std::min<size_t>(incoming.size() / PLAYER_RECORD_SIZE, INT16_MAX + 1u);
    for (size_t i = 0; i < count; ++i) {
      PlayerRecord record;
      decode_player_record(&incoming[i * PLAYER_RECORD_SIZE], &record);
      merge_one(job, &image, record, package.maker, &report);
    }
    report.end_package();
  }
  bool written = read && (!image.changed() || write_merged_file(path, image.bytes(), &fd));
  if (fd >= 0) plat::close_file(fd);
  join_lock.release();
  if (!read) return false;
  if (!written) {
    report_not_written(job, path, packages.size());
    return false;
  }
  report.send();
  for (const PlayerPackage& package : packages) plat::remove_file(package.incoming_path);
  return true;
}

bool merge_player_package(const LeagueJob& job, const std::string& incoming_path, int maker) {
  return merge_player_packages(job, {PlayerPackage{incoming_path, maker}});
}
