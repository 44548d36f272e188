#include "league/player_merge.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "core/game.h"
#include "gamesdk/league_config.h"
#include "platform/file_faults.h"
#include "platform/platform.h"
#include "records/player_dat_test_support.h"
#include "records/player_file.h"
#include "records/player_record.h"
#include "tests/harness/unit_game_dir.h"
#include "gamesdk/site.h"
#include "league/league_job.h"
#include "frame/run_state.h"

namespace {

// Both strings must fit their fields with the terminator, as strcpy checks no length. games_won
// follows from wealth (500 gives 5, anything below 100 gives 0), so one more field of the record
// takes part in the byte comparisons.
PlayerRecord player(const char* handle, const char* real_name, int16_t home, uint32_t wealth, int16_t last_day) {
  PlayerRecord r;
  std::strcpy(r.handle, handle);
  std::strcpy(r.real_name, real_name);
  r.home_bbs = home;
  r.wealth = wealth;
  r.last_day = last_day;
  r.games_won = static_cast<int16_t>(wealth / 100);
  return r;
}

void write_records(const std::string& path, const std::vector<PlayerRecord>& records) {
  std::string bytes = player_dat::file_bytes(records);
  // With the old file gone, what lies at the path afterwards is exactly these records, even when a
  // longer file was there before.
  plat::remove_file(path);
  int fd = plat::open_file(path, plat::OPEN_WRITE | plat::OPEN_CREATE, plat::Share::DenyReadWrite, nullptr);
  plat::write_at(fd, 0, bytes.data(), bytes.size());
  plat::close_file(fd);
}

std::string read_bytes(const std::string& path) {
  // A negative size is raised to 0 before the cast, which would otherwise turn it into a huge
  // length. The result is then an empty string.
  std::string bytes(static_cast<size_t>(std::max<int64_t>(plat::file_size(path), 0)), '\0');
  int fd = plat::open_file(path, plat::OPEN_READ, plat::Share::DenyNone, nullptr);
  if (fd >= 0) {
    plat::read_at(fd, 0, bytes.data(), bytes.size());
    plat::close_file(fd);
  }
  return bytes;
}

// The merge read plainly: the directory loaded afresh before every incoming
// record, the player found in it, the record read and written on its own.
void reference_merge(const std::string& incoming_path, int maker) {
  int64_t count = plat::file_size(incoming_path) / static_cast<int64_t>(PLAYER_RECORD_SIZE);
  for (int64_t i = 0; i < count; ++i) {
    load_player_directory(ORDER_BY_WEALTH);
    PlayerRecord incoming;
    if (load_player(&incoming, static_cast<int16_t>(i), TARGET_LEAGUE_FILE) != 0) continue;
    std::string handle = incoming.handle;
    if (incoming.real_name[0] == '\0') {
      od_disp_str("`bright red`A player record without a name was ignored\n\r");
      continue;
    }
    if (incoming.home_bbs == 0 || incoming.home_bbs == run_site().bbs_number) {
      od_disp_str(("`bright red`A record for `bright cyan`" + handle +
                   "`bright red` claiming to be of this BBS was ignored\n\r").c_str());
      continue;
    }
    if (incoming.home_bbs != maker) {
      od_disp_str(("`bright red`A record for `bright cyan`" + handle + "`bright red` of BBS " +
                   std::to_string(incoming.home_bbs) + " in a package made by BBS " + std::to_string(maker) +
                   " was ignored\n\r").c_str());
      continue;
    }
    const PlayerEntry* match = nullptr;
    int16_t highest = -1;
    for (const PlayerEntry& e : player_directory) {
      if (e.account > highest) highest = e.account;
      if (!match && e.home_bbs == incoming.home_bbs && strncasecmp(e.real_name, incoming.real_name, 51) == 0)
        match = &e;
    }
    int16_t account;
    if (match) {
      account = match->account;
      PlayerRecord local;
      load_player(&local, account, TARGET_PLAYER_FILE);
      if (incoming.last_day < local.last_day) {
        od_disp_str(("`cyan`Old information for `bright cyan`" + handle + "`cyan` ignored\n\r").c_str());
        continue;
      }
    } else if (highest + 1 >= ACCOUNT_COUNT) {
      od_disp_str(("`bright red`The tournament is full: `bright cyan`" + handle + "`bright red` was not added\n\r").c_str());
      continue;
    } else {
      account = static_cast<int16_t>(highest + 1);
    }
    incoming.account = account;
    save_player(incoming, account, TARGET_PLAYER_FILE);
    od_disp_str(("`cyan`Success updating `bright cyan`" + handle + "`cyan`'s information\n\r").c_str());
  }
  plat::remove_file(incoming_path);
}

class PlayerMerge : public UnitGameDir {
 protected:
  // The job the merges run in.
  LeagueJob& job = run_job();

