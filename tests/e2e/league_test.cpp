// A league of three BBSs in temporary game directories, run by the real
// program, with a small mailer of its own in between: it reads the stored
// netmail messages of each BBS and copies each attached package to the
// inbound directory of the BBS the INTL line addresses, deleting the
// package when the message asks for it.  The leagues are signed (KEYGEN on
// every BBS, the keys in INTERBBS.CFG) but for one without keys; a hostile
// peer's packages change nothing on any BBS.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

#include "gamesdk/league_keys.h"
#include "gamesdk/netmail/netmail.h"
#include "league/league_test_support.h"
#include "messages/mailbox.h"
#include "platform/platform.h"
#include "records/player_dat_test_support.h"
#include "records/player_record.h"
#include "tests/e2e/league_secrets.h"
#include "tests/harness/harness.h"

namespace harness {
namespace {

constexpr int kJobTimeoutMs = 30000;

struct Bbs {
  int number = 0;
  std::string address;
  std::unique_ptr<GameDir> dir;
};

using league_test::make_player;
using league_test::make_zip;
using league_test::player_bytes;
using league_test::reset_notice_bytes;
using league_test::route_record_bytes;
using league_test::signed_by;
using league_test::TestKey;
using league_test::ZipEntry;

class League : public ::testing::Test {
 protected:
  // Three BBSs 1:1/1, 1:1/2 and 1:1/3, numbered 1 to 3.  `hosts` gives each
  // node's LinkHost line.  A signed league: each BBS makes its key with
  // KEYGEN, and INTERBBS.CFG lists the three public keys.
  void make_league(bool wagon_wheel, const std::vector<std::string>& hosts, bool signed_league = true) {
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
    if (!signed_league) return;
    for (int n = 1; n <= 3; ++n) {
      run(n, "KEYGEN");
      cfg.nodes[n - 1].key = dir(n).league_public_key();
      ASSERT_EQ(cfg.nodes[n - 1].key.size(), 64u) << "BBS " << n;
      EXPECT_NE(console_.find("LinkKey " + cfg.nodes[n - 1].key), std::string::npos) << "KEYGEN shows the key";
    }
    for (int n = 1; n <= 3; ++n) dir(n).write_interbbs(cfg);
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
    console_ += job.raw_output();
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
        carried_ += package_contents(path);
        if (!first_package_.count(from.number)) first_package_[from.number] = from.dir->read_file(path.substr(from.dir->path().size()));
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
    dir(2).write_file("OUT/QEL_ZR_M.3", message_from_bob_to_carol("Hello Carol, greetings from BBS 2.\r\n"));
  }

