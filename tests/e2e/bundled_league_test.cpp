// A signed wagon wheel of four BBSs with BundleForwards on, run by the real
// program, with a small mailer in between: the hub sends each member the
// other members' packages in one bundle, every signature holds through it,
// and a bundle a member forges changes nothing.  (A short test name: the
// game directories are named after it, and a package path must fit a
// netmail subject.)
#include <gtest/gtest.h>

#include <map>

#include "gamesdk/league_keys.h"
#include "gamesdk/netmail/netmail.h"
#include "league/league_test_support.h"
#include "league/package_bundle.h"
#include "messages/mailbox.h"
#include "platform/platform.h"
#include "records/player_dat_test_support.h"
#include "records/player_record.h"
#include "tests/e2e/league_fixture.h"
#include "tests/harness/harness.h"

namespace harness {
namespace {

constexpr int kBbss = 4;

using league_test::make_player;
using league_test::make_zip;
using league_test::player_bytes;
using league_test::route_record_bytes;
using league_test::signed_by;
using league_test::TestKey;
using league_test::ZipEntry;

class BundledLeague : public MailedLeague {
 protected:
  void SetUp() override {
    if (!plat::program_on_path("zip") || !plat::program_on_path("unzip"))
      GTEST_SKIP() << "zip and unzip are needed to pack league packages";
    make_league(true, {}, true, kBbss, {"BundleForwards TRUE"});
  }

  // Counts what each BBS sent, and the bundles among it.
  void carrying(int from, const std::string& path) override {
    std::vector<ArchiveMember> members;
    std::string error;
    ASSERT_TRUE(read_archive_listing(path, &members, &error)) << error;
    ++sent_[from];
    if (listing_is_bundle(members)) ++bundles_[from];
  }

  // A league message for Dave of BBS 4 from `handle` of BBS `from`.
  static std::string message_for_dave(const char* handle, int from, const char* text) {
    return league_test::league_message("Dave", "Dave Four", handle, text, from);
  }

  std::map<int, int> sent_, bundles_;
};

TEST_F(BundledLeague, SignedWheel) {
  if (path_too_long()) GTEST_SKIP() << "the temporary directory is too deep for a netmail subject";
  const char* names[][2] = {{"Alice", "Alice One"}, {"Bob", "Bob Two"}, {"Carol", "Carol Three"}, {"Dave", "Dave Four"}};
  for (int n = 1; n <= kBbss; ++n) add_player(n, names[n - 1][0], names[n - 1][1]);
  dir(2).write_file("OUT/QEL_ZR_M.4", message_for_dave("Bob", 2, "Hello Dave, from Bob.\r\n"));
  dir(3).write_file("OUT/QEL_ZR_M.4", message_for_dave("Carol", 3, "Hello Dave, from Carol.\r\n"));
  for (int n = 2; n <= kBbss; ++n) run(n, "MAINTAIN");
  deliver_mail();
  sent_.clear();
  // The hub takes the three members' packages in one run and sends each
  // member its own package and one bundle of the two others'.
  run(1, "MAINTAIN");
  deliver_mail();
  EXPECT_EQ(sent_[1], 2 * (kBbss - 1)) << "a package and a bundle for each member";
  EXPECT_EQ(bundles_[1], kBbss - 1);
  for (int n = 2; n <= kBbss; ++n) run(n, "INBOUND");
  const std::vector<std::string> all = {"Alice", "Bob", "Carol", "Dave"};
  for (int n = 1; n <= kBbss; ++n) {
    EXPECT_EQ(handles(n), all) << "BBS " << n;
    EXPECT_FALSE(dir(n).exists("REFUSED")) << "BBS " << n << " refused an honest package";
    EXPECT_TRUE(dir(n).list_files("inbound").empty()) << "BBS " << n;
  }
  std::string box = dir(4).read_file("0.MSG");
  for (const char* text : {"Hello Dave, from Bob.", "Hello Dave, from Carol."}) {
    size_t at = box.find(text);
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_EQ(box.find(text, at + 1), std::string::npos) << text << " twice";
  }
  EXPECT_NE(dir(4).log(0).find("Bundle "), std::string::npos);
  EXPECT_NE(dir(4).log(0).find("from 1:1/1 opened: 2 package(s)"), std::string::npos) << dir(4).log(0);

  // A member who has BBS 2's key forges a bundle for BBS 3 as the hub's: a
  // package in it that speaks for the coordinator is refused on its own
  // signature, as it would be alone, and nothing of it changes BBS 3.
  TestKey two;
  ASSERT_TRUE(parse_league_key_file(dir(2).read_file("QEL_ZR.KEY"), &two.secret, &two.pub));
  std::vector<ZipEntry> forged = {
      {"QEL_ZR_P.DAT", player_bytes({make_player("Carol", "Carol Three", 3, 99, 999999)})},
      {"QEL_ZR_R.DAT", route_record_bytes(1, static_cast<int32_t>(plat::now_seconds()))}};
  forged = signed_by(forged, 1, two);
  forged.push_back({"FROMBBS.DAT", "1:1/1\r\n"});
  dir(3).write_file("forged.zip", make_zip(forged));
  std::string bundle;
  ASSERT_TRUE(make_bundle({dir(3).path() + "forged.zip"}, "1:1/1", &bundle));
  dir(3).remove("forged.zip");
  const std::string players_before = dir(3).player_dat();
  dir(3).write_file("inbound/ZR030009.001", bundle);
  run(3, "INBOUND");
  EXPECT_EQ(dir(3).player_dat(), players_before);
  EXPECT_NE(dir(3).log(0).find("refused: its signature is not BBS 1's"), std::string::npos) << dir(3).log(0);
  EXPECT_TRUE(dir(3).list_files("inbound").empty());
}

}  // namespace
}  // namespace harness
