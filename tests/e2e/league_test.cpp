// A league of three BBSs run by the real program with a small mailer in
// between (tests/e2e/league_fixture.h).  The leagues are signed (KEYGEN on
// every BBS, the keys in INTERBBS.CFG) but for one without keys; a hostile
// peer's packages change nothing on any BBS.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

#include "gamesdk/league_keys.h"
#include "gamesdk/netmail/netmail.h"
#include "league/league_test_support.h"
#include "league/package_history.h"
#include "messages/mailbox.h"
#include "platform/platform.h"
#include "records/player_dat_test_support.h"
#include "records/player_record.h"
#include "tests/e2e/league_fixture.h"
#include "tests/e2e/league_secrets.h"
#include "tests/harness/harness.h"

namespace harness {
namespace {

using league_test::make_player;
using league_test::make_zip;
using league_test::player_bytes;
using league_test::reset_notice_bytes;
using league_test::route_record_bytes;
using league_test::signed_by;
using league_test::TestKey;
using league_test::ZipEntry;

class League : public MailedLeague {
 protected:
  // A message from Bob on BBS 2 to Carol on BBS 3, waiting in BBS 2's OUT.
  void bob_writes_to_carol() {
    dir(2).write_file("OUT/QEL_ZR_M.3", message_from_bob_to_carol("Hello Carol, greetings from BBS 2.\r\n"));
  }

  static std::string message_from_bob_to_carol(const char* text) { return message_to_carol("Bob", "Bob Two", 2, text); }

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
  run(1, "INBOUND");
  run(3, "INBOUND");
  EXPECT_EQ(deliver_mail(), 0) << "a refused package went on";
  EXPECT_EQ(states(), before) << "a hostile package changed a BBS";
  EXPECT_TRUE(refused_on(1, "ZR010001.001", "from 1:9/99 refused: its sender is no BBS of the league"));
  EXPECT_TRUE(refused_on(1, "ZR010002.001", "refused: its signature is not BBS 1's"));
  EXPECT_TRUE(refused_on(3, "ZR030003.001", "refused: its routing stamp names BBS 1, but BBS 2 signed it"));
  EXPECT_TRUE(refused_on(1, "ZR010004.001", "refused: its member QEL_ZR_P.DAT is not as it was signed"));