  // A league message of Bob on BBS 2 for Carol on BBS 3, as stored.
  static std::string message_from_bob_to_carol(const char* text) {
    LeagueMessage m;
    std::snprintf(m.recipient_handle, sizeof m.recipient_handle, "Carol");
    std::snprintf(m.recipient_real_name, sizeof m.recipient_real_name, "Carol Three");
    std::snprintf(m.message.sender_handle, sizeof m.message.sender_handle, "Bob");
    std::snprintf(m.message.sender_real_name, sizeof m.message.sender_real_name, "Bob Two");
    m.message.sender_bbs = 2;
    m.message.text = text;
    return encode_league_message(m);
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

  // What a sysop would look at to see whether a BBS changed.
  std::string state_of(int n) {
    GameDir& d = dir(n);
    std::string s = d.read_file("PLAYER.DAT") + "|" + d.read_file("CURRENT.DAY") + "|" + d.read_file("INTERBBS.CFG") +
                    "|" + d.read_file("ROUTEINF.DAT") + "|" + d.read_file("QEL_ZR_D.DAT");
    for (const std::string& f : d.list_files())
      if (f.size() > 4 && f.substr(f.size() - 4) == ".MSG") s += "|" + f + ":" + d.read_file(f);
    return s;
  }
  std::vector<std::string> states() { return {state_of(1), state_of(2), state_of(3)}; }

  // BBS n's key pair, as the test's hostile peer steals it.
  void key_of(int n, TestKey* key) {
    ASSERT_EQ(parse_league_key_file(dir(n).read_file("QEL_ZR.KEY"), &key->secret, &key->pub), true) << n;
  }

  // A package lands in BBS n's inbound, as a mailer would leave it.
  void arrive(int n, const std::string& name, const std::string& zip) { dir(n).write_file("inbound/" + name, zip); }

  bool refused_on(int n, const std::string& name, const std::string& why) {
    return dir(n).exists("REFUSED/" + name) && dir(n).log(0).find(name) != std::string::npos &&
           dir(n).log(0).find(why) != std::string::npos;
  }

  static std::string forged_message_for_carol() { return message_from_bob_to_carol("A forged message.\r\n"); }

  std::vector<ZipEntry> hostile_members() {
    PlayerRecord fake_bob = make_player("Bob", "Bob Two", 2, 99, 999999);
    return {{"QEL_ZR_P.DAT", player_bytes({fake_bob, make_player("Carol", "Carol Three", 3, 99, 999999),
                                          make_player("Alice", "Alice One", 1, 99, 999999),
                                          make_player("Mallory", "Mallory Invented", 2, 99, 5)})},
            {"QEL_ZR_M.3", forged_message_for_carol()},
            {"QEL_ZR_N.DAT", reset_notice_bytes(RESET_SIGNATURE)},
            {"INTERBBS.CFG", "LinkWith 6:6/6\r\nLinkNumber 1\r\n"}};
  }

  std::vector<Bbs> bbs_;
  std::string console_;  // every job's console text
  std::string carried_;  // every package the mailer carried, unpacked
  std::map<int, std::string> first_package_;  // the first package each BBS sent
};

TEST_F(League, Wheel) {
  // Players, a message and the coordinator's reset travel a signed wagon
  // wheel; a hostile peer's packages change nothing on any BBS; no secret
  // key leaves its file.
  make_league(true, {});
  if (path_too_long()) GTEST_SKIP() << "the temporary directory is too deep for a netmail subject";
  join_everyone();
  bob_writes_to_carol();
  // One real name joins on two BBSs before the first exchange.
  add_player(2, "Ann", "Ann Same");
  add_player(3, "Anna", "ann same");
  // The members send to the hub, the hub passes each package on and sends its own.
  run(2, "MAINTAIN");
  run(3, "MAINTAIN");
  EXPECT_EQ(deliver_mail(), 2);
  run(1, "MAINTAIN");
  EXPECT_EQ(deliver_mail(), 4);
  run(2, "INBOUND");
  run(3, "INBOUND");
  // Two more rounds: both players of the one name live on everywhere.
  for (int round = 0; round < 2; ++round) {
    for (int n : {2, 3, 1}) run(n, "MAINTAIN");
    deliver_mail();
    for (int n : {1, 2, 3}) run(n, "INBOUND");
    deliver_mail();
    for (int n : {2, 3}) run(n, "INBOUND");
  }
  const std::vector<std::string> all = {"Alice", "Ann", "Anna", "Bob", "Carol"};
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(handles(n), all) << "BBS " << n;
    for (const PlayerRecord& r : player_dat::records_of(dir(n).player_dat())) {
      if (std::string(r.handle) == "Ann") {
        EXPECT_EQ(r.home_bbs, 2) << "BBS " << n;
      }
      if (std::string(r.handle) == "Anna") {
        EXPECT_EQ(r.home_bbs, 3) << "BBS " << n;
      }
    }
  }
  std::string box = dir(3).read_file("0.MSG");
  EXPECT_NE(box.find("Hello Carol, greetings from BBS 2."), std::string::npos) << "Carol's mailbox";
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(dir(n).list_files("OUTBOUND").empty()) << n;
  for (int n = 1; n <= 3; ++n) EXPECT_FALSE(dir(n).exists("REFUSED")) << "BBS " << n << " refused an honest package";

