// The faults of disk_faults_test.cpp without root or a small file system:
// the game runs in this process on the memory link, and the platform's
// file calls go through plat::FileFaults, which makes the chosen step fail
// as a full disk, a read-only mount or a failing drive would.  Besides the
// full disk and the read-only directory, each write step of a login, of a
// mailbox append and of a daily maintenance fails in turn: no record is ever
// torn, the records that were not being written stay as they were, and a
// failure is reported, never passed over (a newcomer whose record did not
// reach the disk does not play).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/game.h"
#include "doorkit/door_kit.h"
#include "frame/login.h"
#include "league/league_jobs.h"
#include "league/league_test_support.h"
#include "messages/mailbox.h"
#include "platform/file_faults.h"
#include "platform/platform.h"
#include "records/player_dat_test_support.h"
#include "records/player_file.h"
#include "records/records_test_support.h"
#include "tests/harness/unit_game_dir.h"
#include "gamesdk/site.h"
#include "league/league_job.h"
#include "frame/run_state.h"

namespace {

constexpr int kReturned = -1000;  // UnitGameDir::run: the job ended without od_exit
constexpr int16_t kToday = 4;

PlayerRecord player(const char* handle, const char* real_name, int16_t home, int16_t last_day, uint32_t wealth) {
  PlayerRecord r = league_test::make_player(handle, real_name, home, last_day, wealth);
  for (auto& colour : r.board)
    for (auto& piece : colour) piece = PIECE_IN_START;
  return r;
}

std::string day_bytes(int16_t day) {
  std::string bytes;
  append_le16(&bytes, static_cast<uint16_t>(day));
  return bytes;
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Empties `dir` (outside any FileFaults, so nothing of it is counted).
void empty_directory(const std::string& dir) {
  for (const std::string& name : plat::list_directory(dir, "*", false)) plat::remove_tree(dir + name);
}

// The faults of the records: PLAYER.DAT as it is after a run against the
// file it was before.  Every record but the one at `account` must be as it
// was; that one must be the old record or `written`; a record past the old
// end may only be `written`, whole.  Empty when all holds.
std::string record_faults(const std::string& before, const std::string& after, int account,
                          const std::string& written) {
  if (after.size() % PLAYER_RECORD_SIZE != 0)
    return "PLAYER.DAT is " + std::to_string(after.size()) + " bytes: a torn record";
  if (after.size() < before.size()) return "PLAYER.DAT lost records";
  size_t slot = static_cast<size_t>(account) * PLAYER_RECORD_SIZE;
  for (size_t at = 0; at < after.size(); at += PLAYER_RECORD_SIZE) {
    std::string now = after.substr(at, PLAYER_RECORD_SIZE);
    std::string was = at < before.size() ? before.substr(at, PLAYER_RECORD_SIZE) : std::string();
    if (now == was) continue;
    if (at == slot && now == written) continue;
    return "the record at account " + std::to_string(at / PLAYER_RECORD_SIZE) + " changed";
  }
  return "";
}

// ---------------------------------------------------------------------------
// A caller's login: joining, or a returning player, on node 1.

class DiskFaultLogin : public UnitGameDir {
 protected:
  void SetUp() override {
    UnitGameDir::SetUp();
    od_control.node = 1;
    std::strcpy(od_control.system_name, "Test BBS");
    run_site().bbs_number = 1;
    lay_out();
  }
  void TearDown() override {
    release_online_file();
    UnitGameDir::TearDown();
  }

  // The game directory as every run starts: three players and the day.
  void lay_out() {
    release_online_file();
    empty_directory(dir_);
    write_file("PLAYER.DAT", players_before());
    write_file("CURRENT.DAY", day_bytes(kToday));
    caller_record = PlayerRecord{};
    player_loaded = false;
    current_day = 0;
    free_player_directory();
    od_test_take_output();
  }
  static std::string players_before() {
    return player_dat::numbered_file_bytes({player("One", "Real One", 1, 3, 10), player("Two", "Real Two", 1, 2, 20),
                                            player("Three", "Real Three", 1, 3, 30)});
  }

  // The login of `name` with `keys`, then the exit routine when the call
  // went on; the exit code, or kReturned.
  int call(const char* name, const std::string& keys) {
    std::snprintf(od_control.user_name, sizeof od_control.user_name, "%s", name);
    od_test_feed_keys(keys);
    return run([] {
      log_in_caller();
      before_exit();
    });
  }
  std::string caller_bytes() const { return player_dat::record_bytes(caller_record); }
};

// A newcomer's join: yes, the handle, no instructions, and a key for the
// notice of a failed join.
constexpr const char* kNewcomer = "Newcomer Full";
constexpr const char* kJoinKeys = "YFuller\rN ";

TEST_F(DiskFaultLogin, AFullDiskTearsNoRecordOfAJoin) {
  // What part of the new record the disk still took before it was full.
  for (size_t partial : {size_t{0}, size_t{1}, size_t{64}, PLAYER_RECORD_SIZE - 1}) {
    SCOPED_TRACE("the disk took " + std::to_string(partial) + " bytes");
    lay_out();
    int code;
    {
      // A full disk whose last room goes to the first write of PLAYER.DAT.
      plat::FileFaults faults;
      faults.fail(plat::full_disk("PLAYER.DAT", partial));
      faults.fail(plat::full_disk());
      code = call(kNewcomer, kJoinKeys);
      EXPECT_GE(faults.failures(), 1);
    }
    std::string out = od_test_take_output();
    EXPECT_EQ(1, code);
    EXPECT_TRUE(holds(out, "ERROR WRITING " + dir_ + "PLAYER.DAT")) << out;
    EXPECT_TRUE(holds(out, "Your player record could not be written")) << out;
    EXPECT_FALSE(player_loaded) << "no game without a record";
    EXPECT_EQ(players_before(), read_file("PLAYER.DAT"));
    EXPECT_FALSE(exists("ONLINE.1"));
  }
}

TEST_F(DiskFaultLogin, AReadOnlyGameDirectoryEndsTheCallWithAClearMessage) {
  struct Case {
    const char* who;
    const char* name;
    const char* keys;
  } cases[] = {{"a returning player", "Real Two", ""}, {"a newcomer", kNewcomer, kJoinKeys}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    lay_out();
    int code;
    {
      plat::FileFaults faults;
      faults.fail(plat::read_only(dir_));
      code = call(c.name, c.keys);
    }
    std::string out = od_test_take_output();
    EXPECT_EQ(1, code);
    EXPECT_TRUE(holds(out, "ERROR OPENING " + dir_ + "PLAYER.DAT")) << out;
    EXPECT_EQ(players_before(), read_file("PLAYER.DAT"));
    EXPECT_EQ(day_bytes(kToday), read_file("CURRENT.DAY"));
    EXPECT_FALSE(exists("ONLINE.1"));
  }
}

TEST_F(DiskFaultLogin, EachWriteStepOfALoginFailsInTurn) {
  struct Case {
    const char* who;
    const char* name;
    const char* keys;
    int account;  // the record the login writes
  } cases[] = {{"a returning player", "Real Two", "", 1}, {"a newcomer", kNewcomer, kJoinKeys, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    int steps;
    {
      plat::FileFaults counting;
      ASSERT_EQ(kReturned, call(c.name, c.keys)) << od_test_take_output();
      steps = counting.count(plat::STEPS_THAT_WRITE);
    }
    ASSERT_GT(steps, 2);
    for (int n = 1; n <= steps; ++n) {
      lay_out();
      int code;
      std::string failed;
      {
        plat::FileFaults faults;
        faults.fail({.steps = plat::STEPS_THAT_WRITE, .nth = n, .error = EIO});
        code = call(c.name, c.keys);
        failed = faults.failed_calls();
      }
      SCOPED_TRACE("write step " + std::to_string(n) + " of " + std::to_string(steps) + ": " + failed);
      std::string out = od_test_take_output();
      std::string after = read_file("PLAYER.DAT");
      EXPECT_EQ("", record_faults(players_before(), after, c.account, caller_bytes()));
      EXPECT_EQ(day_bytes(kToday), read_file("CURRENT.DAY"));
      size_t slot = static_cast<size_t>(c.account) * PLAYER_RECORD_SIZE;
      bool written = after.size() >= slot + PLAYER_RECORD_SIZE && after.substr(slot, PLAYER_RECORD_SIZE) == caller_bytes();
      bool joining = slot >= players_before().size();
      // A call that went on to its end leaves the caller's record on disk; a
      // newcomer without one does not play, and the call ends as a failure
      // that says so.
      if (code == kReturned) {
        EXPECT_TRUE(written) << out;
      } else {
        EXPECT_TRUE(holds(out, "ERROR")) << out;
      }
      if (joining && !written) {
        EXPECT_EQ(1, code) << out;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The record saves and the day, which the program writes through streams
// (their writes are steps of the file table where the C library makes
// streams from functions).

class DiskFaultRecord : public records_test::GameDir {
 protected:
  int16_t file_day() {
    std::string s = read_file("CURRENT.DAY");
    EXPECT_EQ(2u, s.size());
    if (s.size() < 2) return -32768;
    return get_le16_signed(s, 0);
  }
};

TEST_F(DiskFaultRecord, ADayThatDoesNotReachTheFileHasNotBegun) {
  for (size_t partial : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE("the disk took " + std::to_string(partial) + " bytes");
    write_day(255);  // 256 differs from it in both bytes
    current_day = 255;
    bool written;
    {
      plat::FileFaults faults;
      faults.fail({.steps = plat::STEP_WRITE, .nth = 1, .error = EIO, .partial_bytes = partial});
      written = write_current_day(256);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(255, file_day());
    EXPECT_EQ(255, current_day) << "the day in memory is the day on file";
  }
}

TEST_F(DiskFaultRecord, ASaveCutShortLeavesTheRecordItWritesOverAsItWas) {
  std::string before;
  for (int i = 0; i < 3; ++i) before += player_dat::record_bytes(records_test::player(("P" + std::to_string(i)).c_str(), i));
  PlayerRecord changed = records_test::player("Changed", 1);
  changed.wealth = 999;
  // What part of the record the disk took before the write failed.
  for (size_t partial : {size_t{0}, size_t{1}, size_t{64}, PLAYER_RECORD_SIZE - 1}) {
    SCOPED_TRACE("the disk took " + std::to_string(partial) + " bytes");
    write_file("PLAYER.DAT", before);
    bool saved;
    {
      plat::FileFaults faults;
      faults.fail({.steps = plat::STEP_WRITE, .nth = 1, .error = EIO, .path_part = "PLAYER.DAT",
                   .partial_bytes = partial});
      saved = save_player(changed, 1, TARGET_PLAYER_FILE);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(before, read_file("PLAYER.DAT"));
    EXPECT_NE(od_test_take_output().find("ERROR WRITING"), std::string::npos);
  }
}

// ---------------------------------------------------------------------------
// A message appended to a player's mailbox.

using DiskFaultMailbox = UnitGameDir;

MailboxRecord message(const std::string& text) {
  MailboxRecord m;
  std::snprintf(m.sender_handle, sizeof m.sender_handle, "Sender");
  std::snprintf(m.sender_real_name, sizeof m.sender_real_name, "Sender Real");
  m.sender_bbs = 1;
  m.text = text;
  return m;
}

const std::string kOlderMessages =
    encode_mailbox_record(message("an older message\r\n")) + encode_mailbox_record(message("and another\r\n"));
const MailboxRecord kNewMessage = message("This message does not fit on the disk any more.\r\n");

TEST_F(DiskFaultMailbox, AFullDiskTearsNoMailbox) {
  // What part of the new record the disk still took before it was full.
  for (size_t partial : {size_t{0}, size_t{1}, MAILBOX_HEADER_SIZE, MAILBOX_HEADER_SIZE + 10}) {
    SCOPED_TRACE("the disk took " + std::to_string(partial) + " bytes");
    write_file("1.MSG", kOlderMessages);
    AppendResult result;
    {
      plat::FileFaults faults;
      faults.fail(plat::full_disk("", partial));
      result = append_mailbox_record(1, kNewMessage);
    }
    EXPECT_EQ(AppendResult::WriteFailed, result);
    EXPECT_EQ(kOlderMessages, read_file("1.MSG"));
  }
}

TEST_F(DiskFaultMailbox, EachWriteStepOfAnAppendFailsInTurn) {
  write_file("1.MSG", kOlderMessages);
  int steps;
  {
    plat::FileFaults counting;
    ASSERT_EQ(AppendResult::Ok, append_mailbox_record(1, kNewMessage));
    steps = counting.count(plat::STEPS_THAT_WRITE);
  }
  ASSERT_GE(steps, 2);
  for (int n = 1; n <= steps; ++n) {
    write_file("1.MSG", kOlderMessages);
    AppendResult result;
    std::string failed;
    {
      plat::FileFaults faults;
      faults.fail({.steps = plat::STEPS_THAT_WRITE, .nth = n, .error = EIO});
      result = append_mailbox_record(1, kNewMessage);
      failed = faults.failed_calls();
    }
    SCOPED_TRACE("write step " + std::to_string(n) + " of " + std::to_string(steps) + ": " + failed);
    EXPECT_NE(AppendResult::Ok, result);
    EXPECT_EQ(kOlderMessages, read_file("1.MSG"));
  }
}

// ---------------------------------------------------------------------------
// The daily maintenance of BBS 3 with a package from BBS 2 waiting: one
// player of BBS 2 changed, one new.

class DiskFaultMaintenance : public league_test::LeagueTest {
 protected:
  void SetUp() override {
    league_test::LeagueTest::SetUp();
    become(3, "1:1/3", {league_test::make_node("1:1/1", 1, "One BBS", false),
                        league_test::make_node("1:1/2", 2, "Two BBS", false),
                        league_test::make_node("1:1/3", 3, "Three BBS", false)});
    lay_out();
  }

  void lay_out() {
    empty_game_directory();
    begin_new_job();
    current_day = 0;
    free_player_directory();
    write_file("PLAYER.DAT", players_before());
    write_file("CURRENT.DAY", day_bytes(9));
    write_file("QEL_ZR_D.DAT", kYesterday);
    write_file("inbound/ZR030101.001",
               league_test::make_zip({{"QEL_ZR_P.DAT", league_test::player_bytes({changed_ann(), newcomer()})},
                                      {"QEL_ZR_R.DAT", league_test::route_record_bytes(2, 5)},
                                      {"FROMBBS.DAT", "1:1/2\n"}}));
    od_test_take_output();
  }
  static std::string players_before() {
    return player_dat::numbered_file_bytes({player("Zed", "Zed Local", 3, 1, 5), player("Ann", "Ann Real", 2, 12, 100),
                                            player("Bob", "Bob Local", 3, 1, 7)});
  }
  static PlayerRecord changed_ann() { return player("Annie", "Ann Real", 2, 13, 900); }
  static PlayerRecord newcomer() { return player("Newt", "Newt Far", 2, 13, 50); }
  static std::string merged_ann() {
    PlayerRecord r = changed_ann();
    r.account = 1;
    return player_dat::record_bytes(r);
  }
  static std::string merged_newcomer() {
    PlayerRecord r = newcomer();
    r.account = 3;
    return player_dat::record_bytes(r);
  }

  static std::string today_stamp() { return plat::local_date_mmddyy() + "\n"; }

  static constexpr const char* kYesterday = "01/01/99\n";
};

TEST_F(DiskFaultMaintenance, EachWriteStepOfAMaintenanceRunFailsInTurn) {
  int steps;
  {
    plat::FileFaults counting;
    ASSERT_EQ(kReturned, run([] { daily_maintenance(run_job()); })) << od_test_take_output();
    steps = counting.count(plat::STEPS_THAT_WRITE);
  }
  std::string merged = player_dat::appended(players_before().substr(0, PLAYER_RECORD_SIZE) + merged_ann() +
                                                players_before().substr(2 * PLAYER_RECORD_SIZE),
                                            newcomer());
  ASSERT_EQ(merged, read_file("PLAYER.DAT")) << "the run without a fault merges the package";
  ASSERT_GT(steps, 5);
  for (int n = 1; n <= steps; ++n) {
    lay_out();
    int code;
    std::string failed;
    {
      plat::FileFaults faults;
      faults.fail({.steps = plat::STEPS_THAT_WRITE, .nth = n, .error = EIO});
      code = run([] { daily_maintenance(run_job()); });
      failed = faults.failed_calls();
    }
    SCOPED_TRACE("write step " + std::to_string(n) + " of " + std::to_string(steps) + ": " + failed);
    std::string out = od_test_take_output();
    if (code != kReturned) {
      EXPECT_TRUE(holds(out, "ERROR")) << "a run that ended early says why: " << out;
    }
    std::string after = read_file("PLAYER.DAT");
    // The package is merged whole (one write of the merged file) or not at all.
    EXPECT_TRUE(after == players_before() || after == merged) << out;
    if (after != merged) {
      EXPECT_TRUE(holds(out, "ERROR")) << "a package that did not land is reported: " << out;
    }
    std::string day = read_file("CURRENT.DAY");
    EXPECT_TRUE(day == day_bytes(9) || day == day_bytes(10)) << "CURRENT.DAY of " << day.size() << " bytes";
    if (day == day_bytes(9)) {
      EXPECT_TRUE(holds(out, "ERROR")) << "a day that did not move is reported: " << out;
    }
    // The stamp is replaced whole: a failed write leaves the one before.
    std::string stamp = read_file("QEL_ZR_D.DAT");
    EXPECT_TRUE(stamp == kYesterday || stamp == today_stamp()) << "the date stamp is '" << stamp << "'";
    std::string progress = read_file("QEL_ZR_D.RUN");
    EXPECT_TRUE(progress.empty() || progress.rfind(plat::local_date_mmddyy() + " ", 0) == 0) << progress;

    // The next INBOUND job on the same day, on a sound disk, finishes the
    // day: the day moved once, the package merged once.
    run([] {
      daily_maintenance_if_due(run_job(), nullptr);
      process_inbound(run_job());
    });
    EXPECT_EQ(day_bytes(10), read_file("CURRENT.DAY"));
    EXPECT_EQ(merged, read_file("PLAYER.DAT"));
  }
}

TEST_F(DiskFaultMaintenance, AFullDiskLeavesThePackageForTheNextRunAndSaysSo) {
  LeagueMessage m;
  std::snprintf(m.recipient_handle, sizeof m.recipient_handle, "Zed");
  std::snprintf(m.recipient_real_name, sizeof m.recipient_real_name, "Zed Local");
  std::snprintf(m.message.sender_handle, sizeof m.message.sender_handle, "Annie");
  m.message.sender_bbs = 2;  // of the package's maker
  m.message.text = "Room for me?";
  const std::string package =
      league_test::make_zip({{"QEL_ZR_R.DAT", league_test::route_record_bytes(2, 1700000000)},
                             {"QEL_ZR_P.DAT", league_test::player_bytes({changed_ann(), newcomer()})},
                             {"QEL_ZR_M.3", encode_league_message(m)},
                             {"FROMBBS.DAT", "1:1/2\n"}});
  std::string merged = player_dat::appended(players_before().substr(0, PLAYER_RECORD_SIZE) + merged_ann() +
                                                players_before().substr(2 * PLAYER_RECORD_SIZE),
                                            newcomer());
  struct Case {
    const char* what;
    plat::FileFault fault;
  } cases[] = {
      {"no room for the merged player file", plat::full_disk("PLAYER.DAT")},
      {"room for a part of it", plat::full_disk("PLAYER.DAT", 200)},
      {"room for all but the last record's last bytes", plat::full_disk("PLAYER.DAT", 3 * PLAYER_RECORD_SIZE + 84)},
      {"no room for the package kept while it is taken", plat::full_disk("PACKAGE.ZIP")},
      {"no room in the mailbox", plat::full_disk("0.MSG", 10)},
      {"no room for anything", plat::full_disk("", 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lay_out();
    write_file("inbound/ZR030101.001", package);
    int code;
    {
      plat::FileFaults faults;
      faults.fail(c.fault);
      code = run([] { daily_maintenance(run_job()); });
    }
    std::string out = od_test_take_output();
    EXPECT_EQ(kReturned, code) << out;
    EXPECT_TRUE(run_job().report.failed()) << "the job ends as a failure";
    EXPECT_TRUE(holds(out, "ERROR")) << out;
    std::string after = read_file("PLAYER.DAT");
    EXPECT_TRUE(after == players_before() || after == merged) << "PLAYER.DAT of " << after.size() << " bytes";
    if (after == players_before()) {
      EXPECT_FALSE(holds(out, "Success updating")) << out;
      EXPECT_TRUE(exists("inbound/ZR030101.001")) << "the package stays for the next run";
    }
    EXPECT_EQ(std::string(), read_file("PLAYER.DAT.NEW"));
    std::string box = read_file("0.MSG");
    EXPECT_TRUE(box.empty() || box == encode_mailbox_record(m.message)) << box.size() << " bytes";

    // Once the disk has room the next INBOUND run takes the package, once.
    free_player_directory();
    run([] {
      daily_maintenance_if_due(run_job(), nullptr);
      process_inbound(run_job());
    });
    out = od_test_take_output();
    EXPECT_EQ(merged, read_file("PLAYER.DAT")) << out;
    EXPECT_EQ(encode_mailbox_record(m.message), read_file("0.MSG")) << out;
    EXPECT_FALSE(exists("inbound/ZR030101.001"));
    EXPECT_TRUE(plat::list_directory(dir_ + "IN/", "*", false).empty());
  }
}

}  // namespace
