// A signed wagon wheel of four whose coordinator adds a member or takes a
// member's new key into INTERBBS.CFG.  The hub forwards that member's first
// package in the same night as its own package with the new file, so the
// other members find both in one INBOUND run, in either order: the first
// package is taken there once, by the key the new file brings, and a forged
// package of that member in the same run is still refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "league/league_test_support.h"
#include "messages/mailbox.h"
#include "platform/platform.h"
#include "tests/e2e/league_fixture.h"
#include "tests/harness/harness.h"

namespace harness {
namespace {

using league_test::make_player;
using league_test::make_zip;
using league_test::player_bytes;
using league_test::route_record_bytes;
using league_test::signed_by;
using league_test::TestKey;
using league_test::ZipEntry;

enum class Change { AddedMember, NewKey };
enum class Order { MemberFirst, CoordinatorFirst };
struct Case {
  Change change;
  Order order;
  const char* name;
};

class Keys : public MailedLeague, public ::testing::WithParamInterface<Case> {
 protected:
  // The league's INTERBBS.CFG as the coordinator writes it: the BBSs
  // `listed`, each with the key its game directory holds now.
  InterBbsFile league_file(const std::vector<int>& listed) {
    InterBbsFile cfg;
    cfg.wagon_wheel = true;
    for (int n : listed) {
      InterBbsNode node;
      node.address = "1:1/" + std::to_string(n);
      node.number = n;
      node.name = "League BBS " + std::to_string(n);
      node.key = dir(n).league_public_key();
      cfg.nodes.push_back(node);
    }
    return cfg;
  }

