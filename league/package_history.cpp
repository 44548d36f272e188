/*
 * Remembers which packages this BBS has taken, so that a repeat can be recognised, and the newest
 * stamp of player data from each maker. A package is known by its maker, its creation stamp and a
 * hash of its listing. Records of fixed size are kept in a file: load() reads them and keeps in
 * memory just the marks asked about, seen() answers from that memory, and add() and append()
 * update memory and file together. Old records are passed over when read and cleared out once they
 * are the greater part of the file.
 */
#include "league/package_history.h"

#include <algorithm>

#include "core/byte_order.h"
#include "core/durable_file.h"
#include "core/game.h"
#include "core/text.h"
#include "core/whole_file.h"
#include "league/league_exchange.h"
#include "league/league_job.h"
#include "platform/platform.h"

namespace {

constexpr uint64_t kFnvOffset = 1469598103934665603ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// Takes the running hash and returns it extended, so several pieces can be chained into one. The
// results are stored in the history file: a change to the constants or to the order of the steps
// would make packages already recorded look new.
uint64_t fnv(uint64_t h, const void* data, size_t len) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < len; ++i) {
    h ^= p[i];
    h *= kFnvPrime;
  }
  return h;
}

bool expired(const HistoryRecord& r, int64_t now) { return !history_keeps(r, now); }

}  // namespace

bool history_keeps(const HistoryRecord& r, int64_t now) {
  // From the later of the two: a stamp ahead of this BBS's clock dates the
  // package later than its taking, and the age check goes by the stamp.
  int64_t since = std::max<int64_t>(r.taken, r.mark.created);
  // With taken at 1000 and a stamp of 5000 the age counts from 5000. A record exactly at the limit
  // is still kept.
  return now - since <= HISTORY_KEEP_SECONDS + HISTORY_CLOCK_ALLOWANCE;
}

// The layout is fixed byte by byte, low byte first, so the file doesn't depend on the machine or
// on the struct's padding. The hash goes in as two halves, low half first, and the decoder must
// join them the same way.
void encode_history_record(const HistoryRecord& r, uint8_t out[HISTORY_RECORD_SIZE]) {
  put_le16(out + 0, static_cast<uint16_t>(r.mark.maker));
  put_le16(out + 2, r.mark.carried_players ? HISTORY_CARRIED_PLAYERS : 0);
  put_le32(out + 4, static_cast<uint32_t>(r.mark.created));
  put_le32(out + 8, static_cast<uint32_t>(r.mark.hash & 0xffffffffu));
  put_le32(out + 12, static_cast<uint32_t>(r.mark.hash >> 32));
  put_le32(out + 16, static_cast<uint32_t>(r.taken));
  put_le32(out + 20, 0);
}

void decode_history_record(const uint8_t in[HISTORY_RECORD_SIZE], HistoryRecord* r) {
  r->mark.maker = get_le16_signed(in + 0);
  r->mark.carried_players = (get_le16(in + 2) & HISTORY_CARRIED_PLAYERS) != 0;
  r->mark.created = static_cast<int32_t>(get_le32(in + 4));
  r->mark.hash = static_cast<uint64_t>(get_le32(in + 8)) | static_cast<uint64_t>(get_le32(in + 12)) << 32;
  r->taken = static_cast<int32_t>(get_le32(in + 16));
}

// FROMBBS.DAT is left out because it names the sender, not the contents: the same package coming
// by way of another BBS must hash the same. Sorting by the upper-case name makes the order and
// letter case of the members irrelevant. The contents count through the size and CRC in the
// listing, so nothing has to be unpacked.
uint64_t package_content_hash(const std::vector<ArchiveMember>& members) {
  std::vector<const ArchiveMember*> sorted;
  for (const ArchiveMember& m : members)
    if (upper(m.name) != "FROMBBS.DAT") sorted.push_back(&m);
  std::sort(sorted.begin(), sorted.end(),
            [](const ArchiveMember* a, const ArchiveMember* b) { return upper(a->name) < upper(b->name); });
  uint64_t h = kFnvOffset;
  for (const ArchiveMember* m : sorted) {
    std::string name = upper(m->name);
    h = fnv(h, name.data(), name.size() + 1);  // with its NUL, so that names cannot run together
    uint8_t fixed[12];
    put_le32(fixed, static_cast<uint32_t>(m->size & 0xffffffffu));
    put_le32(fixed + 4, static_cast<uint32_t>(m->size >> 32));
    put_le32(fixed + 8, m->crc32);
    h = fnv(h, fixed, sizeof fixed);
  }
  return h;
}

std::string history_path() { return game_path(league_file_name("H.DAT")); }

namespace {

// Whether players were carried is not part of the identity. mark_before orders by the same three
// fields, and the binary search in load() relies on the two agreeing.
bool same_mark(const PackageMark& a, const PackageMark& b) {
  return a.hash == b.hash && a.created == b.created && a.maker == b.maker;
}

bool mark_before(const PackageMark& a, const PackageMark& b) {
  if (a.hash != b.hash) return a.hash < b.hash;
  if (a.created != b.created) return a.created < b.created;
  return a.maker < b.maker;
}

}  // namespace