  void SetUp() override {
    UnitGameDir::SetUp();
    plat::make_directory(dir_ + "IN");
    run_site().bbs_number = 1;
  }
  std::string incoming_path() const { return dir_ + "IN/QEL_ZR_P.DAT"; }
};

// A small league with duplicate real names (in other letter case and on
// other BBSs), equal wealth, deleted records in the middle and at the end,
// and incoming records that depend on the ones before them; the package is
// BBS 2's, seen on BBS 1.
const std::vector<PlayerRecord> kLocal = {
    player("Annie", "Ann Lee", 2, 100, 3),        // 0
    player("Ann2", "ann lee", 3, 100, 3),         // 1: equal wealth, listed first, but of BBS 3
    player("Deleted", "Gone Away", 2, 0, 0),      // 2
    player("Bobby", "Bob Ray", 1, 500, 4),        // 3: this BBS's own
    player("Deleted", "Gone Too", 2, 0, 0),       // 4: a deleted record at the end is given out again
};
// Between old and new information the day decides, not the wealth: AnnNew with 50 replaces Annie
// with 100 because day 4 is later than 3, and AnnOld with 120 is refused because its day 2 is
// before 4.
const std::vector<PlayerRecord> kIncoming = {
    player("AnnNew", "ANN LEE", 2, 50, 4),        // replaces account 0, BBS 2's Ann
    player("AnnForged", "Ann Lee", 3, 999, 9),    // BBS 3's player in BBS 2's package: ignored
    player("BobForged", "Bob Ray", 1, 900, 9),    // claims this BBS: ignored
    player("BobTwo", "bob ray", 2, 20, 4),        // BBS 2's own Bob Ray: new, account 4
    player("Cat", "Cat Sun", 2, 10, 4),           // new: account 5
    player("Nobody", "", 2, 10, 4),               // no name: ignored
    player("AnnOld", "Ann Lee", 2, 120, 2),       // older than the AnnNew of a moment ago: ignored
    player("Cat2", "cat sun", 2, 30, 5),          // the Cat of a moment ago
    player("Zero", "Zed Zero", 0, 30, 5),         // no home: ignored
};

TEST_F(PlayerMerge, GivesExactlyTheResultOfTheRecordByRecordReading) {
  write_records(dir_ + "PLAYER.DAT", kLocal);
  write_records(incoming_path(), kIncoming);
  reference_merge(incoming_path(), 2);
  std::string expected_file = read_bytes(dir_ + "PLAYER.DAT");
  std::string expected_text = od_test_take_output();

  write_records(dir_ + "PLAYER.DAT", kLocal);
  write_records(incoming_path(), kIncoming);
  merge_player_package(job, incoming_path(), 2);
  EXPECT_EQ(expected_file, read_bytes(dir_ + "PLAYER.DAT"));
  EXPECT_EQ(expected_text, od_test_take_output());
  EXPECT_FALSE(plat::file_exists(incoming_path()));

  // And the outcome is the one the rules give.
  ASSERT_EQ(6 * PLAYER_RECORD_SIZE, expected_file.size());
  PlayerRecord r;
  auto at = [&](int n) {
    decode_player_record(reinterpret_cast<const uint8_t*>(expected_file.data()) + n * PLAYER_RECORD_SIZE, &r);
    return std::string(r.handle);
  };
  EXPECT_EQ("AnnNew", at(0));
  EXPECT_EQ(2, r.home_bbs);
  EXPECT_EQ("Ann2", at(1));
  EXPECT_EQ(100u, r.wealth);
  EXPECT_EQ("Bobby", at(3));
  EXPECT_EQ(500u, r.wealth);
  EXPECT_EQ("BobTwo", at(4));
  EXPECT_EQ(4, r.account);
  EXPECT_EQ("Cat2", at(5));
  EXPECT_EQ(5, r.account);
  EXPECT_NE(expected_text.find("A record for AnnForged of BBS 3 in a package made by BBS 2 was ignored"),
            std::string::npos)
      << expected_text;
}

TEST_F(PlayerMerge, APackageOfNoKnownMakerChangesNoPlayer) {
  write_records(dir_ + "PLAYER.DAT", kLocal);
  std::string before = read_bytes(dir_ + "PLAYER.DAT");
  write_records(incoming_path(), kIncoming);
  merge_player_package(job, incoming_path(), -1);
  EXPECT_EQ(before, read_bytes(dir_ + "PLAYER.DAT"));
  EXPECT_FALSE(plat::file_exists(incoming_path()));
}

TEST_F(PlayerMerge, AnEmptyPlayerFileTakesTheNewcomersFromAccountZero) {
  write_records(incoming_path(), {player("One", "One Man", 2, 5, 1), player("Two", "Two Men", 2, 5, 1)});
  merge_player_package(job, incoming_path(), 2);
  std::string file = read_bytes(dir_ + "PLAYER.DAT");
  ASSERT_EQ(2 * PLAYER_RECORD_SIZE, file.size());
  PlayerRecord r;
  decode_player_record(reinterpret_cast<const uint8_t*>(file.data()) + PLAYER_RECORD_SIZE, &r);
  EXPECT_STREQ("Two", r.handle);
  EXPECT_EQ(1, r.account);
}

// A file whose accounts are all taken (the newcomer that takes the last one
// aside) takes no newcomer: each is reported and logged, no record is
// written over another, and the records past the last account (a file of
// 100,000) stay as they are.  Updates of known players still go in.
TEST_F(PlayerMerge, AFullFileTakesNoNewcomerAndKeepsEveryRecord) {
  struct Case {
    int records;
    bool last_account_free;  // the first newcomer still gets account 32767
  } cases[] = {{32767, true}, {32768, false}, {100000, false}};
  od_control.log_file = dir_ + "QEL1.LOG";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    std::vector<PlayerRecord> local;
    local.reserve(c.records);
    for (int i = 0; i < c.records; ++i) {
      char handle[21], name[51];
      std::snprintf(handle, sizeof handle, "P%d", i);
      std::snprintf(name, sizeof name, "Name %d", i);
      local.push_back(player(handle, name, 2, static_cast<uint32_t>(i % 1000), 3));
    }
    write_records(dir_ + "PLAYER.DAT", local);
    const std::string before = read_bytes(dir_ + "PLAYER.DAT");
    plat::remove_file(dir_ + "QEL1.LOG");
    PlayerRecord update = player("Five", "Name 5", 2, 4242, 4);
    write_records(incoming_path(), {player("New1", "New One", 2, 1, 4), update, player("New2", "New Two", 2, 1, 4)});
    merge_player_package(job, incoming_path(), 2);
    const std::string after = read_bytes(dir_ + "PLAYER.DAT");
    const std::string shown = od_test_take_output();

    std::string expected = before;
    update.account = 5;
    uint8_t bytes[PLAYER_RECORD_SIZE];
    encode_player_record(update, bytes);
    expected.replace(5 * PLAYER_RECORD_SIZE, PLAYER_RECORD_SIZE, reinterpret_cast<const char*>(bytes),
                     PLAYER_RECORD_SIZE);
    if (c.last_account_free) {
      PlayerRecord first = player("New1", "New One", 2, 1, 4);
      first.account = INT16_MAX;
      encode_player_record(first, bytes);
      expected.append(reinterpret_cast<const char*>(bytes), PLAYER_RECORD_SIZE);
    }
    EXPECT_TRUE(after == expected) << "the file differs from the expected bytes";
    EXPECT_EQ(expected.size(), after.size());
    EXPECT_NE(shown.find("Success updating Five's information"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("full: New1 was not added") == std::string::npos, c.last_account_free) << shown;
    EXPECT_NE(shown.find("The tournament is full: New2 was not added"), std::string::npos)
        << shown;
    std::string log = read_bytes(dir_ + "QEL1.LOG");
    EXPECT_NE(log.find(c.last_account_free ? "incoming player New2 of BBS 2 not added"
                                           : "2 incoming players of BBS 2 not added (New1, New2)"),
              std::string::npos)
        << log;
  }
}

// A package far past a full file's room: the first few players are named,
// the rest counted, and the log gets one line for the package, not one a
// player (a league of thousands past the limit would flood it every run).
TEST_F(PlayerMerge, PlayersAFullFileCannotTakeAreNamedFirstThenCounted) {
  od_control.log_file = dir_ + "QEL1.LOG";
  std::vector<PlayerRecord> local;
  for (int i = 0; i < 32768; ++i)
    local.push_back(player(("P" + std::to_string(i)).c_str(), ("Name " + std::to_string(i)).c_str(), 2, 1, 3));
  write_records(dir_ + "PLAYER.DAT", local);
  std::vector<PlayerRecord> incoming;
  for (int i = 0; i < 25; ++i)
    incoming.push_back(player(("N" + std::to_string(i)).c_str(), ("New " + std::to_string(i)).c_str(), 2, 1, 4));
  write_records(incoming_path(), incoming);
  plat::remove_file(dir_ + "QEL1.LOG");
  ASSERT_TRUE(merge_player_package(job, incoming_path(), 2));
  const std::string shown = od_test_take_output();
  EXPECT_NE(shown.find("The tournament is full: N9 was not added"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("The tournament is full: N10 was not added"), std::string::npos) << shown;
  EXPECT_NE(shown.find("... and 15 more players were not added"), std::string::npos) << shown;
  const std::string log = read_bytes(dir_ + "QEL1.LOG");
  EXPECT_NE(log.find("PLAYER.DAT is full (32768 accounts): 25 incoming players of BBS 2 not added (N0, N1, N2, N3, "
                     "N4, N5, N6, N7, N8, N9 and 15 more)"),
            std::string::npos)
      << log;
  size_t lines = 0;
  for (size_t at = log.find("PLAYER.DAT is full"); at != std::string::npos; at = log.find("PLAYER.DAT is full", at + 1))
    ++lines;
  EXPECT_EQ(1u, lines) << log;
}


// The players of several packages, one package after another.
struct Package {
  int maker;
  std::vector<PlayerRecord> records;
};

// Equal prefix, number and home give the same player, so overlapping ranges update. In the last
// case below, Wave 150 to 449 on day 5 updates 150 to 299 and adds 150 players, which makes 1250
// accounts in all and takes the image's table from 64 slots to 4096.
std::vector<PlayerRecord> numbered(const char* prefix, int first, int count, int16_t home, int16_t day) {
  std::vector<PlayerRecord> records;
  for (int n = first; n < first + count; ++n) {
    std::string handle = prefix + std::to_string(n);
    std::string name = std::string(prefix) + " Name " + std::to_string(n);
    records.push_back(player(handle.c_str(), name.c_str(), home, static_cast<uint32_t>(n % 7) * 10, day));
  }
  return records;
}

// The merge of several packages in one pass leaves, byte for byte and line
// for line, what merging them one by one leaves, read plainly (the
// reference) or with the real merge, one package at a time.
TEST_F(PlayerMerge, SeveralPackagesInOnePassGiveTheResultOfOneAfterAnother) {
  std::vector<PlayerRecord> full = numbered("Full", 0, 32766, 2, 3);
  full.push_back(player("Annie", "Ann Lee", 2, 100, 3));
  struct Case {
    const char* what;
    std::vector<PlayerRecord> local;
    std::vector<Package> packages;
  } cases[] = {
      {"the same player in two packages of one maker, newer then older",
       kLocal,
       {{2, {player("AnnA", "Ann Lee", 2, 60, 5), player("Cat", "Cat Sun", 2, 10, 6)}},
        {2, {player("AnnB", "ann lee", 2, 70, 6), player("CatOld", "Cat Sun", 2, 99, 5)}}}},
      {"the same player in two packages of one maker, older then newer",
       kLocal,
       {{2, {player("AnnOld", "Ann Lee", 2, 60, 2)}}, {2, {player("AnnNew", "ANN LEE", 2, 70, 7)}}}},
      {"two BBSs' players of one name",
       kLocal,
       {{2, {player("Dot2", "Dot Day", 2, 5, 4)}},
        {3, {player("Dot3", "Dot Day", 3, 5, 4), player("Ann3", "Ann Lee", 3, 500, 4)}},
        {2, {player("Dot2b", "dot day", 2, 6, 5)}}}},
      {"a package of no known maker and forged records between two good ones",
       kLocal,
       {{2, {player("Eve", "Eve Early", 2, 1, 4)}},
        {-1, {player("Ghost", "Ghost Rider", 2, 1, 4)}},
        {3, {player("Forged", "Eve Early", 2, 9, 9), player("Own", "Bob Ray", 1, 9, 9)}},
        {2, {player("Eve2", "Eve Early", 2, 2, 5)}}}},
      {"a full PLAYER.DAT: the last account goes to the first newcomer of all",
       full,
       {{2, {player("New1", "New One", 2, 1, 4), player("AnnUp", "Ann Lee", 2, 200, 4)}},
        {3, {player("New2", "New Two", 3, 1, 4)}},
        {2, {player("New1b", "New One", 2, 2, 5), player("New3", "New Three", 2, 1, 5)}}}},
      {"many newcomers from many packages into an empty file",
       {},
       {{2, numbered("Wave", 0, 300, 2, 4)}, {3, numbered("Wave", 0, 300, 3, 4)}, {2, numbered("Wave", 150, 300, 2, 5)},
        {4, numbered("Tide", 0, 500, 4, 4)}}},
  };
  od_control.log_file = dir_ + "QEL1.LOG";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto lay_out = [&] {
      if (c.local.empty()) plat::remove_file(dir_ + "PLAYER.DAT");
      else write_records(dir_ + "PLAYER.DAT", c.local);
      od_test_take_output();
    };

    lay_out();
    for (const Package& p : c.packages) {
      write_records(incoming_path(), p.records);
      reference_merge(incoming_path(), p.maker);
    }
    const std::string expected_file = read_bytes(dir_ + "PLAYER.DAT");
    const std::string expected_text = od_test_take_output();

    lay_out();
    for (const Package& p : c.packages) {
      write_records(incoming_path(), p.records);
      ASSERT_TRUE(merge_player_package(job, incoming_path(), p.maker));
    }
    EXPECT_TRUE(expected_file == read_bytes(dir_ + "PLAYER.DAT")) << "one by one";
    EXPECT_EQ(expected_text, od_test_take_output());

    lay_out();
    std::vector<PlayerPackage> packages;
    for (size_t i = 0; i < c.packages.size(); ++i) {
      std::string path = dir_ + "IN/P" + std::to_string(i) + ".DAT";
      write_records(path, c.packages[i].records);
      packages.push_back({path, c.packages[i].maker});
    }
    ASSERT_TRUE(merge_player_packages(job, packages));
    const std::string file = read_bytes(dir_ + "PLAYER.DAT");
    EXPECT_EQ(expected_file.size(), file.size());
    EXPECT_TRUE(expected_file == file) << "in one pass";
    EXPECT_EQ(expected_text, od_test_take_output());
    for (const PlayerPackage& p : packages) EXPECT_FALSE(plat::file_exists(p.incoming_path)) << p.incoming_path;

    // Merged again over their own result, they change nothing: a run that
    // died after the write takes them again safely.
    for (size_t i = 0; i < c.packages.size(); ++i) write_records(packages[i].incoming_path, c.packages[i].records);
    ASSERT_TRUE(merge_player_packages(job, packages));
    EXPECT_TRUE(file == read_bytes(dir_ + "PLAYER.DAT")) << "merged a second time";
    od_test_take_output();
  }
}

// All or nothing for the packages together: when one cannot be read or the
// merged file cannot be written, PLAYER.DAT stays as it was, every
// package's players file stays for the next run, and it is said once.
TEST_F(PlayerMerge, PackagesThatCannotAllLandLeaveThePlayerFileAndEveryPackage) {
  struct Case {
    const char* what;
    plat::FileFault fault;
    const char* said;
  } cases[] = {
      {"the merged file cannot be written", plat::full_disk("PLAYER.DAT"),
       "the players of these 3 packages are not merged"},
      {"the merged file cannot be forced to the disk",
       {.steps = plat::STEP_SYNC, .nth = 1, .error = EIO, .path_part = "PLAYER.DAT"},
       "the players of these 3 packages are not merged"},
      {"the second package cannot be read",
       {.steps = plat::STEP_OPEN_READ | plat::STEP_OPEN_WRITE, .nth = 1, .error = EIO, .path_part = "P1.DAT"},
       "Couldn't create/open the IN/QEL_ZR_P.DAT file"},
  };
  od_control.log_file = dir_ + "QEL1.LOG";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_records(dir_ + "PLAYER.DAT", kLocal);
    const std::string before = read_bytes(dir_ + "PLAYER.DAT");
    plat::remove_file(dir_ + "QEL1.LOG");
    std::vector<PlayerPackage> packages;
    for (int i = 0; i < 3; ++i) {
      std::string path = dir_ + "IN/P" + std::to_string(i) + ".DAT";
      write_records(path, {player(("New" + std::to_string(i)).c_str(), ("New Name " + std::to_string(i)).c_str(), 2, 1, 4)});
      packages.push_back({path, 2});
    }
    bool merged;
    {
      plat::FileFaults faults;
      faults.fail(c.fault);
      merged = merge_player_packages(job, packages);
    }
    EXPECT_FALSE(merged);
    EXPECT_TRUE(before == read_bytes(dir_ + "PLAYER.DAT"));
    EXPECT_FALSE(plat::file_exists(dir_ + "PLAYER.DAT.NEW"));
    for (const PlayerPackage& p : packages) EXPECT_TRUE(plat::file_exists(p.incoming_path)) << p.incoming_path;
    std::string shown = od_test_take_output();
    size_t said = 0;
    for (size_t at = shown.find(c.said); at != std::string::npos; at = shown.find(c.said, at + 1)) ++said;
    EXPECT_EQ(1u, said) << shown;
    EXPECT_EQ(shown.find("Success updating"), std::string::npos) << shown;
    EXPECT_FALSE(read_bytes(dir_ + "QEL1.LOG").empty());
  }
}

}  // namespace