  // A message from `handle` of BBS `bbs` to Carol on BBS 3, waiting in OUT.
  void writes_to_carol(int bbs, const char* handle, const char* real_name, const std::string& text) {
    dir(bbs).write_file("OUT/QEL_ZR_M.3", message_to_carol(handle, real_name, bbs, text.c_str()));
  }

};

// The member's first package counts in the run that brings its key.
TEST_P(Keys, Learned) {
  const Case& c = GetParam();
  make_league(true, {}, true, 4);
  if (path_too_long()) GTEST_SKIP() << "the temporary directory is too deep for a netmail subject";
  add_player(1, "Alice", "Alice One");
  add_player(2, "Bob", "Bob Two");
  add_player(3, "Carol", "Carol Three");
  add_player(4, "Dave", "Dave Four");
  // BBS 4 is not in the league yet: only it has a file that lists it.
  if (c.change == Change::AddedMember)
    for (int n = 1; n <= 3; ++n) dir(n).write_interbbs(league_file({1, 2, 3}));
  // Only MAINTAIN moves a day on (and makes a BBS's package).
  for (int n = 1; n <= 4; ++n) dir(n).stamp_today();
  // An ordinary night: every BBS of the league knows every other's players.
  const std::vector<int> members = c.change == Change::AddedMember ? std::vector<int>{2, 3} : std::vector<int>{2, 3, 4};
  for (int n : members) run(n, "MAINTAIN");
  deliver_mail();
  run(1, "MAINTAIN");
  deliver_mail();
  for (int n : members) run(n, "INBOUND");

  // The change.  BBS `member` sends its first package under it; the
  // coordinator lists it in its INTERBBS.CFG.
  const int member = c.change == Change::AddedMember ? 4 : 2;
  const char* handle = member == 4 ? "Dave" : "Bob";
  const char* real_name = member == 4 ? "Dave Four" : "Bob Two";
  if (c.change == Change::NewKey) {
    const std::string old_key = dir(2).league_public_key();
    dir(2).remove("QEL_ZR.KEY");
    run(2, "KEYGEN");
    ASSERT_NE(dir(2).league_public_key(), old_key);
  }
  dir(1).write_interbbs(league_file({1, 2, 3, 4}));
  // What the member's package tells of its player: news to every other BBS.
  constexpr uint32_t kNews = 4242;
  std::vector<PlayerRecord> own = player_dat::records_of(dir(member).player_dat());
  for (PlayerRecord& r : own)
    if (std::string(r.handle) == handle) r.wealth = kNews;
  dir(member).write_file("PLAYER.DAT", player_dat::file_bytes(own));
  const std::string hello = std::string("First words from ") + handle + ".\r\n";
  writes_to_carol(member, handle, real_name, hello);
  if (c.order == Order::CoordinatorFirst) {
    // The coordinator's package with the new file leaves before the
    // member's package reaches the hub, which passes that on later.
    run(1, "MAINTAIN");
    deliver_mail();
    run(member, "MAINTAIN");
    deliver_mail();
    run(1, "INBOUND");
  } else {
    run(member, "MAINTAIN");
    deliver_mail();
    run(1, "MAINTAIN");
  }
  deliver_mail();
  // The member's package, forged with a key the league does not list, comes
  // to BBS 3 in the same run.
  TestKey forger;
  ASSERT_TRUE(ed25519_make_key(&forger.secret, &forger.pub));
  std::vector<ZipEntry> forged = {
      {"QEL_ZR_P.DAT", player_bytes({make_player(handle, real_name, static_cast<int16_t>(member), 99, 999999)})},
      {"QEL_ZR_R.DAT", route_record_bytes(member, static_cast<int32_t>(plat::now_seconds()))}};
  forged = signed_by(forged, member, forger);
  forged.push_back({"FROMBBS.DAT", "1:1/1\r\n"});
  dir(3).write_file("inbound/ZR010999.001", make_zip(forged));

  std::map<int, std::map<std::string, std::string>> arrived;  // what each member found, by name
  for (int n = 1; n <= 4; ++n) {
    if (n == member) continue;
    if (n != 1) {
      for (const std::string& name : dir(n).list_files("inbound"))
        if (name != "ZR010999.001") arrived[n][name] = dir(n).read_file("inbound/" + name);
      EXPECT_EQ(arrived[n].size(), 2u) << "BBS " << n << ": the coordinator's package and the member's";
      run(n, "INBOUND");
      EXPECT_NE(dir(n).log(0).find("refused by the earlier INTERBBS.CFG are taken by the new one"), std::string::npos)
          << "BBS " << n;
    }
    const std::vector<std::string> players = handles(n);
    EXPECT_EQ(std::count(players.begin(), players.end(), std::string(handle)), 1) << "BBS " << n;
    for (const PlayerRecord& r : player_dat::records_of(dir(n).player_dat()))
      if (std::string(r.handle) == handle) {
        EXPECT_EQ(r.wealth, kNews) << "BBS " << n << " (999999: the forged package)";
      }
    if (n != 3) {
      EXPECT_FALSE(dir(n).exists("REFUSED")) << "BBS " << n;
    }
  }
  const std::string words = hello.substr(0, hello.size() - 2);
  EXPECT_EQ(league_test::count_of(dir(3).read_file("0.MSG"), words), 1u) << "Carol's mailbox";
  EXPECT_TRUE(dir(3).exists("REFUSED/ZR010999.001")) << "the forged package";
  EXPECT_EQ(dir(3).list_files("REFUSED").size(), 2u) << "the forged package and its reason, nothing else";
  EXPECT_TRUE(dir(3).list_files("inbound").empty());

  // The mailer brings the same packages again: they were taken before.
  for (const auto& [n, files] : arrived) {
    for (const auto& [name, bytes] : files) dir(n).write_file("inbound/" + name, bytes);
    run(n, "INBOUND");
    EXPECT_NE(dir(n).log(0).find("Repeated package deleted"), std::string::npos) << "BBS " << n;
    const std::vector<std::string> players = handles(n);
    EXPECT_EQ(std::count(players.begin(), players.end(), std::string(handle)), 1) << "BBS " << n;
  }
  EXPECT_EQ(league_test::count_of(dir(3).read_file("0.MSG"), words), 1u) << "Carol's mailbox";
}

INSTANTIATE_TEST_SUITE_P(Wheel, Keys,
                         ::testing::Values(Case{Change::AddedMember, Order::MemberFirst, "AddedMbr1st"},
                                           Case{Change::AddedMember, Order::CoordinatorFirst, "AddedCfg1st"},
                                           Case{Change::NewKey, Order::MemberFirst, "KeyMbr1st"},
                                           Case{Change::NewKey, Order::CoordinatorFirst, "KeyCfg1st"}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace harness
