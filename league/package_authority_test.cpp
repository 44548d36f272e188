// The attacks of a hostile peer on a three-BBS wagon wheel (1 the
// coordinator and hub, 2 and 3 members), each changing nothing, and what the
// rules still let through.
#include "league/package_authority.h"
#include "league/package_history.h"
#include "league/reset_record.h"

#include <gtest/gtest.h>

#include "doorkit/testing/memory_link.h"
#include "league/league_jobs.h"
#include "platform/file_faults.h"
#include "league/league_test_support.h"
#include "messages/mailbox.h"
#include "records/player_dat_test_support.h"
#include "gamesdk/site.h"
#include "league/league_job.h"
#include "frame/run_state.h"

namespace league_test {
namespace {

std::vector<LeagueNode> wheel() {
  return {make_node("1:1/1", 1, "One BBS", false), make_node("1:1/2", 2, "Two BBS", false),
          make_node("1:1/3", 3, "Three BBS", false)};
}

std::string message_for(const char* handle, const char* real_name, const std::string& text) {
  LeagueMessage m;
  std::snprintf(m.recipient_handle, sizeof m.recipient_handle, "%s", handle);
  std::snprintf(m.recipient_real_name, sizeof m.recipient_real_name, "%s", real_name);
  std::snprintf(m.message.sender_handle, sizeof m.message.sender_handle, "Mallory");
  std::snprintf(m.message.sender_real_name, sizeof m.message.sender_real_name, "Mallory Evil");
  m.message.sender_bbs = 2;
  m.message.text = text;
  return encode_league_message(m);
}

class Authority : public LeagueTest {
 protected:
  void SetUp() override {
    LeagueTest::SetUp();
    od_control.logging_enabled = true;
    od_control.log_file = dir_ + "QEL1.LOG";
    for (TestKey& k : keys_) ASSERT_TRUE(ed25519_make_key(&k.secret, &k.pub));
  }
  // This BBS as `number` of the wheel.
  void be(int number, bool use_keys) {
    become(number, ("1:1/" + std::to_string(number)).c_str(), wheel(), true);
    run_site().keys.clear();
    if (use_keys)
      for (int n = 1; n <= 3; ++n) run_site().keys.push_back({static_cast<int16_t>(n), true, keys_[n].pub});
    // The league's players as every BBS holds them.
    plat::remove_file(dir_ + "PLAYER.DAT");
    save_player(make_player("Alice", "Alice One", 1, 3, 100), 0, TARGET_PLAYER_FILE);
    save_player(make_player("Bob", "Bob Two", 2, 3, 200), 1, TARGET_PLAYER_FILE);
    save_player(make_player("Carol", "Carol Three", 3, 3, 300), 2, TARGET_PLAYER_FILE);
    write_file("INTERBBS.CFG", "the league's own");
    run_site().config.length = 0;
    // Another BBS has taken none of the packages the one before took.
    for (const std::string& path : {history_path(), reset_record_path(), game_path(league_file_name("N.LST"))})
      plat::remove_file(path);
  }
  void arrive(const std::vector<ZipEntry>& entries) { write_file("inbound/ZR030101.001", make_zip(entries)); }
  std::string run() {
    od_test_take_output();
    process_inbound(job);
    return od_test_take_output();
  }
  // What a hostile package would like to change.
  std::vector<ZipEntry> hostile_members() {
    return {{"QEL_ZR_P.DAT", player_bytes({make_player("Bob", "Bob Two", 2, 9, 999999),
                                          make_player("Carol", "Carol Three", 3, 9, 999999),
                                          make_player("Alice", "Alice One", 1, 9, 999999),
                                          make_player("Eve", "Eve Invented", 2, 9, 5)})},
            {"QEL_ZR_M.1", message_for("Alice", "Alice One", "forged")},
            {"QEL_ZR_M.3", message_for("Carol", "Carol Three", "forged")},
            {"QEL_ZR_N.DAT", reset_notice_bytes(RESET_SIGNATURE)},
            {"INTERBBS.CFG", "LinkWith 6:6/6\nLinkNumber 1\n"}};
  }
  void expect_nothing_changed(const std::string& what, const std::string& before) {
    EXPECT_EQ(read_file("PLAYER.DAT"), before) << what;
    EXPECT_TRUE(plat::list_directory(dir_, "*.MSG").empty()) << what;
    EXPECT_EQ(read_file("INTERBBS.CFG"), "the league's own") << what;
    EXPECT_EQ(run_site().config.length, 0) << what;
    EXPECT_TRUE(netmail_destinations().empty()) << what << ": it was passed on";
    EXPECT_TRUE(outbound_copies().empty()) << what;
    EXPECT_TRUE(plat::list_directory(dir_ + "IN/", "*").empty()) << what;
    EXPECT_FALSE(exists("inbound/ZR030101.001")) << what;
    EXPECT_TRUE(exists("REFUSED/ZR030101.001")) << what;
    plat::remove_tree(dir_ + "REFUSED");
  }
  // A stamp's time `t` seconds into a day that ended an hour ago: recent
  // enough for a signed league to take it.
  // A stamp `t` seconds after a moment a day ago, the same moment for the
  // whole test (so that two stamps meant to be equal are).
  int32_t recent(int32_t t) const { return day_ago_ + t; }
  const int32_t day_ago_ = static_cast<int32_t>(plat::now_seconds() - 25 * 3600);
  TestKey keys_[4];
};

TEST_F(Authority, AnUnsignedLeagueRefusesWhatItsRoutingRulesOut) {
  struct Case {
    const char* what;
    int this_bbs;
    const char* from;
    int stamp;
    const char* why;
  } cases[] = {
      {"an outsider at the hub", 1, "1:9/99", 1, "its sender is no BBS of the league"},
      {"an outsider at a member", 3, "1:9/99", 1, "its sender is no BBS of the league"},
      {"a member naming the hub as maker, at the hub", 1, "1:1/2", 1, "its routing stamp names this BBS as its maker"},
      {"a member naming the coordinator as maker, at a member", 3, "1:1/2", 1,
       "its routing stamp names BBS 1, whose packages BBS 2 does not pass on to this BBS"},
      {"a member naming another member as maker", 1, "1:1/2", 3,
       "its routing stamp names BBS 3, whose packages BBS 2 does not pass on to this BBS"},
      {"a maker outside the league", 3, "1:1/1", 9, "its routing stamp names BBS 9, which is no BBS of the league"},
      {"a sender naming this BBS", 3, "1:1/3", 2, "FROMBBS.DAT names this BBS as its sender"},
  };
  for (const Case& c : cases) {
    be(c.this_bbs, false);
    std::string before = read_file("PLAYER.DAT");
    std::vector<ZipEntry> entries = hostile_members();
    entries.push_back({"QEL_ZR_R.DAT", route_record_bytes(c.stamp, 5)});
    entries.push_back({"FROMBBS.DAT", std::string(c.from) + "\n"});
    arrive(entries);
    std::string out = run();
    std::string expected = "Package ZR030101.001 from " + std::string(c.from) + " refused: " + c.why;
    EXPECT_NE(out.find(expected), std::string::npos) << c.what << "\n" << out;
    EXPECT_NE(read_file("QEL1.LOG").find(expected), std::string::npos) << c.what;
    expect_nothing_changed(c.what, before);
  }
}

TEST_F(Authority, ASignedLeagueRefusesWhatItsKeysDoNotProve) {
  const std::vector<ZipEntry> members = hostile_members();
  auto with = [this](std::vector<ZipEntry> e, int stamp, const char* from) {
    e.push_back({"QEL_ZR_R.DAT", route_record_bytes(stamp, recent(5))});
    e.push_back({"FROMBBS.DAT", std::string(from) + "\n"});
    return e;
  };
  auto tampered = [&] {
    std::vector<ZipEntry> e = signed_by(with(members, 2, "1:1/1"), 2, keys_[2]);
    e[0].data[21 + 51 + 4] ^= 1;  // Bob's wealth
    return e;
  };
  struct Case {
    const char* what;
    int this_bbs;
    std::vector<ZipEntry> entries;
    const char* why;
  } cases[] = {
      {"no signature", 3, with(members, 1, "1:1/1"), "it carries no signature, and the league is signed"},
      {"a member's package signed as the coordinator's", 3, signed_by(with(members, 1, "1:1/1"), 1, keys_[2]),
       "its signature is not BBS 1's"},
      {"the coordinator's stamp under a member's signature", 3, signed_by(with(members, 1, "1:1/1"), 2, keys_[2]),
       "its routing stamp names BBS 1, but BBS 2 signed it"},
      {"a tampered member", 3, tampered(), "its member QEL_ZR_P.DAT is not as it was signed"},
      {"a member added on the way", 3,
       [&] {
         auto e = signed_by(with({{"QEL_ZR_M.3", "x"}}, 2, "1:1/1"), 2, keys_[2]);
         e.push_back({"QEL_ZR_N.DAT", reset_notice_bytes(RESET_SIGNATURE)});
         return e;
       }(),
       "its member QEL_ZR_N.DAT is not signed"},
      {"an outsider's signature", 1, signed_by(with(members, 2, "1:9/99"), 2, keys_[2]),
       "its sender is no BBS of the league"},
      {"a damaged signature member", 3, [&] {
         auto e = with(members, 2, "1:1/1");
         e.push_back({"QEL_ZR_S.SIG", "QEL_ZR package signature 1\ngarbage\n"});
         return e;
       }(),
       "its signature is damaged"},
      {"this BBS's own package come back", 3, signed_by(with(members, 3, "1:1/1"), 3, keys_[3]),
       "it was made by this BBS"},
  };
  for (const Case& c : cases) {
    be(c.this_bbs, true);
    std::string before = read_file("PLAYER.DAT");
    arrive(c.entries);
    std::string out = run();
    EXPECT_NE(out.find(std::string(" refused: ") + c.why), std::string::npos) << c.what << "\n" << out;
    expect_nothing_changed(c.what, before);
  }
}

TEST_F(Authority, AMembersSignedPackageOrdersNothingAndSpeaksForItsOwnPlayersOnly) {
  be(3, true);
  // Signed by BBS 2 as its own: taken, but its reset notice, its
  // INTERBBS.CFG and its records of other BBSs' players are not.
  std::vector<ZipEntry> entries = hostile_members();
  entries.push_back({"QEL_ZR_R.DAT", route_record_bytes(2, recent(5))});
  entries = signed_by(entries, 2, keys_[2]);
  entries.push_back({"FROMBBS.DAT", "1:1/1\n"});
  arrive(entries);
  std::string out = run();
  EXPECT_NE(out.find("a reset notice in a package not made by the League Coordinator"), std::string::npos) << out;
  EXPECT_EQ(run_site().config.length, 0);
  EXPECT_EQ(read_file("INTERBBS.CFG"), "the league's own");
  std::vector<PlayerRecord> now = player_dat::records_of(read_file("PLAYER.DAT"));
  ASSERT_EQ(now.size(), 4u);
  EXPECT_EQ(now[0].wealth, 100u) << "Alice of BBS 1 is not BBS 2's to change";
  EXPECT_EQ(now[1].wealth, 999999u) << "Bob is BBS 2's";
  EXPECT_EQ(now[2].wealth, 300u) << "Carol is this BBS's own";
  EXPECT_STREQ(now[3].handle, "Eve");
  std::string box = read_file("2.MSG");
  EXPECT_NE(box.find("forged"), std::string::npos) << "a member may write to Carol";
  EXPECT_FALSE(exists("REFUSED/ZR030101.001"));
}

TEST_F(Authority, TheCoordinatorsSignatureCarriesItsOrdersThroughAnyForwarder) {
  int32_t made = recent(5);
  for (bool wagon_wheel : {true, false}) {
    be(3, true);
    if (!wagon_wheel) {
      // The chain 1 - 2 - 3: BBS 2 passes the coordinator's packages on.
      run_site().wagon_wheel = false;
      run_site().netmail.nodes[1].linked = 1;
    }
    std::vector<ZipEntry> entries = {{"QEL_ZR_N.DAT", reset_notice_bytes(RESET_SIGNATURE)},
                                     {"INTERBBS.CFG", "the coordinator's new one"},
                                     {"QEL_ZR_R.DAT", route_record_bytes(1, ++made)}};
    entries = signed_by(entries, 1, keys_[1]);
    entries.push_back({"FROMBBS.DAT", wagon_wheel ? "1:1/1\n" : "1:1/2\n"});
    arrive(entries);
    std::string out = run();
    EXPECT_NE(out.find("Forced reset message found"), std::string::npos) << out;
    EXPECT_FALSE(exists("PLAYER.DAT")) << "the tournament was reset";
    EXPECT_EQ(read_file("INTERBBS.CFG"), "the coordinator's new one") << wagon_wheel;
  }
}

TEST_F(Authority, TheCoordinatorsResetCountsOnce) {
  // A member kept the coordinator's signed reset package and sends it again
  // later, straight to another member under the hub's address.
  be(3, true);
  std::vector<ZipEntry> entries = {{"QEL_ZR_N.DAT", reset_notice_bytes(RESET_SIGNATURE)},
                                   {"QEL_ZR_R.DAT", route_record_bytes(1, recent(1000))}};
  std::string package = make_zip([&] {
    auto e = signed_by(entries, 1, keys_[1]);
    e.push_back({"FROMBBS.DAT", "1:1/1\n"});
    return e;
  }());
  write_file("inbound/ZR030101.001", package);
  EXPECT_NE(run().find("Forced reset message found"), std::string::npos);
  EXPECT_FALSE(exists("PLAYER.DAT")) << "the tournament was reset";
  // Sent again it is a repeat.  Made again with the same stamp (other bytes,
  // so the history does not know it), or stamped a moment earlier (within
  // what differing clocks allow, so it is not refused as older than the
  // reset), its notice is no newer than the one taken.
  struct Again {
    const char* what;
    int32_t made;
    bool other_bytes;
    const char* why;
  } agains[] = {{"the same package", 1000, false, "was taken before"},
                {"the same stamp, other bytes", 1000, true, "a reset notice older than the last one taken"},
                {"an earlier stamp", 999, false, "a reset notice older than the last one taken"}};
  for (const Again& a : agains) {
    save_player(make_player("Dan", "Dan New", 3, 1, 10), 0, TARGET_PLAYER_FILE);
    std::string before = read_file("PLAYER.DAT");
    std::vector<ZipEntry> again = entries;
    again[1].data = route_record_bytes(1, recent(a.made));
    if (a.other_bytes) again.push_back({"QEL_ZR_M.2", message_for("Bob", "Bob Two", "hello")});
    auto e = signed_by(again, 1, keys_[1]);
    e.push_back({"FROMBBS.DAT", "1:1/1\n"});
    write_file("inbound/ZR030101.001", make_zip(e));
    std::string out = run();
    EXPECT_NE(out.find(a.why), std::string::npos) << a.what << out;
    EXPECT_EQ(out.find("Forced reset message found"), std::string::npos) << a.what;
    EXPECT_EQ(read_file("PLAYER.DAT"), before) << a.what;
  }
  // The coordinator's next reset, made later, counts.
  entries[1].data = route_record_bytes(1, recent(2000));
  auto e = signed_by(entries, 1, keys_[1]);
  e.push_back({"FROMBBS.DAT", "1:1/1\n"});
  write_file("inbound/ZR030101.001", make_zip(e));
  EXPECT_NE(run().find("Forced reset message found"), std::string::npos);
}

TEST_F(Authority, OneRealNameOnTwoBbssIsTwoPlayers) {
  be(1, false);  // the hub, which hears from both
  plat::remove_file(dir_ + "PLAYER.DAT");
  save_player(make_player("Ann", "Ann Same", 1, 1, 10), 0, TARGET_PLAYER_FILE);
  for (int from : {2, 3, 2}) {
    arrive({{"QEL_ZR_P.DAT", player_bytes({make_player(from == 2 ? "Annie" : "Anna", "ANN SAME",
                                                       static_cast<int16_t>(from), 2, 100u * from)})},
            {"QEL_ZR_R.DAT", route_record_bytes(from, 5)},
            {"FROMBBS.DAT", "1:1/" + std::to_string(from) + "\n"}});
    run();
  }
  std::vector<PlayerRecord> now = player_dat::records_of(read_file("PLAYER.DAT"));
  ASSERT_EQ(now.size(), 3u);
  EXPECT_STREQ(now[0].handle, "Ann");
  EXPECT_EQ(now[0].home_bbs, 1);
  EXPECT_STREQ(now[1].handle, "Annie");
  EXPECT_EQ(now[1].home_bbs, 2);
  EXPECT_STREQ(now[2].handle, "Anna");
  EXPECT_EQ(now[2].home_bbs, 3);

  // A message for this BBS's Ann goes to her, not to BBS 2's Ann of the same
  // handle and name (listed first, being wealthier).
  plat::remove_file(dir_ + "PLAYER.DAT");
  save_player(make_player("Ann", "Ann Same", 1, 1, 10), 0, TARGET_PLAYER_FILE);
  save_player(make_player("Ann", "Ann Same", 2, 1, 900), 1, TARGET_PLAYER_FILE);
  arrive({{"QEL_ZR_M.1", message_for("Ann", "Ann Same", "for the Ann of BBS 1")},
          {"QEL_ZR_R.DAT", route_record_bytes(2, 5)},
          {"FROMBBS.DAT", "1:1/2\n"}});
  run();
  EXPECT_NE(read_file("0.MSG").find("for the Ann of BBS 1"), std::string::npos);
  EXPECT_FALSE(exists("1.MSG"));
}

TEST_F(Authority, ASignedPackageHoldsThroughTheHub) {
  // BBS 2 makes and signs a package; the hub takes it and passes it on; BBS
  // 3 takes the copy the hub sent.  One directory plays the three parts.
  be(2, true);
  plat::remove_file(dir_ + "PLAYER.DAT");
  save_player(make_player("Bob", "Bob Two", 2, 3, 222), 0, TARGET_PLAYER_FILE);
  write_file("QEL_ZR.KEY", league_key_file_text(keys_[2].secret, keys_[2].pub));
  od_test_take_output();
  make_outbound_packages(job, 1);
  std::string out = od_test_take_output();
  EXPECT_NE(out.find("Signed as BBS 2"), std::string::npos) << out;
  std::vector<std::string> copies = outbound_copies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(zip_members(dir_ + "OUTBOUND/" + copies[0]),
            (std::vector<std::string>{"FROMBBS.DAT", "QEL_ZR_P.DAT", "QEL_ZR_R.DAT", "QEL_ZR_S.SIG"}));
  std::string package = read_file("OUTBOUND/" + copies[0]);
  plat::remove_file(dir_ + "OUTBOUND/" + copies[0]);
  for (int n = 1; n < 10; ++n) plat::remove_file(dir_ + "netmail/" + std::to_string(n) + ".msg");

  be(1, true);
  plat::remove_file(dir_ + "QEL_ZR.KEY");
  write_file("inbound/ZR010101.001", package);
  out = run();
  EXPECT_EQ(out.find("refused"), std::string::npos) << out;
  EXPECT_EQ(player_dat::records_of(read_file("PLAYER.DAT"))[1].wealth, 222u);
  copies = outbound_copies();
  ASSERT_EQ(copies.size(), 1u);
  std::string forwarded = read_file("OUTBOUND/" + copies[0]);
  plat::remove_file(dir_ + "OUTBOUND/" + copies[0]);

  be(3, true);
  write_file("inbound/ZR030101.001", forwarded);
  out = run();
  EXPECT_EQ(out.find("refused"), std::string::npos) << out;
  EXPECT_EQ(player_dat::records_of(read_file("PLAYER.DAT"))[1].wealth, 222u);
}

// In a signed league a package that cannot be signed is not sent: the
// league would refuse it and its messages would be lost.  Its files wait,
// the job fails, and the first run that can sign sends it, once.
TEST_F(Authority, APackageThatCannotBeSignedWaitsForARunThatCanSignIt) {
  struct Case {
    const char* what;
    const char* key_file;  // nullptr: none
    bool full_disk;        // no room for the signature
    const char* said;
  } cases[] = {
      {"no key", nullptr, false, "This BBS has no league signing key"},
      {"a damaged key", "QEL_ZR league key 1\nsecret 00\n", false, "is damaged: the package cannot be signed"},
      {"a full disk", "", true, "The package could not be signed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    be(2, true);
    empty_game_directory();
    begin_new_job();
    const std::string good_key = league_key_file_text(keys_[2].secret, keys_[2].pub);
    if (c.key_file) write_file("QEL_ZR.KEY", *c.key_file ? c.key_file : good_key);
    write_file("OUT/QEL_ZR_M.3", message_for("Carol", "Carol Three", "first"));
    od_test_take_output();
    {
      plat::FileFaults faults;
      if (c.full_disk) faults.fail(plat::full_disk(".zr-sign-"));
      make_outbound_packages(job, 0);
    }
    std::string out = od_test_take_output();
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    EXPECT_NE(out.find("The package is not sent unsigned"), std::string::npos) << out;
    EXPECT_NE(read_file("QEL1.LOG").find("Outbound package not signed, so not sent"), std::string::npos);
    EXPECT_TRUE(run_job().report.failed());
    EXPECT_TRUE(outbound_copies().empty());
    EXPECT_TRUE(netmail_destinations().empty());
    // A caller writes another message meanwhile; a second run that still
    // cannot sign sends nothing either, and makes nothing new.
    write_file("OUT/QEL_ZR_M.3", read_file("OUT/QEL_ZR_M.3") + message_for("Carol", "Carol Three", "second"));
    begin_new_job();
    {
      plat::FileFaults faults;
      if (c.full_disk) faults.fail(plat::full_disk(".zr-sign-"));
      make_outbound_packages(job, 0);
    }
    EXPECT_TRUE(run_job().report.failed());
    EXPECT_TRUE(outbound_copies().empty());

    // With the key whole and room on the disk: each message goes once, signed.
    write_file("QEL_ZR.KEY", good_key);
    begin_new_job();
    make_outbound_packages(job, 0);
    make_outbound_packages(job, 0);
    EXPECT_FALSE(run_job().report.failed());
    std::vector<std::string> copies = outbound_copies();
    std::string sent;
    for (const std::string& copy : copies) {
      std::vector<std::string> members = zip_members(dir_ + "OUTBOUND/" + copy);
      EXPECT_EQ(members, (std::vector<std::string>{"FROMBBS.DAT", "QEL_ZR_M.3", "QEL_ZR_R.DAT", "QEL_ZR_S.SIG"}));
      plat::make_directory(dir_ + "check");
      ASSERT_TRUE(plat::spawn_wait({"unzip", "-qq", "-o", dir_ + "OUTBOUND/" + copy, "QEL_ZR_M.3", "-d", dir_ + "check"}, true).started);
      sent += read_file("check/QEL_ZR_M.3");
      plat::remove_tree(dir_ + "check");
    }
    EXPECT_EQ(copies.size(), 2u) << "the first package, then the message written after it";
    EXPECT_EQ(netmail_destinations(), (std::vector<int>{1, 1})) << "each announced to the hub";
    for (const char* text : {"first", "second"}) {
      size_t at = sent.find(text);
      EXPECT_NE(at, std::string::npos) << text;
      EXPECT_EQ(sent.find(text, at + 1), std::string::npos) << text << " went twice";
    }
    EXPECT_TRUE(plat::list_directory(dir_ + "OUT/", "*").empty());
    EXPECT_FALSE(plat::is_directory(dir_ + "OUTBOUND/PACKING"));
  }
}

// Without keys nothing changes: a BBS without a key sends unsigned.
TEST_F(Authority, AnUnsignedLeagueSendsUnsigned) {
  be(2, false);
  write_file("OUT/QEL_ZR_M.3", message_for("Carol", "Carol Three", "hi"));
  make_outbound_packages(job, 0);
  std::vector<std::string> copies = outbound_copies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(zip_members(dir_ + "OUTBOUND/" + copies[0]),
            (std::vector<std::string>{"FROMBBS.DAT", "QEL_ZR_M.3", "QEL_ZR_R.DAT"}));
  EXPECT_FALSE(run_job().report.failed());
}

// The coordinator's extras, in a package of `maker` (stamped, and signed by
// it in a signed league) that BBS `from` hands over.
TEST_F(Authority, InASignedLeagueOnlyTheCoordinatorsSignatureCarriesItsExtras) {
  struct Case {
    const char* what;
    bool signed_league;
    int maker;
    const char* from;
    bool placed;
  } cases[] = {
      {"a member's package the coordinator's hub forwards", true, 2, "1:1/1", false},
      {"the coordinator's package a member forwards", true, 1, "1:1/2", true},
      {"without keys, from the coordinator", false, 1, "1:1/1", true},
  };
  const std::vector<ZipEntry> extras = {{"PLAYINFO.DAT", "their players"},  {"NEWDATA.DAT", "their data"},
                                        {"TOOL.EXE", "MZ a program"},       {"NEWS.ANS", "their screen"},
                                        {"INTERBBS.CFG", "LinkWith 6:6/6\n"}, {"QEL_ZR_N.DAT", reset_notice_bytes(RESET_SIGNATURE)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    be(3, c.signed_league);
    for (const char* name : {"PLAYINFO.DAT", "NEWDATA.DAT", "NEWS.ANS"}) plat::remove_file(dir_ + name);
    std::string before = read_file("PLAYER.DAT");
    std::vector<ZipEntry> entries = extras;
    entries.push_back({"QEL_ZR_R.DAT", route_record_bytes(c.maker, recent(10))});
    if (c.signed_league) entries = signed_by(entries, c.maker, keys_[c.maker]);
    entries.push_back({"FROMBBS.DAT", std::string(c.from) + "\n"});
    arrive(entries);
    run();
    EXPECT_FALSE(exists("REFUSED/ZR030101.001"));
    EXPECT_EQ(exists("PLAYINFO.DAT"), c.placed);
    EXPECT_EQ(exists("NEWDATA.DAT"), c.placed);
    EXPECT_EQ(exists("NEWS.ANS"), c.placed);
    EXPECT_EQ(exists("IN/TOOL.EXE"), c.placed);
    EXPECT_EQ(read_file("INTERBBS.CFG") == "LinkWith 6:6/6\n", c.placed);
    EXPECT_EQ(exists("PLAYER.DAT"), !c.placed) << "the coordinator's reset";
    if (!c.placed) {
      EXPECT_EQ(read_file("PLAYER.DAT"), before);
      EXPECT_TRUE(plat::list_directory(dir_ + "IN/", "*").empty());
    }
    plat::remove_file(dir_ + "IN/TOOL.EXE");
  }
}

// Where a package goes on, by the league's routing rules with its signed
// maker as the BBS it comes from, whatever FROMBBS.DAT names: a hub passes a
// member's package to every other member; along links it goes on away from
// the BBS that handed it over, and never back to its maker.
TEST_F(Authority, ASignedPackageGoesOnByItsMakerWhateverFromBbsSays) {
  struct Case {
    const char* what;
    int this_bbs;
    bool wheel;
    int maker;
    const char* from;
    std::vector<int> to;
  } cases[] = {
      {"the hub, from the maker", 1, true, 2, "1:1/2", {3}},
      {"the hub, FROMBBS.DAT naming the other member", 1, true, 2, "1:1/3", {3}},
      {"a chain's middle, from the maker", 2, false, 1, "1:1/1", {3}},
      {"a chain's middle, handed over by the maker's far side", 2, false, 3, "1:1/1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    be(c.this_bbs, true);
    plat::remove_file(dir_ + "netmail/1.msg");
    if (!c.wheel) {
      run_site().wagon_wheel = false;  // the chain 1 - 2 - 3
      run_site().netmail.nodes[0].linked = 1;
      run_site().netmail.nodes[2].linked = 1;
    }
    std::vector<ZipEntry> entries = {{"QEL_ZR_R.DAT", route_record_bytes(c.maker, recent(20))}};
    entries = signed_by(entries, c.maker, keys_[c.maker]);
    entries.push_back({"FROMBBS.DAT", std::string(c.from) + "\n"});
    arrive(entries);
    std::string out = run();
    EXPECT_EQ(out.find("refused"), std::string::npos) << out;
    EXPECT_EQ(netmail_destinations(), c.to);
    for (const std::string& copy : outbound_copies()) plat::remove_file(dir_ + "OUTBOUND/" + copy);
  }
}

// A BBS speaks for its own players only: a message whose sender is of
// another BBS than the package's maker is refused, the rest delivered.
TEST_F(Authority, AMessageCountsOnlyFromAPlayerOfThePackagesMaker) {
  auto from_bbs = [](int bbs, const std::string& text) {
    LeagueMessage m;
    std::snprintf(m.recipient_handle, sizeof m.recipient_handle, "Carol");
    std::snprintf(m.recipient_real_name, sizeof m.recipient_real_name, "Carol Three");
    std::snprintf(m.message.sender_handle, sizeof m.message.sender_handle, "Alice");
    std::snprintf(m.message.sender_real_name, sizeof m.message.sender_real_name, "Alice One");
    m.message.sender_bbs = static_cast<int16_t>(bbs);
    m.message.text = text;
    return encode_league_message(m);
  };
  for (bool signed_league : {true, false}) {
    SCOPED_TRACE(signed_league ? "signed" : "unsigned");
    be(3, signed_league);
    plat::remove_file(dir_ + "2.MSG");
    plat::remove_file(dir_ + "QEL1.LOG");
    std::vector<ZipEntry> entries = {
        {"QEL_ZR_M.3", from_bbs(2, "from BBS 2") + from_bbs(1, "claims BBS 1") + from_bbs(2, "again from BBS 2")},
        {"QEL_ZR_R.DAT", route_record_bytes(2, recent(30))}};
    if (signed_league) entries = signed_by(entries, 2, keys_[2]);
    entries.push_back({"FROMBBS.DAT", "1:1/1\n"});
    arrive(entries);
    std::string out = run();
    std::string box = read_file("2.MSG");
    EXPECT_NE(box.find("from BBS 2"), std::string::npos);
    EXPECT_NE(box.find("again from BBS 2"), std::string::npos);
    EXPECT_EQ(box.find("claims BBS 1"), std::string::npos);
    EXPECT_NE(out.find("Refused: the message to Carol from Alice of One BBS in a package made by Two BBS"),
              std::string::npos)
        << out;
    EXPECT_NE(read_file("QEL1.LOG").find(
                  "League message refused: it claims Alice of BBS 1 as its sender, but BBS 2 made the package"),
              std::string::npos);
  }
}

// A signed package is dated by its signed stamp: one older than the history
// remembers is refused before the history is asked, so a genuine package
// kept and sent again a year on is not taken twice.
TEST_F(Authority, ASignedPackageOlderThanTheHistoryRemembersIsRefused) {
  const int64_t now = plat::now_seconds();
  struct Case {
    const char* what;
    bool stamped;
    int64_t age;
    bool taken;
  } cases[] = {
      {"made just inside the keep time", true, HISTORY_KEEP_SECONDS - 600, true},
      {"made just past the keep time", true, HISTORY_KEEP_SECONDS + 600, false},
      {"two years old", true, 2 * HISTORY_KEEP_SECONDS, false},
      {"without a stamp", false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    be(3, true);
    plat::remove_file(dir_ + "2.MSG");
    std::string before = read_file("PLAYER.DAT");
    std::vector<ZipEntry> entries = {{"QEL_ZR_M.3", message_for("Carol", "Carol Three", "a year on")}};
    if (c.stamped) entries.push_back({"QEL_ZR_R.DAT", route_record_bytes(2, static_cast<int32_t>(now - c.age))});
    entries = signed_by(entries, 2, keys_[2]);
    entries.push_back({"FROMBBS.DAT", "1:1/1\n"});
    arrive(entries);
    std::string out = run();
    EXPECT_EQ(exists("2.MSG"), c.taken) << out;
    if (c.taken) continue;
    const char* why = c.stamped ? "longer ago than packages are remembered here (366 days)"
                                : "it carries no routing stamp, which a signed package must";
    EXPECT_NE(out.find(why), std::string::npos) << out;
    EXPECT_NE(read_file("QEL1.LOG").find(why), std::string::npos);
    EXPECT_FALSE(plat::file_exists(history_path())) << "the history was asked";
    expect_nothing_changed(c.what, before);
  }
}

TEST(PackageAge, TooOldJustPastTheKeepTime) {
  const int64_t now = 2000000000;
  EXPECT_FALSE(package_too_old(static_cast<int32_t>(now - HISTORY_KEEP_SECONDS), now));
  EXPECT_TRUE(package_too_old(static_cast<int32_t>(now - HISTORY_KEEP_SECONDS - 1), now));
  EXPECT_FALSE(package_too_old(static_cast<int32_t>(now + 3600), now)) << "a clock ahead";
}

TEST_F(Authority, TheMaintenanceSaysWhatKeepsTheLeaguesPackagesOut) {
  struct Case {
    const char* what;
    bool signed_league;
    bool key_file;
    int listed_own;  // the key listed for this BBS: 2 its own, 3 another
    const char* line;
  } cases[] = {
      {"unsigned", false, false, 2, "League packages are unsigned: INTERBBS.CFG lists no LinkKey"},
      {"no key file", true, false, 2, "This BBS has no league signing key (run KEYGEN)"},
      {"another key listed", true, true, 3, "INTERBBS.CFG does not list this BBS's key (LinkKey "},
  };
  for (const Case& c : cases) {
    be(2, c.signed_league);
    if (c.signed_league) run_site().keys[1].key = keys_[c.listed_own].pub;
    plat::remove_file(dir_ + "QEL_ZR.KEY");
    if (c.key_file) write_file("QEL_ZR.KEY", league_key_file_text(keys_[2].secret, keys_[2].pub));
    plat::remove_file(dir_ + "QEL1.LOG");
    report_league_signing(job);
    EXPECT_NE(read_file("QEL1.LOG").find(c.line), std::string::npos) << c.what << "\n" << read_file("QEL1.LOG");
  }
  // A BBS of the league without a usable key is named.
  be(2, true);
  run_site().keys[2].usable = false;
  write_file("QEL_ZR.KEY", league_key_file_text(keys_[2].secret, keys_[2].pub));
  plat::remove_file(dir_ + "QEL1.LOG");
  report_league_signing(job);
  std::string log = read_file("QEL1.LOG");
  EXPECT_NE(log.find("INTERBBS.CFG has no usable LinkKey for BBS 3 (Three BBS): its packages are refused"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("BBS 1 ("), std::string::npos) << log;
}

}  // namespace
}  // namespace league_test
