// The packages this BBS has taken, so that each is taken once however often
// a mailer delivers it, and by however many routes it comes.
//
// A package is known by its mark: the BBS that made it and the moment its
// routing stamp was made (both from the stamp), and a hash of what it
// carries (the name, size and checksum of every member but FROMBBS.DAT,
// which each forwarding BBS rewrites).  The history file QEL_ZR_H.DAT holds
// one record per package taken, appended (and forced to the disk) before
// any of its messages is delivered; a record is dropped when the file is
// next compacted once HISTORY_KEEP_SECONDS and the clock allowance
// HISTORY_CLOCK_ALLOWANCE have passed since both its taking and its stamp.
// A package whose stamp is older than HISTORY_KEEP_SECONDS is refused
// before the history is asked (a signed league's, whose stamp is signed:
// package_authority.h), so every package a signed league still takes is
// one the history remembers if it was taken before, whichever clocks are
// right.  Without keys the stamp proves nothing: a package kept longer and
// sent again is taken again.
//
// History record, HISTORY_RECORD_SIZE bytes, little-endian:
//
//  offset size field     type
//     0     2 maker      int16, league number of the BBS that made the package (-1: no stamp)
//     2     2 flags      uint16, HISTORY_CARRIED_PLAYERS when it carried players
//     4     4 created    int32, the stamp's creation time, seconds since 1970 (0: no stamp)
//     8     8 hash       uint64, FNV-1a of the members (see package_content_hash)
//    16     4 taken      int32, this BBS's clock when the package was taken
//    20     4 reserved   always 0
//
// A file whose length is not a whole number of records ends in a record cut
// short by a crash; it is ignored and cut off before the next append.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "league/archiver.h"

struct LeagueJob;

constexpr size_t HISTORY_RECORD_SIZE = 24;
constexpr uint16_t HISTORY_CARRIED_PLAYERS = 1;
// A year and a day: longer than any mailer holds a file or a sysop restores
// an inbound directory from a backup.
constexpr int64_t HISTORY_KEEP_SECONDS = 366ll * 24 * 3600;
// Spares the edge: a package judged just inside the keep time is still
// remembered when the history is read a moment later in the same run.
constexpr int64_t HISTORY_CLOCK_ALLOWANCE = 12 * 3600;

struct PackageMark {
  int16_t maker = -1;
  int32_t created = 0;
  uint64_t hash = 0;
  bool carried_players = false;
};

struct HistoryRecord {
  PackageMark mark;
  int32_t taken = 0;
};
static_assert(HISTORY_RECORD_SIZE == 2 + 2 + 4 + 8 + 4 + 4);

// Whether the history still keeps `record` at `now` (seconds since 1970).
bool history_keeps(const HistoryRecord& record, int64_t now);

void encode_history_record(const HistoryRecord& record, uint8_t out[HISTORY_RECORD_SIZE]);
void decode_history_record(const uint8_t in[HISTORY_RECORD_SIZE], HistoryRecord* record);

// The hash of a package's members, by their listing: the same for every
// copy of one package, whichever BBS forwarded it.
uint64_t package_content_hash(const std::vector<ArchiveMember>& members);

std::string history_path();

// The history as one run needs it: the file is read once, at the start,
// for the packages that run may take; of the rest it keeps only, for every
// BBS, the latest package that carried its players.  So a year of history
// at a busy hub costs one read of the file and no table of it.
class PackageHistory {
 public:
  // Reads QEL_ZR_H.DAT (missing: an empty history) for the packages of
  // `marks`.  When more than half of it has expired, it is written again
  // without the expired records.
  void load(const LeagueJob& job, const std::vector<PackageMark>& marks);
  // Whether `mark` was taken: one of those given to load, or added since.
  bool seen(const PackageMark& mark) const;
  // Records the package as taken, in memory and on disk.  False when the
  // record could not be written (reported by the caller); the package is
  // still known to this run.
  [[nodiscard]] bool add(const PackageMark& mark);
  // Records the package as taken in memory only, for the rest of this run;
  // append writes it.
  void note(const PackageMark& mark);
  // Writes the records of `marks` (noted already, or noted now) to the file
  // in one append, forced to the disk once for all of them.  False when
  // they could not be written; they are still known to this run.
  [[nodiscard]] bool append(const std::vector<PackageMark>& marks);
  // The creation time of the latest package taken from `maker` that
  // carried its players; 0 when none.
  int32_t latest_players_from(int16_t maker) const;
  // The packages the file held when it was read.
  size_t size() const { return records_; }

 private:
  void note_players(const PackageMark& mark);

  std::vector<PackageMark> wanted_;  // sorted, as given to load
  std::vector<PackageMark> seen_;
  std::vector<int32_t> latest_players_ = std::vector<int32_t>(65536, 0);  // by maker, as uint16
  size_t records_ = 0;
};
