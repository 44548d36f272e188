// A league of three BBSs in temporary game directories, run by the real
// program, with a small mailer of its own in between: it reads the stored
// netmail messages of each BBS and copies each attached package to the
// inbound directory of the BBS the INTL line addresses, deleting the
// package when the message asks for it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

#include "gamesdk/netmail/netmail.h"
#include "messages/mailbox.h"
#include "platform/platform.h"
#include "records/player_dat_test_support.h"
#include "records/player_record.h"
#include "tests/harness/harness.h"

namespace harness {
namespace {

constexpr int kJobTimeoutMs = 30000;

struct Bbs {
  int number = 0;
  std::string address;
  std::unique_ptr<GameDir> dir;
};

class League : public ::testing::Test {
 protected:
  // Three BBSs 1:1/1, 1:1/2 and 1:1/3, numbered 1 to 3.  `hosts` gives each
  // node's LinkHost line.
  void make_league(bool wagon_wheel, const std::vector<std::string>& hosts) {
    InterBbsFile cfg;
    cfg.wagon_wheel = wagon_wheel;
    for (int n = 1; n <= 3; ++n) {
      InterBbsNode node;
      node.address = "1:1/" + std::to_string(n);
      node.number = n;
      node.name = "League BBS " + std::to_string(n);
      node.hosts = hosts.empty() ? "" : hosts[n - 1];
      cfg.nodes.push_back(node);
    }
    for (int n = 1; n <= 3; ++n) {
      Bbs b;
      b.number = n;
      b.address = "1:1/" + std::to_string(n);
      b.dir = std::make_unique<GameDir>();
      GameDir& d = *b.dir;
      d.make_dir("netmail");
      d.make_dir("inbound");
      d.make_dir("OUT");
      d.config.system_name = "League BBS " + std::to_string(n);
      d.config.league = "001";
      d.config.this_bbs_address = b.address;
      d.config.netmail_dir = d.path() + "netmail";
      d.config.inbound_dir = d.path() + "inbound/";
      d.write_config();
      d.write_interbbs(cfg);
      bbs_.push_back(std::move(b));
    }
  }

  GameDir& dir(int n) { return *bbs_[n - 1].dir; }

  // A package's path must fit the 71 characters of a netmail subject.
  bool path_too_long() {
    for (Bbs& b : bbs_)
      if (b.dir->path().size() + std::strlen("OUTBOUND/ZR010101.001") > 71) return true;
    return false;
  }

  // Runs one sysop job and waits for its end.
  void run(int n, const std::string& mode) {
    CallerOptions o;
    o.mode = LinkMode::Batch;
    o.args = std::vector<std::string>{mode};
    ScriptedCaller job(dir(n), o);
    std::optional<int> code = job.wait_exit(kJobTimeoutMs);
    ASSERT_TRUE(code.has_value()) << mode << " on BBS " << n << " did not end";
    ASSERT_EQ(0, *code) << mode << " on BBS " << n << "\n" << job.raw_output();
  }

  // Two BBSs can name their packages for the hub alike (the name holds the
  // node, the second and the hundredth): like a real mailer, this one never
  // lets a received file replace another and renames the later one.
  static std::string free_inbound_name(Bbs& to, const std::string& base) {
    std::string inbound = to.dir->path() + "inbound/";
    std::string name = base;
    size_t dot = base.find('.');
    for (char c = 'A'; plat::file_exists(inbound + name) && c <= 'Z'; ++c) name = base.substr(0, dot - 1) + c + base.substr(dot);
    return inbound + name;
  }

  // The mailer: every stored message of every BBS is carried.
  int deliver_mail() {
    int carried = 0;
    for (Bbs& from : bbs_) {
      std::string netmail = from.dir->path() + "netmail/";
      for (const std::string& name : plat::list_directory(netmail, "*.msg")) {
        std::string msg = from.dir->read_file("netmail/" + name);
        plat::remove_file(netmail + name);  // sent
        EXPECT_GE(msg.size(), NETMAIL_HEADER_SIZE + 1);
        if (msg.size() <= NETMAIL_HEADER_SIZE) continue;
        NetmailHeader h;
        decode_netmail_header(reinterpret_cast<const uint8_t*>(msg.data()), &h);
        EXPECT_TRUE(h.attribute & NETMAIL_ATTR_LOCAL);
        std::string text = msg.substr(NETMAIL_HEADER_SIZE);
        size_t intl = text.find("\001INTL ");
        EXPECT_NE(intl, std::string::npos);
        if (intl == std::string::npos) continue;
        std::string dest = text.substr(intl + 6, text.find(' ', intl + 6) - intl - 6);
        Bbs* to = nullptr;
        for (Bbs& b : bbs_)
          if (b.address == dest) to = &b;
        EXPECT_NE(to, nullptr) << dest;
        if (!to || !(h.attribute & NETMAIL_ATTR_FILE_ATTACHED)) continue;
        std::string path = h.subject;
        bool kill = !path.empty() && path[0] == '^';
        if (kill) path.erase(0, 1);
        kill = kill || text.find("\001FLAGS KFS") != std::string::npos;
        EXPECT_EQ(path[0], '/') << "the mailer runs elsewhere: " << path;
        std::string base = path.substr(path.rfind('/') + 1);
        EXPECT_TRUE(plat::copy_file(path, free_inbound_name(*to, base), false)) << path;
        if (kill) plat::remove_file(path);
        ++carried;
      }
    }
    return carried;
  }