  // The hostile peer.  Nothing it sends changes anything anywhere.
  std::vector<std::string> before = states();
  TestKey two;
  key_of(2, &two);
  std::vector<ZipEntry> hostile = hostile_members();
  auto with = [](std::vector<ZipEntry> e, int stamp) {
    e.push_back({"QEL_ZR_R.DAT", route_record_bytes(stamp, static_cast<int32_t>(plat::now_seconds()))});
    return e;
  };
  auto from = [](std::vector<ZipEntry> e, const char* address) {
    e.push_back({"FROMBBS.DAT", std::string(address) + "\r\n"});
    return make_zip(e);
  };
  // An outsider at the hub, stamped as the coordinator's.
  arrive(1, "ZR010001.001", from(with(hostile, 1), "1:9/99"));
  // A member signs the coordinator's reset notice and INTERBBS.CFG as if
  // it were BBS 1's, and sends it to the hub ...
  arrive(1, "ZR010002.001", from(signed_by(with(hostile, 1), 1, two), "1:1/2"));
  // ... and straight to the other member, under its own signature but with
  // the coordinator's stamp and the hub's address.
  arrive(3, "ZR030003.001", from(signed_by(with(hostile, 1), 2, two), "1:1/1"));
  // A member's real package with one member changed on the way.
  {
    ASSERT_TRUE(first_package_.count(2));
    std::string path = dir(1).path() + "tampered.zip";
    dir(1).write_file("tampered.zip", first_package_[2]);
    std::vector<ZipEntry> members;
    std::vector<ArchiveMember> listing;
    std::string error;
    ASSERT_TRUE(read_archive_listing(path, &listing, &error)) << error;
    std::string unpacked = dir(1).path() + "unpacked/";
    plat::make_directory(unpacked);
    ASSERT_TRUE(plat::spawn_wait({"unzip", "-qq", "-o", path, "-d", unpacked}, true).started);
    for (const ArchiveMember& m : listing) members.push_back({m.name, dir(1).read_file("unpacked/" + m.name)});
    plat::remove_tree(unpacked);
    plat::remove_file(path);
    bool changed = false;
    for (ZipEntry& e : members)
      if (e.name == "QEL_ZR_P.DAT" && e.data.size() >= PLAYER_RECORD_SIZE) {
        e.data[21 + 51 + 4] = '\x7f';  // Bob's wealth
        changed = true;
      }
    ASSERT_TRUE(changed) << "BBS 2's package carries its players";
    arrive(1, "ZR010004.001", make_zip(members));
  }
  // A member's own, valid package that speaks for other BBSs' players: it is
  // taken and passed on, and its forged records change nobody.
  arrive(1, "ZR010005.001",
         from(signed_by({{"QEL_ZR_P.DAT", player_bytes({make_player("Carol", "Carol Three", 3, 99, 999999),
                                                       make_player("Alice", "Alice One", 1, 99, 999999)})}},
                        2, two),
              "1:1/2"));
  run(1, "INBOUND");
  run(3, "INBOUND");
  EXPECT_EQ(deliver_mail(), 1) << "only the valid package goes on, to the other member";
  run(2, "INBOUND");
  run(3, "INBOUND");
  EXPECT_EQ(deliver_mail(), 0);
  EXPECT_EQ(states(), before) << "a hostile package changed a BBS";
  EXPECT_TRUE(refused_on(1, "ZR010001.001", "from 1:9/99 refused: its sender is no BBS of the league"));
  EXPECT_TRUE(refused_on(1, "ZR010002.001", "refused: its signature is not BBS 1's"));
  EXPECT_TRUE(refused_on(3, "ZR030003.001", "refused: its routing stamp names BBS 1, but BBS 2 signed it"));
  EXPECT_TRUE(refused_on(1, "ZR010004.001", "refused: its member QEL_ZR_P.DAT is not as it was signed"));
  for (int n : {1, 3})
    EXPECT_NE(dir(n).log(0).find("Incoming player record of BBS"), std::string::npos) << "BBS " << n;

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

  // No secret key anywhere but in its own file.
  EXPECT_GT(expect_no_secret_anywhere({&dir(1), &dir(2), &dir(3)}, console_ + carried_), 20u);
  EXPECT_NE(carried_.find("QEL_ZR_S.SIG"), std::string::npos) << "the packages are signed";
}

TEST_F(League, WheelWithoutKeys) {
  // A league without keys converges as before, logs that it is unsigned,
  // and refuses what its routing rules show to be forged.
  make_league(true, {}, false);
  if (path_too_long()) GTEST_SKIP() << "the temporary directory is too deep for a netmail subject";
  join_everyone();
  run(2, "MAINTAIN");
  run(3, "MAINTAIN");
  EXPECT_EQ(deliver_mail(), 2);
  run(1, "MAINTAIN");
  EXPECT_EQ(deliver_mail(), 4);
  run(2, "INBOUND");
  run(3, "INBOUND");
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(handles(n), (std::vector<std::string>{"Alice", "Bob", "Carol"})) << "BBS " << n;
    EXPECT_NE(dir(n).log(0).find("League packages are unsigned: INTERBBS.CFG lists no LinkKey"), std::string::npos);
  }
  EXPECT_EQ(carried_.find("QEL_ZR_S.SIG"), std::string::npos);

  std::vector<std::string> before = states();
  auto package = [&](int stamp, const char* address) {
    std::vector<ZipEntry> e = hostile_members();
    e.push_back({"QEL_ZR_R.DAT", route_record_bytes(stamp, static_cast<int32_t>(plat::now_seconds()))});
    e.push_back({"FROMBBS.DAT", std::string(address) + "\r\n"});
    return make_zip(e);
  };
  arrive(1, "ZR010001.001", package(1, "1:9/99"));  // an outsider at the hub
  arrive(1, "ZR010002.001", package(1, "1:1/2"));   // a member naming the hub as maker
  arrive(3, "ZR030003.001", package(1, "1:1/2"));   // a member naming the coordinator, at another member
  run(1, "INBOUND");
  run(3, "INBOUND");
  EXPECT_EQ(deliver_mail(), 0);
  EXPECT_EQ(states(), before);
  EXPECT_TRUE(refused_on(1, "ZR010001.001", "its sender is no BBS of the league"));
  EXPECT_TRUE(refused_on(1, "ZR010002.001", "its routing stamp names this BBS as its maker"));
  EXPECT_TRUE(refused_on(3, "ZR030003.001", "its routing stamp names BBS 1, whose packages BBS 2 does not pass on"));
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
