// Two BBSs of a league over the reference mailer: the package netmail that
// the game writes is exported by crashmail into a Binkley-style outbound and
// carried by binkd over loopback into the other BBS's inbound directory,
// where the INBOUND job takes the player in.  Skipped when the mailer
// programs are not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstring>
#include <fstream>

#include "platform/platform.h"
#include "records/player_record.h"
#include "tests/harness/harness.h"

namespace harness {
namespace {

// Two game directories act as BBS 1 and BBS 2, and the helpers write the settings that game,
// tosser and mailer share. The test seeds one player on BBS 2, lets the game and then the tosser
// turn him into outbound mail, and starts a listening daemon for BBS 1 before BBS 2 dials it. Each
// stage leaves files that the next one reads, so the steps can't be reordered. The fixture owns
// the daemon process and ends it after the test, passed or failed.
constexpr int kJobTimeoutMs = 30000;

// The temporary stream closes at the end of the statement, so the text is on disk before another
// program is started on it.
void write_text(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The test calls this twice with own and peer swapped, so each side dials the port on which the
// other listens. Both sides carry the same session password, which makes binkd file arrivals under
// inbound, where the game looks, and not under mailer/insecure. dir must end in a slash.
std::string binkd_config(const std::string& dir, int own, int own_port, int peer, int peer_port) {
  std::string t;
  t += "log " + dir + "mailer/binkd.log\nloglevel 6\n";
  t += "domain fidonet " + dir + "mailer/bso 1\n";
  t += "address 1:1/" + std::to_string(own) + "@fidonet\n";
  t += "sysname \"Node " + std::to_string(own) + "\"\nsysop \"sysop\"\nlocation \"loopback\"\n";
  t += "nodeinfo 115200,TCP,BINKP\n";
  t += "iport " + std::to_string(own_port) + "\nbindaddr 127.0.0.1\n";
  t += "pid-file " + dir + "mailer/binkd.pid\n";
  t += "inbound " + dir + "inbound\n";
  t += "inbound-nonsecure " + dir + "mailer/insecure\n";
  t += "temp-inbound " + dir + "mailer/tmp\n";
  t += "node 1:1/" + std::to_string(peer) + "@fidonet 127.0.0.1:" + std::to_string(peer_port) + " LEAGUEPW\n";
  return t;
}

// OUTBOUND and PACKETDIR name the same mailer/bso that binkd_config gives as the domain's
// outbound; if they differed, binkd would find nothing to send.
std::string crashmail_prefs(const std::string& dir, int own) {
  std::string aka = "1:1/" + std::to_string(own);
  std::string m = dir + "mailer/";
  std::string t;
  t += "SYSOP \"sysop\"\nLOGFILE \"" + m + "crashmail.log\"\nLOGLEVEL 6\nDEFAULTZONE 1\n";
  t += "INBOUND \"" + m + "cmin\"\nOUTBOUND \"" + m + "bso\"\nTEMPDIR \"" + m + "cmtmp\"\n";
  t += "CREATEPKTDIR \"" + m + "cmpkt\"\nPACKETDIR \"" + m + "bso\"\nSTATSFILE \"" + m + "stats\"\n";
  t += "DUPEFILE \"" + m + "dupes\" 200\nDUPEMODE KILL\nFORCEINTL\nALLOWKILLSENT\nFILEATTACH \"*:*/*.*\"\n";
  t += "AKA " + aka + "\nDOMAIN \"fidonet\"\nROUTE \"*:*/*.*\" \"*:*/*.*\" " + aka + "\n";
  t += "NETMAIL \"NETMAIL\" " + aka + " MSG \"" + dir + "netmail\"\n";
  t += "AREA \"BAD\" " + aka + " MSG \"" + m + "cmbad\"\n";
  return t;
}

class RealMailer : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too. The daemon gets about 5 seconds (250 waits of 20 ms) to obey
  // SIGTERM. Once the loop has reaped it, the second waitpid returns -1, not 0, and SIGKILL is
  // skipped.
  void TearDown() override {
    if (daemon_ > 0) {
      kill(daemon_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 250 && waitpid(daemon_, &status, WNOHANG) == 0; ++i) plat::sleep_ms(20);
      if (waitpid(daemon_, &status, WNOHANG) == 0) {
        kill(daemon_, SIGKILL);
        waitpid(daemon_, &status, 0);
      }
    }
  }

  void set_up_bbs(GameDir& d, int own) {
    for (const char* sub : {"netmail", "inbound", "OUT", "mailer", "mailer/bso", "mailer/insecure", "mailer/tmp",
                            "mailer/cmin", "mailer/cmtmp", "mailer/cmpkt", "mailer/cmbad"})
      d.make_dir(sub);
    d.write_file("netmail/1.msg", "");  // the tosser's high-water mark: 1.msg is never exported
    d.config.league = "001";
    d.config.this_bbs_address = "1:1/" + std::to_string(own);
    d.config.netmail_dir = d.path() + "netmail";
    d.config.inbound_dir = d.path() + "inbound/";
    d.config.erase_on_send = true;
    d.write_config();
    InterBbsFile cfg;
    cfg.nodes = {{"1:1/1", 1, "Mail One", "", "2"}, {"1:1/2", 2, "Mail Two", "", ""}};
    d.write_interbbs(cfg);
  }

  // A failed ASSERT returns from this helper only, so the test goes on and checks the job's files
  // itself.
  void run(GameDir& d, std::vector<std::string> args) {
    CallerOptions o;
    o.mode = LinkMode::Batch;
    o.args = std::move(args);
    ScriptedCaller job(d, o);
    std::optional<int> code = job.wait_exit(kJobTimeoutMs);
    ASSERT_TRUE(code.has_value());
    ASSERT_EQ(0, *code) << job.raw_output();
  }

  // Stays -1 until the fork; TearDown must not pass that to kill, where -1 means every process it
  // may signal.
  pid_t daemon_ = -1;
};

TEST_F(RealMailer, Binkd) {
  if (!plat::program_on_path("binkd") && !plat::file_exists("/usr/sbin/binkd"))
    GTEST_SKIP() << "binkd is not installed";
  if (!plat::program_on_path("crashmail")) GTEST_SKIP() << "crashmail is not installed";
  std::string binkd = plat::program_on_path("binkd") ? "binkd" : "/usr/sbin/binkd";
  GameDir one, two;
  // A netmail subject holds 71 characters and a terminator. The sample name takes 22, so a
  // directory path of 49 still fits and one of 50 skips the test.
  if (two.path().size() + std::strlen("^OUTBOUND/ZR010101.001") > 71) GTEST_SKIP() << "temporary directory too deep";
  set_up_bbs(one, 1);
  set_up_bbs(two, 2);
  // Gives each process an even port and the odd one above it, within 20000 to 39999: pid 12345
  // gives 24690 and 24691.
  const int port_one = 20000 + (getpid() % 10000) * 2, port_two = port_one + 1;
  write_text(one.path() + "mailer/binkd.conf", binkd_config(one.path(), 1, port_one, 2, port_two));
  write_text(two.path() + "mailer/binkd.conf", binkd_config(two.path(), 2, port_two, 1, port_one));
  write_text(two.path() + "mailer/crashmail.prefs", crashmail_prefs(two.path(), 2));

  PlayerRecord bob;
  std::snprintf(bob.handle, sizeof bob.handle, "Bob");
  std::snprintf(bob.real_name, sizeof bob.real_name, "Bob Two");
  bob.home_bbs = 2;
  uint8_t bytes[PLAYER_RECORD_SIZE];
  encode_player_record(bob, bytes);
  // The explicit length keeps the zero bytes inside the record.
  two.write_file("PLAYER.DAT", std::string(reinterpret_cast<char*>(bytes), sizeof bytes));

  run(two, {"MAINTAIN", "BINKLEY"});
  // The placeholder 1.msg holds the first number, so the game's message is number 2.
  ASSERT_TRUE(two.exists("netmail/2.msg"));
  plat::SpawnResult scan =
      plat::spawn_wait({"crashmail", "SETTINGS", two.path() + "mailer/crashmail.prefs", "SCAN"}, true);
  ASSERT_TRUE(scan.started);
  EXPECT_FALSE(two.exists("netmail/2.msg")) << "exported and killed after sending";
  ASSERT_FALSE(two.list_files("mailer/bso").empty()) << two.read_file("mailer/crashmail.log");

  daemon_ = fork();
  ASSERT_GE(daemon_, 0);
  if (daemon_ == 0) {
    // In its own process group the daemon misses signals that a terminal sends to the test's
    // group.
    setpgid(0, 0);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::string conf = one.path() + "mailer/binkd.conf";
    execlp(binkd.c_str(), binkd.c_str(), conf.c_str(), static_cast<char*>(nullptr));
    // Reached only when exec fails; _exit keeps the child from returning into the test or running
    // the parent's exit handlers.
    _exit(127);
  }
  for (int i = 0; i < 250 && !one.exists("mailer/binkd.pid"); ++i) plat::sleep_ms(20);
  ASSERT_TRUE(one.exists("mailer/binkd.pid")) << one.read_file("mailer/binkd.log");

  std::vector<std::string> arrived;
  // Polls again when a session brings nothing, for example while the daemon isn't accepting calls
  // yet.
  for (int attempt = 0; attempt < 5 && arrived.empty(); ++attempt) {
    plat::spawn_wait({binkd, "-p", "-P", "1:1/1", two.path() + "mailer/binkd.conf"}, true);
    arrived = plat::list_directory(one.path() + "inbound/", "ZR01*.001");
    if (arrived.empty()) plat::sleep_ms(200);
  }
  ASSERT_EQ(arrived.size(), 1u) << two.read_file("mailer/binkd.log");
  EXPECT_TRUE(two.list_files("OUTBOUND").empty()) << "the \"^\" attach is deleted once sent";

  one.write_file("QEL_ZR_D.DAT", plat::local_date_mmddyy() + "\n");
  run(one, {"INBOUND"});
  std::string players = one.read_file("PLAYER.DAT");
  // BBS 1 was given no player file, so this single record came out of the package. The size must
  // hold before the decoder reads the buffer.
  ASSERT_EQ(players.size(), PLAYER_RECORD_SIZE);
  PlayerRecord got;
  decode_player_record(reinterpret_cast<const uint8_t*>(players.data()), &got);
  EXPECT_STREQ(got.handle, "Bob");
  EXPECT_EQ(got.home_bbs, 2);
}

}  // namespace
}  // namespace harness