  void add_player(int n, const char* handle, const char* real_name) {
    PlayerRecord r;
    std::snprintf(r.handle, sizeof r.handle, "%s", handle);
    std::snprintf(r.real_name, sizeof r.real_name, "%s", real_name);
    r.home_bbs = static_cast<int16_t>(n);
    r.wealth = 100u * static_cast<uint32_t>(n);
    dir(n).write_file("PLAYER.DAT", player_dat::appended(dir(n).player_dat(), r));
  }

  std::vector<std::string> handles(int n) { return player_dat::live_handles(dir(n).player_dat()); }

  // A message from Bob on BBS 2 to Carol on BBS 3, waiting in BBS 2's OUT.
  void bob_writes_to_carol() {
    LeagueMessage m;
    std::snprintf(m.recipient_handle, sizeof m.recipient_handle, "Carol");
    std::snprintf(m.recipient_real_name, sizeof m.recipient_real_name, "Carol Three");
    std::snprintf(m.message.sender_handle, sizeof m.message.sender_handle, "Bob");
    std::snprintf(m.message.sender_real_name, sizeof m.message.sender_real_name, "Bob Two");
    m.message.sender_bbs = 2;
    m.message.text = "Hello Carol, greetings from BBS 2.\r\n";
    dir(2).write_file("OUT/QEL_ZR_M.3", encode_league_message(m));
  }

  void join_everyone() {
    add_player(1, "Alice", "Alice One");
    add_player(2, "Bob", "Bob Two");
    add_player(3, "Carol", "Carol Three");
  }

  void expect_everyone_everywhere() {
    const std::vector<std::string> all = {"Alice", "Bob", "Carol"};
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(handles(n), all) << "BBS " << n;
    std::string box = dir(3).read_file("0.MSG");
    EXPECT_NE(box.find("Hello Carol, greetings from BBS 2."), std::string::npos) << "Carol's mailbox";
    EXPECT_EQ(box.substr(0, 4), std::string("Bob\0", 4));
  }

