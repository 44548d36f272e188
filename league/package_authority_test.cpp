// The attacks of a hostile peer on a three-BBS wagon wheel (1 the
// coordinator and hub, 2 and 3 members), each changing nothing, and what the
// rules still let through.
#include "league/package_authority.h"
#include "league/package_history.h"
#include "league/reset_record.h"

#include <gtest/gtest.h>

#include "doorkit/testing/memory_link.h"
#include "league/league_jobs.h"
#include "league/league_test_support.h"
#include "messages/mailbox.h"
#include "records/player_dat_test_support.h"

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
    league_keys.clear();
    if (use_keys)
      for (int n = 1; n <= 3; ++n) league_keys.push_back({static_cast<int16_t>(n), true, keys_[n].pub});
    // The league's players as every BBS holds them.
    plat::remove_file(dir_ + "PLAYER.DAT");
    save_player(make_player("Alice", "Alice One", 1, 3, 100), 0, TARGET_PLAYER_FILE);
    save_player(make_player("Bob", "Bob Two", 2, 3, 200), 1, TARGET_PLAYER_FILE);
    save_player(make_player("Carol", "Carol Three", 3, 3, 300), 2, TARGET_PLAYER_FILE);
    write_file("INTERBBS.CFG", "the league's own");
    game_config.length = 0;
    // Another BBS has taken none of the packages the one before took.
    for (const std::string& path : {history_path(), reset_record_path(), game_path(league_file_name("N.LST"))})
      plat::remove_file(path);
  }
  void arrive(const std::vector<ZipEntry>& entries) { write_file("inbound/ZR030101.001", make_zip(entries)); }
  std::string run() {
    od_test_take_output();
    process_inbound();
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
    EXPECT_EQ(game_config.length, 0) << what;
    EXPECT_TRUE(netmail_destinations().empty()) << what << ": it was passed on";
    EXPECT_TRUE(outbound_copies().empty()) << what;
    EXPECT_TRUE(plat::list_directory(dir_ + "IN/", "*").empty()) << what;
    EXPECT_FALSE(exists("inbound/ZR030101.001")) << what;
    EXPECT_TRUE(exists("REFUSED/ZR030101.001")) << what;
    plat::remove_tree(dir_ + "REFUSED");
  }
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
  auto with = [](std::vector<ZipEntry> e, int stamp, const char* from) {
    e.push_back({"QEL_ZR_R.DAT", route_record_bytes(stamp, 5)});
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
  entries.push_back({"QEL_ZR_R.DAT", route_record_bytes(2, 5)});
  entries = signed_by(entries, 2, keys_[2]);
  entries.push_back({"FROMBBS.DAT", "1:1/1\n"});
  arrive(entries);
  std::string out = run();
  EXPECT_NE(out.find("a reset notice in a package not made by the League Coordinator"), std::string::npos) << out;
  EXPECT_EQ(game_config.length, 0);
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
  int32_t made = 5;
  for (bool wagon_wheel : {true, false}) {
    be(3, true);
    if (!wagon_wheel) {
      // The chain 1 - 2 - 3: BBS 2 passes the coordinator's packages on.
      use_wagon_wheel = false;
      netmail_context.nodes[1].linked = 1;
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
                                   {"QEL_ZR_R.DAT", route_record_bytes(1, 1000)}};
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
    again[1].data = route_record_bytes(1, a.made);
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
  entries[1].data = route_record_bytes(1, 2000);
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
  make_outbound_packages(1);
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

TEST_F(Authority, WithoutItsKeyABbsOfASignedLeagueIsToldSo) {
  be(2, true);
  od_test_take_output();
  make_outbound_packages(1);
  std::string out = od_test_take_output();
  EXPECT_NE(out.find("This BBS has no league signing key"), std::string::npos) << out;
  std::vector<std::string> copies = outbound_copies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(zip_members(dir_ + "OUTBOUND/" + copies[0]),
            (std::vector<std::string>{"FROMBBS.DAT", "QEL_ZR_P.DAT", "QEL_ZR_R.DAT"}));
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
    if (c.signed_league) league_keys[1].key = keys_[c.listed_own].pub;
    plat::remove_file(dir_ + "QEL_ZR.KEY");
    if (c.key_file) write_file("QEL_ZR.KEY", league_key_file_text(keys_[2].secret, keys_[2].pub));
    plat::remove_file(dir_ + "QEL1.LOG");
    report_league_signing();
    EXPECT_NE(read_file("QEL1.LOG").find(c.line), std::string::npos) << c.what << "\n" << read_file("QEL1.LOG");
  }
  // A BBS of the league without a usable key is named.
  be(2, true);
  league_keys[2].usable = false;
  write_file("QEL_ZR.KEY", league_key_file_text(keys_[2].secret, keys_[2].pub));
  plat::remove_file(dir_ + "QEL1.LOG");
  report_league_signing();
  std::string log = read_file("QEL1.LOG");
  EXPECT_NE(log.find("INTERBBS.CFG has no usable LinkKey for BBS 3 (Three BBS): its packages are refused"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("BBS 1 ("), std::string::npos) << log;
}

}  // namespace
}  // namespace league_test
