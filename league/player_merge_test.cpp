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
#include "platform/platform.h"
#include "records/player_dat_test_support.h"
#include "records/player_file.h"
#include "records/player_record.h"
#include "tests/harness/unit_game_dir.h"

namespace {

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
  plat::remove_file(path);
  int fd = plat::open_file(path, plat::OPEN_WRITE | plat::OPEN_CREATE, plat::Share::DenyReadWrite, nullptr);
  plat::write_at(fd, 0, bytes.data(), bytes.size());
  plat::close_file(fd);
}

std::string read_bytes(const std::string& path) {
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
void reference_merge(const std::string& incoming_path) {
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
    if (this_bbs_number != 0 && incoming.home_bbs == this_bbs_number) {
      od_disp_str(("`bright red`A record for `bright cyan`" + handle +
                   "`bright red` claiming to be of this BBS was ignored\n\r").c_str());
      continue;
    }
    const PlayerEntry* match = nullptr;
    int16_t highest = -1;
    for (const PlayerEntry& e : player_directory) {
      if (e.account > highest) highest = e.account;
      if (!match && strncasecmp(e.real_name, incoming.real_name, 51) == 0) match = &e;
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
  void SetUp() override {
    UnitGameDir::SetUp();
    plat::make_directory(dir_ + "IN");
    this_bbs_number = 1;
  }
  std::string incoming_path() const { return dir_ + "IN/QEL_ZR_P.DAT"; }
};

// A small league with duplicate real names (in other letter case), equal
// wealth, deleted records in the middle and at the end, and incoming records
// that depend on the ones before them.
const std::vector<PlayerRecord> kLocal = {
    player("Annie", "Ann Lee", 2, 100, 3),        // 0
    player("Ann2", "ann lee", 3, 100, 3),         // 1: equal wealth, the later record is listed first
    player("Deleted", "Gone Away", 2, 0, 0),      // 2
    player("Bobby", "Bob Ray", 1, 500, 4),        // 3
    player("Deleted", "Gone Too", 2, 0, 0),       // 4: a deleted record at the end is given out again
};
const std::vector<PlayerRecord> kIncoming = {
    player("AnnNew", "ANN LEE", 3, 50, 4),        // replaces account 1 (now worth 50)
    player("AnnOld", "Ann Lee", 2, 120, 4),       // so this one replaces account 0
    player("BobOld", "Bob Ray", 2, 900, 2),       // older news: ignored
    player("Cat", "Cat Sun", 2, 10, 4),           // new: account 4
    player("Nobody", "", 2, 10, 4),               // no name: ignored
    player("Mine", "Mine Own", 1, 10, 4),         // claims this BBS: ignored
    player("Dan", "Dan Moon", 3, 0, 4),           // new: account 5
    player("Cat2", "cat sun", 2, 30, 5),          // the Cat of a moment ago
};

TEST_F(PlayerMerge, GivesExactlyTheResultOfTheRecordByRecordReading) {
  write_records(dir_ + "PLAYER.DAT", kLocal);
  write_records(incoming_path(), kIncoming);
  reference_merge(incoming_path());
  std::string expected_file = read_bytes(dir_ + "PLAYER.DAT");
  std::string expected_text = od_test_take_output();

  write_records(dir_ + "PLAYER.DAT", kLocal);
  write_records(incoming_path(), kIncoming);
  merge_player_package(incoming_path());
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
  EXPECT_EQ("AnnOld", at(0));
  EXPECT_EQ("AnnNew", at(1));
  EXPECT_EQ("Bobby", at(3));
  EXPECT_EQ("Cat2", at(4));
  EXPECT_EQ(4, r.account);
  EXPECT_EQ("Dan", at(5));
}

TEST_F(PlayerMerge, AnEmptyPlayerFileTakesTheNewcomersFromAccountZero) {
  write_records(incoming_path(), {player("One", "One Man", 2, 5, 1), player("Two", "Two Men", 3, 5, 1)});
  merge_player_package(incoming_path());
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
    write_records(incoming_path(), {player("New1", "New One", 3, 1, 4), update, player("New2", "New Two", 3, 1, 4)});
    merge_player_package(incoming_path());
    const std::string after = read_bytes(dir_ + "PLAYER.DAT");
    const std::string shown = od_test_take_output();

    std::string expected = before;
    update.account = 5;
    uint8_t bytes[PLAYER_RECORD_SIZE];
    encode_player_record(update, bytes);
    expected.replace(5 * PLAYER_RECORD_SIZE, PLAYER_RECORD_SIZE, reinterpret_cast<const char*>(bytes),
                     PLAYER_RECORD_SIZE);
    if (c.last_account_free) {
      PlayerRecord first = player("New1", "New One", 3, 1, 4);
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
    EXPECT_NE(log.find("incoming player New2 of BBS 3 not added"), std::string::npos) << log;
  }
}

}  // namespace