  std::vector<Bbs> bbs_;
};

TEST_F(League, Wheel) {
  // Players, a message and the coordinator's reset travel a wagon wheel.
  make_league(true, {});
  if (path_too_long()) GTEST_SKIP() << "the temporary directory is too deep for a netmail subject";
  join_everyone();
  bob_writes_to_carol();
  // The members send to the hub, the hub passes each package on and sends its own.
  run(2, "MAINTAIN");
  run(3, "MAINTAIN");
  EXPECT_EQ(deliver_mail(), 2);
  run(1, "MAINTAIN");
  EXPECT_EQ(deliver_mail(), 4);
  run(2, "INBOUND");
  run(3, "INBOUND");
  expect_everyone_everywhere();
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(dir(n).list_files("OUTBOUND").empty()) << n;

  // Route times as BBS 2 saw them.
  run(2, "ROUTE");
  std::string times = dir(2).read_file("BBSTIMES.ASC");
  EXPECT_NE(times.find("  1  League BBS 1              00:00 ("), std::string::npos) << times;
  EXPECT_NE(times.find("  2  League BBS 2              Created Report"), std::string::npos) << times;
  EXPECT_NE(times.find("  3  League BBS 3              00:00 ("), std::string::npos) << times;

  // The coordinator resets the league; every BBS keeps its old tournament.
  std::vector<std::string> old_players;
  for (int n = 1; n <= 3; ++n) old_players.push_back(dir(n).player_dat());
  const std::string carols_mail = dir(3).read_file("0.MSG");
  ASSERT_FALSE(carols_mail.empty());
  {
    CallerOptions o;
    o.mode = LinkMode::Pty;
    o.args = std::vector<std::string>{"RESET"};
    ScriptedCaller sysop(dir(1), o);
    ASSERT_TRUE(sysop.wait_for_text("Are you sure you want to reset the league (y/N)?")) << sysop.screen_dump();
    sysop.send("Y");
    ASSERT_EQ(0, sysop.wait_exit(kJobTimeoutMs).value_or(-99)) << sysop.screen_dump();
  }
  EXPECT_EQ(deliver_mail(), 2);
  run(2, "INBOUND");
  run(3, "INBOUND");
  for (int n = 1; n <= 3; ++n) {
    EXPECT_TRUE(handles(n).empty()) << "BBS " << n;
    std::string day = dir(n).read_file("CURRENT.DAY");
    EXPECT_TRUE(day.empty() || day == std::string("\0\0", 2)) << "BBS " << n;
  }
  EXPECT_FALSE(dir(3).exists("0.MSG"));
  for (int n = 1; n <= 3; ++n) {
    std::vector<std::string> kept = plat::list_directory(dir(n).path(), "RESET-*", false);
    ASSERT_EQ(kept.size(), 1u) << "BBS " << n;
    EXPECT_EQ(dir(n).read_file(kept[0] + "/PLAYER.DAT"), old_players[n - 1]) << "BBS " << n;
    EXPECT_TRUE(dir(n).exists(kept[0] + "/CURRENT.DAY")) << "BBS " << n;
    if (n == 3) {
      EXPECT_EQ(dir(n).read_file(kept[0] + "/0.MSG"), carols_mail);
    }
  }
}

TEST_F(League, Chain) {
  // Direct links 1 -- 2 -- 3: BBS 2 serves both others and forwards.
  make_league(false, {"", "1 3", ""});
  if (path_too_long()) GTEST_SKIP() << "the temporary directory is too deep for a netmail subject";
  join_everyone();
  bob_writes_to_carol();
  {
    // Dave joins on BBS 1 through the door itself (today's maintenance is done there).
    dir(1).stamp_today();
    CallerOptions o;
    o.user_name = "Dave One";
    ScriptedCaller dave(dir(1), o);
    ASSERT_TRUE(dave.wait_for_text("Would you like to join the Tournament")) << dave.screen_dump();
    dave.send("Y");
    ASSERT_TRUE(dave.wait_for_text("handle you want to use")) << dave.screen_dump();
    dave.send_line("Dave");
    ASSERT_TRUE(dave.wait_for_text("read the instructions")) << dave.screen_dump();
    dave.send("N");
    ASSERT_TRUE(dave.wait_for_text("Which:")) << dave.screen_dump();
    dave.hang_up();
    ASSERT_TRUE(dave.wait_exit(kJobTimeoutMs).has_value());
  }
  run(1, "MAINTAIN");  // to 2
  EXPECT_EQ(deliver_mail(), 1);
  run(2, "MAINTAIN");  // forwards 1's to 3; its own to 1 and 3
  EXPECT_EQ(deliver_mail(), 3);
  run(3, "MAINTAIN");  // its own to 2
  EXPECT_EQ(deliver_mail(), 1);
  run(2, "INBOUND");   // forwards 3's to 1
  EXPECT_EQ(deliver_mail(), 1);
  run(1, "INBOUND");
  for (int n = 1; n <= 3; ++n)
    EXPECT_EQ(handles(n), (std::vector<std::string>{"Alice", "Bob", "Carol", "Dave"})) << "BBS " << n;
  std::string box = dir(3).read_file("0.MSG");
  EXPECT_NE(box.find("Hello Carol, greetings from BBS 2."), std::string::npos) << "Carol's mailbox";
}

TEST_F(League, MissingArchiver) {
  // Without unzip no package can be judged or read: the job says so and ends with -1.
  make_league(true, {});
  dir(2).write_file("inbound/ZR020101.001", "PK");
  dir(2).stamp_today();  // today's maintenance is done
  CallerOptions o;
  o.mode = LinkMode::Batch;
  o.args = std::vector<std::string>{"INBOUND"};
  o.env = {"PATH=/nonexistent"};
  ScriptedCaller job(dir(2), o);
  EXPECT_EQ(255, job.wait_exit(kJobTimeoutMs).value_or(-99));
  EXPECT_NE(job.raw_output().find("\"unzip\" is not installed"), std::string::npos) << job.raw_output();
  EXPECT_NE(dir(2).log(0).find("ERROR: Archiver unzip not installed"), std::string::npos) << dir(2).log(0);
  EXPECT_TRUE(dir(2).exists("inbound/ZR020101.001"));  // kept for a run that can read it
}

}  // namespace
}  // namespace harness
