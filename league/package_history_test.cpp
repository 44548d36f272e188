/*
 * Checks the package history from the bytes of one record up to the file that successive runs
 * share. The record and keep-time tests work on values alone, and the hash test on zip listings
 * built in memory. The file tests write QEL_ZR_H.DAT through add or byte by byte, then load it
 * into a fresh PackageHistory, which plays the part of the next run and holds only what the file
 * gave it. In them load comes first, since it names the marks that seen can find in the file.
 */
#include "league/package_history.h"

#include <gtest/gtest.h>

#include "league/league_test_support.h"

namespace league_test {
namespace {

TEST(PackageHistoryRecord, ByteForByte) {
  HistoryRecord r;
  r.mark.maker = 7;
  r.mark.created = 0x11223344;
  r.mark.hash = 0x0102030405060708ull;
  r.mark.carried_players = true;
  r.taken = 0x55667788;
  uint8_t b[HISTORY_RECORD_SIZE];
  encode_history_record(r, b);
  // Since the bytes within each wide field differ, a swapped byte order or a shifted field shows
  // up: created 0x11223344 must lie as 44 33 22 11 at offset 4, and taken begins at offset 16,
  // after the hash.
  const uint8_t expected[HISTORY_RECORD_SIZE] = {7,    0,    1,    0,    0x44, 0x33, 0x22, 0x11, 8,    7,    6,    5,
                                                 4,    3,    2,    1,    0x88, 0x77, 0x66, 0x55, 0,    0,    0,    0};
  EXPECT_EQ(0, std::memcmp(b, expected, sizeof b));
  HistoryRecord back;
  decode_history_record(b, &back);
  EXPECT_EQ(back.mark.maker, 7);
  EXPECT_EQ(back.mark.created, 0x11223344);
  EXPECT_EQ(back.mark.hash, 0x0102030405060708ull);
  EXPECT_TRUE(back.mark.carried_players);
  EXPECT_EQ(back.taken, 0x55667788);
}

// Goes through real zip bytes and the listing parser, so the hash sees sizes and checksums as an
// archive records them. A listing that fails to parse marks the test failed but does not stop it.
std::vector<ArchiveMember> listing_of(const std::vector<ZipEntry>& entries) {
  std::vector<ArchiveMember> members;
  std::string error;
  EXPECT_TRUE(parse_archive_listing(make_zip(entries), &members, &error)) << error;
  return members;
}

TEST(PackageHash, EveryCopyOfAPackageHasItsHashAndNoOtherPackage) {
  std::string stamp = route_record_bytes(2, 1000);
  uint64_t sent = package_content_hash(listing_of({{"QEL_ZR_R.DAT", stamp}, {"QEL_ZR_M.3", "m"}, {"FROMBBS.DAT", "1:1/2\n"}}));
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    bool same;
  } cases[] = {
      {"forwarded by the hub", {{"FROMBBS.DAT", "1:1/1\n"}, {"QEL_ZR_M.3", "m"}, {"QEL_ZR_R.DAT", stamp}}, true},
      {"names in another case", {{"qel_zr_r.dat", stamp}, {"qel_zr_m.3", "m"}, {"FROMBBS.DAT", "x"}}, true},
      {"another message", {{"QEL_ZR_R.DAT", stamp}, {"QEL_ZR_M.3", "n"}, {"FROMBBS.DAT", "1:1/2\n"}}, false},
      {"a member more", {{"QEL_ZR_R.DAT", stamp}, {"QEL_ZR_M.3", "m"}, {"QEL_ZR_M.4", ""}}, false},
      {"another stamp", {{"QEL_ZR_R.DAT", route_record_bytes(2, 1001)}, {"QEL_ZR_M.3", "m"}}, false},
      {"the message under another number", {{"QEL_ZR_R.DAT", stamp}, {"QEL_ZR_M.4", "m"}}, false},
  };
  // The differing cases change one thing each: "n" for "m" keeps name and size, so only the
  // checksum tells them apart, and the empty QEL_ZR_M.4 must count though it has no contents.
  // Member order, the case of names and FROMBBS.DAT must not count.
  for (const Case& c : cases)
    EXPECT_EQ(package_content_hash(listing_of(c.entries)) == sent, c.same) << c.what;
}

class PackageHistoryFile : public LeagueTest {};

PackageMark mark(int16_t maker, int32_t created, uint64_t hash, bool players = false) {
  PackageMark m;
  m.maker = maker;
  m.created = created;
  m.hash = hash;
  m.carried_players = players;
  return m;
}

TEST_F(PackageHistoryFile, WhatIsAddedIsKnownToTheNextRun) {
  PackageHistory h;
  h.load(job, {mark(2, 100, 9)});
  EXPECT_FALSE(h.seen(mark(2, 100, 9)));
  ASSERT_TRUE(h.add(mark(2, 100, 9, true)));
  // Added after the stamp of 100 but made earlier, so the latest players' package must come from
  // the larger stamp and not from the last record.
  ASSERT_TRUE(h.add(mark(2, 50, 8, true)));
  ASSERT_TRUE(h.add(mark(3, 500, 7)));
  // Asked without the players flag although it was added with it: the flag is no part of a
  // package's identity.
  EXPECT_TRUE(h.seen(mark(2, 100, 9)));
  PackageHistory next;
  next.load(job, {mark(2, 100, 9), mark(2, 100, 10), mark(4, 100, 9)});
  // Counts the records of the whole file, not just the one that matches a mark given to load.
  EXPECT_EQ(next.size(), 3u);
  // The same maker and moment with other contents is another package.
  EXPECT_TRUE(next.seen(mark(2, 100, 9)));
  EXPECT_FALSE(next.seen(mark(2, 100, 10)));
  EXPECT_FALSE(next.seen(mark(4, 100, 9)));
  EXPECT_EQ(next.latest_players_from(2), 100);
  EXPECT_EQ(next.latest_players_from(3), 0) << "BBS 3's package carried no players";
  EXPECT_EQ(read_file("QEL_ZR_H.DAT").size(), 3 * HISTORY_RECORD_SIZE);
}

TEST_F(PackageHistoryFile, ARecordCutShortByACrashIsCutOffBeforeTheNext) {
  PackageHistory h;
  h.load(job, {});
  ASSERT_TRUE(h.add(mark(2, 100, 9)));
  // Leaves 34 bytes: one whole record of 24 and 10 of a torn one.
  write_file("QEL_ZR_H.DAT", read_file("QEL_ZR_H.DAT") + std::string(10, 'x'));
  PackageHistory next;
  next.load(job, {});
  EXPECT_EQ(next.size(), 1u);
  ASSERT_TRUE(next.add(mark(3, 200, 1)));
  // 48 bytes, not 58: had the torn part stayed, the new record would start at offset 34 and be
  // read out of step.
  EXPECT_EQ(read_file("QEL_ZR_H.DAT").size(), 2 * HISTORY_RECORD_SIZE);
  PackageHistory third;
  third.load(job, {mark(2, 100, 9), mark(3, 200, 1)});
  EXPECT_TRUE(third.seen(mark(2, 100, 9)));
  EXPECT_TRUE(third.seen(mark(3, 200, 1)));
}

TEST_F(PackageHistoryFile, RecordsOlderThanAYearAreDroppedOnceMostOfTheFileIs) {
  int64_t now = plat::now_seconds();
  auto file_of = [&](int expired, int fresh) {
    std::string bytes;
    for (int i = 0; i < expired + fresh; ++i) {
      HistoryRecord r;
      // Stamps of a few seconds after 1970 expired long ago, so the time of taking alone decides
      // whether a record is kept.
      r.mark = mark(2, i, static_cast<uint64_t>(i));
      r.taken = static_cast<int32_t>(i < expired ? now - HISTORY_KEEP_SECONDS - HISTORY_CLOCK_ALLOWANCE - 3600 : now - 3600);
      uint8_t b[HISTORY_RECORD_SIZE];
      encode_history_record(r, b);
      bytes.append(reinterpret_cast<char*>(b), sizeof b);
    }
    return bytes;
  };
  struct Case {
    int expired, fresh;
    bool compacted;
  } cases[] = {{3, 1, true}, {1, 3, false}, {2, 2, false}, {0, 4, false}};
  // Three expired of four is more than half and rewrites the file; two of four is exactly half and
  // leaves it.
  for (const Case& c : cases) {
    write_file("QEL_ZR_H.DAT", file_of(c.expired, c.fresh));
    PackageHistory h;
    h.load(job, {mark(2, 0, 0)});
    // Expired records are left out of the count even where they stay in the file: one expired and
    // three fresh give 3, with four records still on disk.
    EXPECT_EQ(h.size(), static_cast<size_t>(c.fresh));
    // Record 0 is the first to be made expired, so it must be unknown whenever the case has an
    // expired record; with none it is fresh and may be known.
    EXPECT_FALSE(h.seen(mark(2, 0, 0)) && c.expired > 0) << "an expired package is forgotten";
    size_t records = read_file("QEL_ZR_H.DAT").size() / HISTORY_RECORD_SIZE;
    EXPECT_EQ(records, static_cast<size_t>(c.compacted ? c.fresh : c.expired + c.fresh)) << c.expired;
  }
}

// Whatever the clocks, a package the age check lets through (made no longer
// than the keep time ago by its stamp) is one the history still knows if it
// took it: the keep time runs from the later of the taking and the stamp.
TEST(PackageHistoryKeep, EveryPackageYoungEnoughToBeTakenIsRemembered) {
  const int64_t created = 1900000000;
  struct Case {
    const char* what;
    int64_t taken;  // by this BBS's clock
  } cases[] = {
      {"taken as it was made", created},
      {"taken a month after it was made", created + 30 * 24 * 3600},
      {"its maker's clock a month ahead", created - 30 * 24 * 3600},
  };
  for (const Case& c : cases) {
    HistoryRecord r;
    r.mark = mark(2, static_cast<int32_t>(created), 1);
    r.taken = static_cast<int32_t>(c.taken);
    const int64_t last = created + HISTORY_KEEP_SECONDS;  // the last moment the age check takes it
    EXPECT_TRUE(history_keeps(r, last)) << c.what;
    EXPECT_TRUE(history_keeps(r, last + HISTORY_CLOCK_ALLOWANCE)) << c.what << ": later in the same run";
    // Counting from the later time matters when the maker's clock is ahead: counted from the
    // taking, the record would go at 1929073600, while the age check still lets the package in
    // until 1931622400. The end itself is inclusive, so the record is first forgotten one second
    // after it.
    const int64_t forgotten = std::max(created, c.taken) + HISTORY_KEEP_SECONDS + HISTORY_CLOCK_ALLOWANCE + 1;
    EXPECT_TRUE(history_keeps(r, forgotten - 1)) << c.what;
    EXPECT_FALSE(history_keeps(r, forgotten)) << c.what;
  }
}

// The file's records at the edges of the keep time.
TEST_F(PackageHistoryFile, ARecordIsKeptToTheEndOfItsTimeAndNotAfter) {
  const int64_t now = plat::now_seconds();
  const int64_t keep = HISTORY_KEEP_SECONDS + HISTORY_CLOCK_ALLOWANCE;
  std::string bytes;
  // Each a minute inside or past its time: the run takes less.
  std::vector<std::pair<PackageMark, int64_t>> records = {
      {mark(2, 1, 1), now - keep + 60}, {mark(2, 2, 2), now - keep - 60}, {mark(3, 3, 3), now - keep - 60}};
  for (const auto& [m, taken] : records) {
    HistoryRecord r;
    r.mark = m;
    r.taken = static_cast<int32_t>(taken);
    uint8_t b[HISTORY_RECORD_SIZE];
    encode_history_record(r, b);
    bytes.append(reinterpret_cast<char*>(b), sizeof b);
  }
  // The third record is there to tip the balance: two expired of three is more than half, while
  // without it one of two would leave the file as it is.
  write_file("QEL_ZR_H.DAT", bytes);
  PackageHistory h;
  h.load(job, {mark(2, 1, 1), mark(2, 2, 2)});
  EXPECT_TRUE(h.seen(mark(2, 1, 1))) << "just inside";
  EXPECT_FALSE(h.seen(mark(2, 2, 2))) << "just past";
  EXPECT_EQ(h.size(), 1u);
  EXPECT_EQ(read_file("QEL_ZR_H.DAT").size(), HISTORY_RECORD_SIZE) << "most of it expired: compacted";
}

}  // namespace
}  // namespace league_test