void PackageHistory::note_players(const PackageMark& mark) {
  // A negative maker would turn into a large index when cast to unsigned, so it is dropped here;
  // latest_players_from() answers 0 for one.
  if (!mark.carried_players || mark.maker < 0) return;
  int32_t& latest = latest_players_[static_cast<uint16_t>(mark.maker)];
  latest = std::max(latest, mark.created);
}

// Starts afresh on each call. Only the marks passed in, and those noted later, can be found by
// seen(); a package that is in the file but not in `marks` counts as unseen.
void PackageHistory::load(const LeagueJob& job, const std::vector<PackageMark>& marks) {
  wanted_ = marks;
  std::sort(wanted_.begin(), wanted_.end(), mark_before);
  seen_.clear();
  std::fill(latest_players_.begin(), latest_players_.end(), 0);
  records_ = 0;
  std::string bytes;
  WholeFile read = read_whole_file(history_path(), NO_FILE_LIMIT, &bytes);
  if (read == WholeFile::NotFound) return;
  if (read != WholeFile::Read) {
    job.report.sayf("`bright red`ERROR: The package history %s could not be read\n\r", history_path().c_str());
    job.report.note("ERROR: Could not read the package history");
  }
  int64_t now = plat::now_seconds();
  // Division drops a last record that was cut short, so only whole ones are decoded.
  size_t whole = bytes.size() / HISTORY_RECORD_SIZE;
  size_t expired_count = 0;
  for (size_t i = 0; i < whole; ++i) {
    HistoryRecord r;
    decode_history_record(byte_at(bytes, i * HISTORY_RECORD_SIZE), &r);
    if (expired(r, now)) {
      ++expired_count;
      continue;
    }
    // Done for every unexpired record, before the search, as the newest player stamp of a maker is
    // needed even when that package is not among those asked about.
    note_players(r.mark);
    auto at = std::lower_bound(wanted_.begin(), wanted_.end(), r.mark, mark_before);
    if (at != wanted_.end() && same_mark(*at, r.mark)) seen_.push_back(r.mark);
  }
  records_ = whole - expired_count;
  // Compaction rewrites the file only when it pays: most of it expired.
  if (expired_count == 0 || expired_count * 2 <= whole) return;
  std::string kept;
  kept.reserve(records_ * HISTORY_RECORD_SIZE);
  for (size_t i = 0; i < whole; ++i) {
    HistoryRecord r;
    decode_history_record(byte_at(bytes, i * HISTORY_RECORD_SIZE), &r);
    if (!expired(r, now)) kept.append(bytes, i * HISTORY_RECORD_SIZE, HISTORY_RECORD_SIZE);
  }
  // A compaction that fails leaves the file as it was: the next load tries
  // again.
  (void)replace_file_durably(history_path(), kept);
}

bool PackageHistory::seen(const PackageMark& mark) const {
  for (const PackageMark& m : seen_)
    if (same_mark(m, mark)) return true;
  return false;
}

int32_t PackageHistory::latest_players_from(int16_t maker) const {
  return maker < 0 ? 0 : latest_players_[static_cast<uint16_t>(maker)];
}

bool PackageHistory::add(const PackageMark& mark) { return append({mark}); }

// Memory only, without the file. A mark already seen isn't added twice.
void PackageHistory::note(const PackageMark& mark) {
  if (!seen(mark)) seen_.push_back(mark);
  note_players(mark);
}

// Memory is updated before the file is written, so after a false return the marks still count as
// seen for this object although the file may lack them. All marks of one call get the same time of
// taking, and an empty list succeeds without touching the file.
bool PackageHistory::append(const std::vector<PackageMark>& marks) {
  if (marks.empty()) return true;
  int32_t taken = static_cast<int32_t>(plat::now_seconds());
  std::string bytes;
  bytes.reserve(marks.size() * HISTORY_RECORD_SIZE);
  for (const PackageMark& mark : marks) {
    note(mark);
    HistoryRecord r;
    r.mark = mark;
    r.taken = taken;
    uint8_t record[HISTORY_RECORD_SIZE];
    encode_history_record(r, record);
    bytes.append(reinterpret_cast<char*>(record), sizeof record);
  }
  // A record cut short by a crash is cut off first, so that these start on
  // a record's boundary; appended after it, they would be read out of step.
  std::string path = history_path();
  int64_t size = plat::file_size(path);
  if (size > 0 && size % static_cast<int64_t>(HISTORY_RECORD_SIZE) != 0) {
    plat::OpenError error;
    int fd = plat::open_file(path, plat::OPEN_READ_WRITE, plat::Share::DenyReadWrite, &error);
    if (fd < 0) return false;
    // The remainder is what the broken record left behind: were a record 24 bytes, a file of 50
    // would be cut to 48. If the file can't be opened or cut, nothing is appended.
    bool cut = plat::truncate_fd(fd, size - size % static_cast<int64_t>(HISTORY_RECORD_SIZE));
    plat::close_file(fd);
    if (!cut) return false;
  }
  return append_durably(path, bytes) == DurableAppend::Ok;
}
