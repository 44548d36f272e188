// Faults of the disk under a running door: a read-only game directory, a full
// disk, and PLAYER.DAT held by another process past the collision retries.
// The door says what went wrong, logs it where it can, ends with the exit
// code of a failure, and leaves whole what was whole before.
//
// The read-only directory and the full disk are small tmpfs mounts (the
// tests run as root, who ignores write permissions); without the right to
// mount they are skipped.  disk_fault_steps_test.cpp makes the same faults
// on any machine, in this process, through the platform's file table.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>

#include <algorithm>

#include "league/league_test_support.h"
#include "messages/mailbox.h"
#include "records/player_dat_test_support.h"
#include "tests/e2e/stress_support.h"

namespace harness {
namespace {

using namespace stress;

// A tmpfs of `size_kb`, unmounted and removed at the end.
class TmpfsMount {
 public:
  explicit TmpfsMount(int size_kb) {
    // If no directory can be made, path_ stays empty and why_ keeps its default text, so the skip
    // message still names a reason.
    path_ = plat::make_temp_directory("/tmp/", "zr-tmpfs-");
    if (path_.empty()) return;
    std::string options = "size=" + std::to_string(size_kb) + "k";
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    // errno is read straight after the failed mount, before another call can overwrite it.
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~TmpfsMount() {
    // The unmount comes first because rmdir fails on a directory that is still a mount point.
    // MNT_DETACH takes the mount out of the tree even if a process still has a file open or its
    // working directory there.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) ::rmdir(path_.c_str());
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  // Ends in a slash, so callers append a file name directly. Valid only once mounted() is true, as
  // an empty path_ would give the root directory.
  std::string path() const { return path_ + "/"; }
  // Remounting changes the flags of the existing mount and keeps its files. Whatever the test
  // needs on the disk must therefore be copied there before this call.
  bool make_read_only() {
    return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string why_ = "no temporary directory";
};

// Builds one encoded PLAYER.DAT record. Names longer than their field are cut, since strncpy is
// given one byte less than the field holds.
std::string player_bytes(int16_t account, const std::string& handle, const std::string& name) {
  PlayerRecord r;
  r.account = account;
  std::strncpy(r.handle, handle.c_str(), sizeof r.handle - 1);
  std::strncpy(r.real_name, name.c_str(), sizeof r.real_name - 1);
  for (auto& colour : r.board)
    for (auto& piece : colour) piece = PIECE_IN_START;
  return player_dat::record_bytes(r);
}

// Records for accounts 0 to count - 1, where account 1 is "Disk1", real name "Disk Player 1". The
// same count gives the same bytes, so the tests call it again to get the contents they expect
// afterwards.
std::string players(int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += player_bytes(i, "Disk" + std::to_string(i), "Disk Player " + std::to_string(i));
  return all;
}

// Copies plain files only; a test that needs subdirectories on the disk makes them itself. `to`
// must end in a slash because the name is appended as it is.
void copy_into(const GameDir& dir, const std::string& to) {
  for (const std::string& name : dir.list_files())
    if (!dir.is_directory(name)) EXPECT_TRUE(plat::copy_file(dir.file(name), to + name, true)) << name;
}

// Returns an empty string when the file cannot be opened, so a missing file and an empty one look
// alike. A read error ends the loop and leaves what was read up to then.
std::string read_all(const std::string& path) {
  std::string out;
  plat::OpenError e;
  int fd = plat::open_file(path, plat::OPEN_READ, plat::Share::DenyNone, &e);
  if (fd < 0) return out;
  char buf[65536];
  for (long n; (n = plat::read_fd(fd, buf, sizeof buf)) > 0;) out.append(buf, n);
  plat::close_file(fd);
  return out;
}

// Fills the file system until not a byte more fits.
void fill_up(const std::string& dir) {
  plat::OpenError e;
  int fd = plat::open_file(dir + "FILLER", plat::OPEN_WRITE | plat::OPEN_CREATE, plat::Share::DenyNone, &e);
  // A failed ASSERT returns from this helper only; the calling test goes on, though it is marked
  // as failed.
  ASSERT_GE(fd, 0);
  std::string block(4096, 'x');
  while (plat::write_fd(fd, block.data(), block.size()) > 0) {
  }
  // Single bytes use up what a whole block could not. Other files keep the slack in their own last
  // page: a PLAYER.DAT of 4032 bytes can still grow by 64 bytes on the full disk.
  while (plat::write_fd(fd, block.data(), 1) > 0) {
  }
  plat::close_file(fd);
}

// The door runs in `workdir`, the small disk, and not in the GameDir the files were prepared in.
// Without ANSI no escape sequences split the messages that the tests look for in the raw output.
CallerOptions caller_in(const std::string& workdir, const std::string& name) {
  CallerOptions o;
  o.workdir = workdir;
  o.user_name = name;
  o.ansi = false;
  return o;
}

TEST(DiskFaults, AReadOnlyGameDirectoryEndsTheCallWithAClearMessage) {
  TmpfsMount disk(1024);
  if (!disk.mounted()) GTEST_SKIP() << "needs the right to mount a tmpfs (root): " << disk.why();
  GameDir dir;
  dir.stamp_today();
  dir.write_file("PLAYER.DAT", players(3));
  copy_into(dir, disk.path());
  // From here on nothing can be created or changed on the disk, so the files had to be in place
  // before.
  ASSERT_TRUE(disk.make_read_only());
  ScriptedCaller c(dir, caller_in(disk.path(), "Disk Player 1"));
  std::optional<int> code = c.wait_exit(15000);
  ASSERT_TRUE(code.has_value()) << c.screen_dump();
  EXPECT_EQ(1, *code);
  EXPECT_NE(std::string::npos, c.raw_output().find("ERROR OPENING ./PLAYER.DAT")) << c.raw_output();
  EXPECT_EQ(players(3), read_all(disk.path() + "PLAYER.DAT"));
  EXPECT_FALSE(plat::file_exists(disk.path() + "ONLINE.1"));
}

TEST(DiskFaults, AFullDiskTearsNoRecord) {
  TmpfsMount disk(256);
  if (!disk.mounted()) GTEST_SKIP() << "needs the right to mount a tmpfs (root): " << disk.why();
  GameDir dir;
  dir.stamp_today();
  // 32 records end 64 bytes before a page boundary: the next one would
  // straddle it, so only a part of it could find room.
  dir.write_file("PLAYER.DAT", players(32));
  copy_into(dir, disk.path());
  fill_up(disk.path());
  ScriptedCaller c(dir, caller_in(disk.path(), "Newcomer Full"));
  Script s(c);
  // The newcomer may be asked to join or may come straight to the menu. The dialogue is answered
  // only in the first case; both ways must end at the prompt for a key.
  if (s.next({JOIN, MENU}) == JOIN) {
    c.send("Y");
    s.expect(HANDLE);
    c.send_line("Fuller");
    s.expect(INSTR_JOIN);
    c.send("N");
  }
  ASSERT_TRUE(s.expect(PRESS_ANY)) << s.error;
  c.send(" ");
  std::optional<int> code = c.wait_exit(15000);
  ASSERT_TRUE(code.has_value()) << c.screen_dump();
  EXPECT_EQ(1, *code);
  EXPECT_NE(std::string::npos, c.raw_output().find("ERROR WRITING ./PLAYER.DAT")) << c.raw_output();
  EXPECT_NE(std::string::npos, c.raw_output().find("Your player record could not be written")) << c.raw_output();
  EXPECT_EQ(std::string::npos, c.raw_output().find("Which:")) << "no game without a record";
  // A 33rd record would run from byte 4032 to 4158: 64 of its 126 bytes fit in the last page and
  // 62 do not. Equality shows that this fragment is not left behind.
  EXPECT_EQ(players(32), read_all(disk.path() + "PLAYER.DAT"));
  EXPECT_FALSE(plat::file_exists(disk.path() + "ONLINE.1"));
}

TEST(DiskFaults, AFullDiskTearsNoMailbox) {
  TmpfsMount disk(256);
  if (!disk.mounted()) GTEST_SKIP() << "needs the right to mount a tmpfs (root): " << disk.why();
  GameDir dir;
  dir.stamp_today();
  dir.write_file("PLAYER.DAT", players(2));
  // Whole records up to 40 bytes before a page boundary: the next one
  // would straddle it.
  MailboxRecord old;
  std::strcpy(old.sender_handle, "Disk0");
  std::strcpy(old.sender_real_name, "Disk Player 0");
  std::string box;
  // Adds short records until at least 3856 bytes are used, which leaves at most 200 bytes for one
  // last record of chosen length.
  while (box.size() < 4096 - 40 - 200) {
    old.text = "an older message " + std::to_string(box.size());
    box += encode_mailbox_record(old);
  }
  // The last text is as long as the gap to byte 4056 less the record's header. With 3900 bytes in
  // the box the gap is 156, and the header and the text share it.
  old.text = std::string(4096 - 40 - box.size() - MAILBOX_HEADER_SIZE, 'o');
  box += encode_mailbox_record(old);
  ASSERT_EQ(4096u - 40u, box.size());
  // 1.MSG is the mailbox of account 1, Disk1, to whom account 0 writes below.
  dir.write_file("1.MSG", box);
  copy_into(dir, disk.path());
  fill_up(disk.path());
  ScriptedCaller c(dir, caller_in(disk.path(), "Disk Player 0"));
  Script s(c);
  ASSERT_TRUE(s.to_menu()) << s.error;
  c.send("S");
  // The comma expression sends N only after the question about the list has appeared, then waits
  // for the name prompt.
  ASSERT_TRUE(s.expect(LIST_PLAYERS) && (c.send("N"), s.expect(ENTER_NAME))) << s.error;
  c.send("Disk1\r");
  ASSERT_TRUE(s.expect(DO_YOU_MEAN)) << s.error;
  c.send("Y");
  ASSERT_TRUE(s.expect(LINE_EDITOR)) << s.error;
  c.send("This message does not fit on the disk any more.\x1a");
  // Gives the door a second to try the save and report the error before the line drops; otherwise
  // the message might never reach raw_output().
  c.pump(1000);
  c.hang_up();
  std::optional<int> code = c.wait_exit(15000);
  ASSERT_TRUE(code.has_value()) << c.screen_dump();
  // A message that could not be saved does not make the call a failure, unlike a player record
  // that could not be written, which ends with 1.
  EXPECT_EQ(0, *code);
  EXPECT_NE(std::string::npos, c.raw_output().find("ERROR: Couldn't create/open the Player's 1.MSG file"));
  bool whole = false;
  std::string after = read_all(disk.path() + "1.MSG");
  mailbox_records(after, &whole);
  EXPECT_TRUE(whole);
  EXPECT_EQ(box, after);
  EXPECT_EQ("", player_file_faults(read_all(disk.path() + "PLAYER.DAT")));
}

// A member of a league whose disk is all but full when MAINTAIN finds a
// package from the hub: at whatever level the disk fills, nothing is half
// written, the package that could not be taken stays for the next run, the
// job says what failed and ends as a failure, and once there is room the
// package is taken, once.
TEST(DiskFaults, AFullDiskDuringMaintainKeepsThePackageUntilThereIsRoom) {
  const int16_t local_players = 100, incoming_players = 150;
  // The player file grows from 100 records, 12600 bytes, to 250 records, 31500 bytes. With 0 or 16
  // KB free the merged file cannot be written beside the old one; the larger steps let the job get
  // further before space runs out.
  for (int free_kb : {0, 16, 48, 80, 160}) {
    SCOPED_TRACE(std::to_string(free_kb) + " KB free");
    TmpfsMount disk(768);
    if (!disk.mounted()) GTEST_SKIP() << "needs the right to mount a tmpfs (root): " << disk.why();
    GameDir dir;
    dir.stamp_today();
    dir.config.league = "001";
    // The address of node 3 in the list below, which is why the local players have home_bbs 3 and
    // the message file in the package ends in .3.
    dir.config.this_bbs_address = "1:1/3";
    // Netmail and inbound lie on the small disk too, so work done there meets the same shortage.
    dir.config.netmail_dir = disk.path() + "netmail";
    dir.config.inbound_dir = disk.path() + "inbound/";
    dir.write_config();
    InterBbsFile cfg;
    cfg.wagon_wheel = true;
    for (int n = 1; n <= 3; ++n) cfg.nodes.push_back({"1:1/" + std::to_string(n), n, "BBS " + std::to_string(n), "", ""});
    dir.write_interbbs(cfg);
    std::string before;
    for (int16_t i = 0; i < local_players; ++i) {
      PlayerRecord r;
      r.account = i;
      std::snprintf(r.handle, sizeof r.handle, "Local%d", i);
      std::snprintf(r.real_name, sizeof r.real_name, "Local Player %d", i);
      r.home_bbs = 3;
      before += player_dat::record_bytes(r);
    }
    dir.write_file("PLAYER.DAT", before);
    dir.write_file("QEL_ZR_D.DAT", "01/01/99\n");
    copy_into(dir, disk.path());
    // copy_into() leaves directories out, so the ones the job works with are made here, while
    // there is still room.
    for (const char* d : {"netmail", "inbound", "IN", "OUT", "OUTBOUND"}) plat::make_directory(disk.path() + d);
    std::vector<PlayerRecord> incoming;
    for (int i = 0; i < incoming_players; ++i) {
      PlayerRecord r;
      std::snprintf(r.handle, sizeof r.handle, "Far%d", i);
      std::snprintf(r.real_name, sizeof r.real_name, "Far Player %d", i);
      r.home_bbs = 2;
      incoming.push_back(r);
    }
    LeagueMessage m;
    std::strcpy(m.recipient_handle, "Local0");
    std::strcpy(m.recipient_real_name, "Local Player 0");
    std::strcpy(m.message.sender_handle, "Far0");
    m.message.sender_bbs = 2;  // of the package's maker
    m.message.text = "Is there room?";
    // The players and the message come from BBS 2, but FROMBBS.DAT names 1:1/1, the hub that
    // passed the package on.
    std::string package = league_test::make_zip(
        {{"QEL_ZR_R.DAT", league_test::route_record_bytes(2, static_cast<int32_t>(plat::now_seconds()))},
         {"QEL_ZR_P.DAT", player_dat::file_bytes(incoming)},
         {"QEL_ZR_M.3", encode_league_message(m)},
         {"FROMBBS.DAT", "1:1/1\n"}});
    {
      // Written before fill_up(), so the package itself is complete and only the job runs short of
      // space.
      std::FILE* f = std::fopen((disk.path() + "inbound/ZR030101.001").c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(package.data(), 1, package.size(), f);
      std::fclose(f);
    }
    fill_up(disk.path());
    // Shortening FILLER gives back the chosen amount: for 16 KB it loses 16384 bytes. The lower
    // bound of 0 keeps the new length from going negative.
    ASSERT_EQ(0, ::truncate((disk.path() + "FILLER").c_str(),
                            std::max<int64_t>(0, plat::file_size(disk.path() + "FILLER") - free_kb * 1024)));

    auto maintain = [&] {
      CallerOptions o;
      o.mode = LinkMode::Batch;
      o.workdir = disk.path();
      o.args = std::vector<std::string>{"MAINTAIN"};
      ScriptedCaller job(dir, o);
      std::optional<int> code = job.wait_exit(30000);
      // -99 stands for a job that did not end in time. It differs from 0, so the second run's
      // check fails on it.
      return std::make_pair(code.value_or(-99), job.raw_output());
    };
    auto [code, out] = maintain();
    // This local hides the function players() for the rest of the loop body.
    std::string players = read_all(disk.path() + "PLAYER.DAT");
    EXPECT_EQ(0u, players.size() % PLAYER_RECORD_SIZE) << "a torn record";
    size_t live = player_dat::live_handles(players).size();
    // All or nothing: 100 live players if the package was not taken, 250 if it was. A number in
    // between means a partly merged file.
    EXPECT_TRUE(live == static_cast<size_t>(local_players) || live == static_cast<size_t>(local_players + incoming_players))
        << live << " players\n" << out;
    if (live == static_cast<size_t>(local_players)) {
      EXPECT_EQ(before, players);
      EXPECT_EQ(std::string::npos, out.find("Success updating")) << out;
      EXPECT_TRUE(plat::file_exists(disk.path() + "inbound/ZR030101.001")) << "the package stays\n" << out;
      EXPECT_NE(0, code) << out;
      EXPECT_NE(std::string::npos, out.find("ERROR")) << out;
    }
    // Also covers a run that took the players but failed at a later step, which the block above
    // does not look at.
    if (code != 0) {
      EXPECT_NE(std::string::npos, out.find("ERROR")) << "a failure says what failed\n" << out;
    }
    EXPECT_FALSE(plat::file_exists(disk.path() + "PLAYER.DAT.NEW"));

    // Frees the space for the second run, which must finish the work whatever the first one
    // managed.
    plat::remove_file(disk.path() + "FILLER");
    auto [again, out2] = maintain();
    EXPECT_EQ(0, again) << out2;
    players = read_all(disk.path() + "PLAYER.DAT");
    // 250 whether the players came in with the first run or this one; taking the package twice
    // must not add them again.
    EXPECT_EQ(static_cast<size_t>(local_players + incoming_players), player_dat::live_handles(players).size()) << out2;
    std::string box = read_all(disk.path() + "0.MSG");
    // 0.MSG belongs to Local0. Comparing the whole file with one encoded record catches a lost
    // message as well as a doubled one.
    EXPECT_EQ(encode_mailbox_record(m.message), box) << "the message once";
    EXPECT_FALSE(plat::file_exists(disk.path() + "inbound/ZR030101.001"));
    EXPECT_TRUE(plat::list_directory(disk.path() + "IN/", "*", false).empty());
  }
}

TEST(DiskFaults, PlayerFileHeldPastTheRetries) {
  GameDir dir;
  dir.stamp_today();
  dir.write_file("PLAYER.DAT", players(3));
  plat::OpenError e;
  // This process keeps the file open and denies others both reading and writing, so each of the
  // door's attempts to open it collides until it gives up.
  int held = plat::open_file(dir.file("PLAYER.DAT"), plat::OPEN_READ_WRITE, plat::Share::DenyReadWrite, &e);
  ASSERT_GE(held, 0);
  CallerOptions o;
  o.user_name = "Disk Player 2";
  o.ansi = false;
  ScriptedCaller c(dir, o);
  std::optional<int> code = c.wait_exit(20000);
  // Released before the first ASSERT, which could leave the test early, and before the file is
  // read back below.
  plat::close_file(held);
  ASSERT_TRUE(code.has_value()) << c.screen_dump();
  EXPECT_EQ(1, *code);
  EXPECT_NE(std::string::npos, c.raw_output().find("NOPEN: ACCESS DENIED")) << c.raw_output();
  EXPECT_NE(std::string::npos, c.raw_output().find("ERROR OPENING ./PLAYER.DAT")) << c.raw_output();
  // The directory is writable in this test, so the failure must also appear in the log and not
  // just on the caller's screen.
  EXPECT_NE(std::string::npos, dir.log().find("ERROR Opening: ./PLAYER.DAT")) << dir.log();
  EXPECT_EQ(players(3), dir.player_dat());
  EXPECT_FALSE(dir.exists("ONLINE.1"));
}

}  // namespace
}  // namespace harness