  // A member's own, valid package that speaks for other BBSs' players: it is
  // taken and passed on (its stamp goes into ROUTEINF.DAT), and its forged
  // records change nobody.
  std::vector<std::string> players_before;
  for (int n = 1; n <= 3; ++n) players_before.push_back(dir(n).read_file("PLAYER.DAT"));
  arrive(1, "ZR010005.001",
         from(signed_by({{"QEL_ZR_P.DAT", player_bytes({make_player("Carol", "Carol Three", 3, 99, 999999),
                                                       make_player("Alice", "Alice One", 1, 99, 999999)})},
                         {"QEL_ZR_R.DAT", route_record_bytes(2, static_cast<int32_t>(plat::now_seconds()))}},
                        2, two),
              "1:1/2"));
  run(1, "INBOUND");
  EXPECT_EQ(deliver_mail(), 1) << "the valid package goes on, to the other member";
  run(3, "INBOUND");
  EXPECT_EQ(deliver_mail(), 0);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(dir(n).read_file("PLAYER.DAT"), players_before[n - 1]) << "BBS " << n;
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
  coordinator_resets_the_league();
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

// A signed member gone bad, and a BBS that cannot sign: nothing changes.
TEST_F(League, GoneBad) {
  // A signed wheel in its ordinary life, everyone known everywhere.
  make_league(true, {});
  if (path_too_long()) GTEST_SKIP() << "the temporary directory is too deep for a netmail subject";
  join_everyone();
  bob_writes_to_carol();
  for (int n : {2, 3, 1}) run(n, "MAINTAIN");
  deliver_mail();
  for (int n : {1, 2, 3}) run(n, "INBOUND");
  deliver_mail();
  for (int n : {2, 3}) run(n, "INBOUND");
  expect_everyone_everywhere();
  // What a package may change: every file of the game directory and of IN
  // but the stamps it leaves (ROUTEINF.DAT, FROMBBS.DAT), the history, the
  // league table's note of how each BBS's packages come signed (QEL_ZR_L.DAT,
  // which tells the sysop of the forgeries) and the logs.
  auto all_files = [&] {
    std::map<std::string, std::string> files;
    for (int n = 1; n <= 3; ++n) {
      const std::string bbs = "BBS " + std::to_string(n) + " ";
      for (const std::string& f : dir(n).list_files())
        if (f != "ROUTEINF.DAT" && f != "FROMBBS.DAT" && f != "QEL_ZR_H.DAT" && f != "QEL_ZR_L.DAT" &&
            f != "REFUSED" && f.find(".LOG") == std::string::npos)
          files[bbs + f] = dir(n).read_file(f);
      for (const std::string& f : dir(n).list_files("IN")) files[bbs + "IN/" + f] = dir(n).read_file("IN/" + f);
    }
    return files;
  };
  // The names of the files that differ, never their contents (a key is one).
  auto changed = [](const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::string names;
    for (const auto& [name, bytes] : a)
      if (!b.count(name) || b.at(name) != bytes) names += name + " ";
    for (const auto& [name, bytes] : b)
      if (!a.count(name)) names += name + " ";
    return names;
  };
  TestKey two;
  key_of(2, &two);
  auto bobs = [&](std::vector<ZipEntry> e, int64_t made) {
    e.push_back({"QEL_ZR_R.DAT", route_record_bytes(2, static_cast<int32_t>(made))});
    e = signed_by(e, 2, two);
    e.push_back({"FROMBBS.DAT", "1:1/2\r\n"});
    return make_zip(e);
  };
  const int64_t now = plat::now_seconds();
  std::map<std::string, std::string> before = all_files();
  // BBS 2 signs the coordinator's extras as its own ...
  arrive(1, "ZR010001.001", bobs({{"PLAYINFO.DAT", "theirs"}, {"NEWDATA.DAT", "theirs"}, {"TOOL.EXE", "MZ"},
                                  {"NEWS.ANS", "a screen"}},
                                 now));
  // ... a message "from" Alice of BBS 1 ...
  arrive(1, "ZR010002.001", bobs({{"QEL_ZR_M.3", message_to_carol("Alice", "Alice One", 1, "Not from me.\r\n")}}, now + 1));
  // ... and a genuine package of its own, kept a year and a day and sent again.
  arrive(1, "ZR010003.001", bobs({{"QEL_ZR_M.3", forged_message_for_carol()}}, now - HISTORY_KEEP_SECONDS - 60));
  run(1, "INBOUND");
  EXPECT_EQ(deliver_mail(), 2) << "the two taken go on to the other member";
  run(3, "INBOUND");
  EXPECT_EQ(deliver_mail(), 0);
  EXPECT_EQ(changed(before, all_files()), "") << "a member gone bad changed a BBS";
  EXPECT_TRUE(refused_on(1, "ZR010003.001", "longer ago than packages are remembered here"));
  EXPECT_NE(dir(3).log(0).find("League message refused: it claims Alice of BBS 1 as its sender, but BBS 2 made the "
                               "package"),
            std::string::npos);

  // BBS 2's key is damaged: its package is not sent unsigned, and nothing
  // changes anywhere until it can sign.
  const std::string key = dir(2).read_file("QEL_ZR.KEY");
  dir(2).write_file("QEL_ZR.KEY", "damaged\n");
  bob_writes_to_carol();
  before = all_files();
  run(2, "OUTBOUND", 1);
  EXPECT_EQ(deliver_mail(), 0);
  EXPECT_EQ(changed(before, all_files()), "");
  EXPECT_NE(dir(2).log(0).find("Outbound package not signed, so not sent"), std::string::npos);
  dir(2).write_file("QEL_ZR.KEY", key);
  run(2, "OUTBOUND");
  run(2, "OUTBOUND");
  EXPECT_EQ(dir(2).list_files("netmail").size(), 1u) << "the waiting package goes out once";
  EXPECT_EQ(dir(2).list_files("OUTBOUND").size(), 1u);
  EXPECT_FALSE(dir(2).exists("OUTBOUND/PACKING"));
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
