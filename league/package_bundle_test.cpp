/*
 * Feeds hand-made bundles to a BBS's inbound run and checks what becomes of them. Small builders
 * make packages and wrap them into archives; most tests write one under inbound, call run(), then
 * compare the printed text, the log, PLAYER.DAT and the inbound, REFUSED and OUTBOUND directories.
 * The fixture sets up the league and one local player first, so a refused bundle can be shown to
 * have changed nothing. One test leaves the inbound out and checks the archive that make_bundle
 * writes.
 */
#include "league/package_bundle.h"

#include <gtest/gtest.h>

#include "doorkit/testing/memory_link.h"
#include "league/league_jobs.h"
#include "league/league_test_support.h"
#include "platform/file_faults.h"
#include "records/player_dat_test_support.h"
#include "records/player_file.h"
#include "league/league_job.h"

namespace league_test {
namespace {

// BBS 3 of a wagon wheel of four, whose hub is BBS 1.
std::vector<LeagueNode> four_nodes() {
  return {make_node("1:1/1", 1, "One BBS", false), make_node("1:1/2", 2, "Two BBS", false),
          make_node("1:1/3", 3, "Three BBS", false), make_node("1:1/4", 4, "Four BBS", false)};
}

// BBS `maker`'s package with a player of its own, as the hub forwards it.
std::string package_of(int maker, int32_t created = 5) {
  // The handle tells whose package was taken: maker 2 gives the player "P2", maker 4 gives "P4".
  std::string handle = "P" + std::to_string(maker);
  // FROMBBS.DAT names BBS 1 whoever the maker is, since the hub is the one that hands the package
  // on. The same arguments must give the same bytes, as tests call this again to get the copy they
  // compare with; another `created` gives a different package of the same maker.
  return make_zip({{"QEL_ZR_R.DAT", route_record_bytes(maker, created)},
                   {"QEL_ZR_P.DAT", player_bytes({make_player(handle.c_str(), "Far Away", static_cast<int16_t>(maker),
                                                              4, 100)})},
                   {"FROMBBS.DAT", "1:1/1\n"}});
}

// A bundle's members: the mark, FROMBBS.DAT of `frombbs` (none when
// nullptr) and `packages`.
std::vector<StoredMember> bundle_members(std::vector<StoredMember> packages, const char* frombbs = "1:1/1\n") {
  // The mark has its title line alone, without member names, because a bundle is known by this
  // member being in the listing.
  std::vector<StoredMember> members = {{BUNDLE_MARK_NAME, "Zarlo bundle\r\n"}};
  // A nullptr leaves the member out altogether, while "\n" puts in one with an empty address; the
  // sender test uses both.
  if (frombbs) members.push_back({"FROMBBS.DAT", frombbs});
  members.insert(members.end(), packages.begin(), packages.end());
  return members;
}

class Bundles : public LeagueTest {
 protected:
  // The base fixture is set up first, as the rest writes into its directory. Zed gives PLAYER.DAT
  // a live player before anything arrives, so an unchanged file can be told from an empty one.
  void SetUp() override {
    LeagueTest::SetUp();
    become(3, "1:1/3", four_nodes(), true);
    od_control.log_file = dir_ + "QEL1.LOG";
    save_player(make_player("Zed", "Zed Local", 3, 4, 5), 0, TARGET_PLAYER_FILE);
  }
  std::string run() {
    // Drops whatever was printed earlier, so the text returned belongs to this run alone and a
    // test that loops over cases can't match an earlier case's message.
    od_test_take_output();
    process_inbound(job);
    return od_test_take_output();
  }
  std::vector<std::string> handles() { return player_dat::live_handles(read_file("PLAYER.DAT")); }

  // A bundle packed by zip, whose second package (a megabyte of zeros,
  // deflated) claims in its listing to be a thousand bytes: a zip bomb.
  std::string bomb_bundle() {
    plat::make_directory(dir_ + "bomb");
    write_file("bomb/ZRBUNDLE.LST", "Zarlo bundle\r\n");
    write_file("bomb/FROMBBS.DAT", "1:1/1\n");
    write_file("bomb/B001.ZIP", package_of(2));
    write_file("bomb/B002.ZIP", std::string(1 << 20, '\0'));
    // -j leaves the directory out of the member names; with "bomb/" in them they would not be the
    // plain names a bundle needs, and the bundle would be refused for another reason.
    std::vector<std::string> argv = {"zip", "-q", "-9", "-j", dir_ + "bomb/bundle.zip"};
    for (const char* n : {"ZRBUNDLE.LST", "FROMBBS.DAT", "B001.ZIP", "B002.ZIP"}) argv.push_back(dir_ + "bomb/" + n);
    EXPECT_EQ(plat::spawn_wait(argv, true).exit_code, 0);
    std::string bytes = read_file("bomb/bundle.zip");
    plat::remove_tree(dir_ + "bomb");
    // The last "B002.ZIP" in the file is the one in the central directory, because that follows
    // the members' data and this member was added last. The name starts 46 bytes into its central
    // record, so stepping back 46 gives the record's start, which the signature check confirms.
    size_t central = bytes.rfind("B002.ZIP") - 46;
    EXPECT_EQ(get_le32(bytes, central), 0x02014b50u);
    // Offset 42 of a central record holds the position of the member's local header.
    size_t local = get_le32(bytes, central + 42);
    // Both copies of the unpacked size are overwritten, at offset 22 of the local header and 24 of
    // the central record, so that the two agree on the false size. 1000 is 0x3e8, written low byte
    // first as e8 03 00 00.
    for (size_t at : {local + 22, central + 24})
      for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((1000u >> (8 * i)) & 0xff);
    return bytes;
  }
};

TEST_F(Bundles, EachPackageOfABundleIsTakenAsIfItHadComeAlone) {
  std::string bundle = stored_zip(bundle_members({{"B001.ZIP", package_of(2)}, {"B002.ZIP", package_of(4)}}));
  write_file("inbound/ZR030101.001", bundle);
  // The same package of BBS 2's also came alone: it is a repeat.
  write_file("inbound/ZR030102.001", package_of(2));
  std::string out = run();
  EXPECT_NE(out.find("Bundle ZR030101.001 from 1:1/1 opened: 2 package(s)"), std::string::npos) << out;
  // P2 stands here once although BBS 2's package came twice, in the bundle and alone.
  EXPECT_EQ(handles(), (std::vector<std::string>{"P2", "P4", "Zed"}));
  EXPECT_NE(out.find("was taken before"), std::string::npos) << out;
  EXPECT_TRUE(plat::list_directory(dir_ + "inbound/", "*", false).empty()) << "the bundle and its packages are gone";
  EXPECT_FALSE(exists("REFUSED"));
  EXPECT_NE(read_file("QEL1.LOG").find("Bundle ZR030101.001 from 1:1/1 opened: 2 package(s)"), std::string::npos);
}

TEST_F(Bundles, TheBundleAHubMakesHoldsEachPackageByteForByte) {
  write_file("a.zip", package_of(2));
  write_file("b.zip", package_of(4));
  std::string bundle;
  ASSERT_TRUE(make_bundle({dir_ + "a.zip", dir_ + "b.zip"}, "1:1/1", &bundle));
  write_file("bundle.zip", bundle);
  std::vector<ArchiveMember> members;
  std::string error;
  ASSERT_TRUE(read_archive_listing(dir_ + "bundle.zip", &members, &error)) << error;
  EXPECT_TRUE(listing_is_bundle(members));
  plat::make_directory(dir_ + "out");
  // unzip serves as a second reader, independent of the league's own listing code, and gives the
  // files compared below.
  ASSERT_EQ(plat::spawn_wait({"unzip", "-qq", dir_ + "bundle.zip", "-d", dir_ + "out"}, true).exit_code, 0)
      << "the archiver reads it";
  EXPECT_EQ(read_file("out/B001.ZIP"), package_of(2));
  EXPECT_EQ(read_file("out/B002.ZIP"), package_of(4));
  EXPECT_EQ(read_file("out/FROMBBS.DAT"), "1:1/1\n");
}

TEST_F(Bundles, ABundleNoHubMakesIsRefusedWholeAndNothingOfItIsTaken) {
  std::string inner_bundle = stored_zip(bundle_members({{"B001.ZIP", package_of(2)}}));
  std::string over_cap = stored_zip(bundle_members({{"B001.ZIP", package_of(2)}, {"B002.ZIP", package_of(4)}}));
  {
    // The second package's listed size, in its central record, past the bound.
    size_t central = over_cap.rfind(std::string("B002.ZIP")) - 46;
    // Makes sure the step back of 46 bytes landed on a central record before its bytes are
    // changed.
    ASSERT_EQ(get_le32(over_cap, central), 0x02014b50u);
    // One byte past the bound is the smallest size that must be refused. Only the central record
    // is changed here, since the judgement goes by the listing and comes before any package is
    // unpacked.
    uint32_t claimed = static_cast<uint32_t>(ARCHIVE_MEMBER_CAP + 1);
    for (int i = 0; i < 4; ++i) over_cap[central + 24 + i] = static_cast<char>((claimed >> (8 * i)) & 0xff);
  }
  // Every case names the hub as sender, so it is the contents that get it refused, and all but the
  // empty one hold at least one good package that must not slip through. Five packages are one
  // more than the four BBSs; their differing stamps keep them from being copies of each other.
  // "b001.zip" clashes with "B001.ZIP" because names are compared without regard to case. `why` is
  // the part of the message that tells one refusal from another.
  struct Case {
    const char* what;
    std::string bundle;
    const char* why;
  } cases[] = {
      {"a bundle in a bundle",
       stored_zip(bundle_members({{"B001.ZIP", package_of(2)}, {"B002.ZIP", inner_bundle}})),
       "whose member B002.ZIP is a bundle itself"},
      {"more packages than BBSs",
       stored_zip(bundle_members({{"B001.ZIP", package_of(2, 5)}, {"B002.ZIP", package_of(2, 6)},
                                  {"B003.ZIP", package_of(2, 7)}, {"B004.ZIP", package_of(2, 8)},
                                  {"B005.ZIP", package_of(4, 9)}})),
       "that holds 5 packages, more than the league's 4 BBSs"},
      {"a member that is no zip",
       stored_zip(bundle_members({{"B001.ZIP", package_of(2)}, {"B002.ZIP", "just some text"}})),
       "whose member B002.ZIP is not a zip archive"},
      {"a member past the size bound", over_cap, "whose member B002.ZIP is larger than a package may be"},
      {"a member that is no package",
       stored_zip(bundle_members({{"B001.ZIP", package_of(2)}, {"QEL_ZR_P.DAT", "x"}})),
       "whose member QEL_ZR_P.DAT is no package"},
      {"a member with a path", stored_zip(bundle_members({{"B001.ZIP", package_of(2)}, {"../B002.ZIP", package_of(4)}})),
       "is not a plain file with a plain name"},
      {"two members of one name",
       stored_zip(bundle_members({{"B001.ZIP", package_of(2)}, {"b001.zip", package_of(4)}})),
       "that holds two members named b001.zip"},
      {"no package at all", stored_zip(bundle_members({})), "that holds no package"},
      {"a member that grows past its listing", bomb_bundle(), "whose packages could not be unpacked as listed"},
  };
  // Read once before the loop, so that a change made by any case also shows in the cases after it.
  const std::string players = read_file("PLAYER.DAT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file name is the same in each case, so a bundle or log line left by the case before
    // could satisfy the checks of this one.
    plat::remove_tree(dir_ + "REFUSED");
    plat::remove_file(dir_ + "QEL1.LOG");
    write_file("inbound/ZR030101.001", c.bundle);
    std::string out = run();
    const std::string line = "Package ZR030101.001 from 1:1/1 refused: a bundle ";
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_NE(out.find(c.why), std::string::npos) << out;
    EXPECT_NE(read_file("QEL1.LOG").find(line), std::string::npos) << read_file("QEL1.LOG");
    EXPECT_NE(read_file("QEL1.LOG").find(c.why), std::string::npos) << read_file("QEL1.LOG");
    // The bundle is moved as it came, byte for byte, and not rebuilt or cut down to its good
    // members.
    EXPECT_EQ(read_file("REFUSED/ZR030101.001"), c.bundle);
    EXPECT_EQ(read_file("PLAYER.DAT"), players) << "nothing of it is taken";
    EXPECT_TRUE(plat::list_directory(dir_ + "inbound/", "*", false).empty());
    // Nothing may be passed on to other BBSs out of a refused bundle either.
    EXPECT_TRUE(plat::list_directory(dir_ + "OUTBOUND/", "*", false).empty());
  }
}

TEST_F(Bundles, ABundleIsJudgedBySenderBeforeAnyOfItsPackagesIsPutInTheInbound) {
  // Its packages would pass alone (their FROMBBS.DAT names the hub): only
  // the bundle's sender keeps them out.
  struct Case {
    const char* what;
    const char* frombbs;
    const char* shown;
    const char* why;
  } cases[] = {
      {"no FROMBBS.DAT", nullptr, "no sender", "a bundle, and it names no sender (no FROMBBS.DAT)"},
      {"an empty FROMBBS.DAT", "\n", "no sender", "a bundle, and it names no sender (no FROMBBS.DAT)"},
      {"an outsider", "1:1/99\n", "1:1/99", "a bundle, and its sender is no BBS of the league"},
      {"this BBS", "1:1/3\n", "1:1/3", "a bundle, and FROMBBS.DAT names this BBS as its sender"},
      {"a member, which passes nothing on in a wheel", "1:1/2\n", "1:1/2",
       "a bundle, and its sender BBS 2 passes no packages on to this BBS"},
  };
  const std::string players = read_file("PLAYER.DAT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::remove_tree(dir_ + "REFUSED");
    std::string bundle = stored_zip(bundle_members({{"B001.ZIP", package_of(2)}, {"B002.ZIP", package_of(4)}}, c.frombbs));
    write_file("inbound/ZR030101.001", bundle);
    std::string out = run();
    EXPECT_NE(out.find(std::string("Package ZR030101.001 from ") + c.shown + " refused: " + c.why), std::string::npos)
        << out;
    // Refusal has to come before the opening, so the line that reports an opened bundle must not
    // appear at all.
    EXPECT_EQ(out.find("opened"), std::string::npos) << out;
    EXPECT_EQ(read_file("REFUSED/ZR030101.001"), bundle);
    // The reason is also written to a .WHY file beside the refused bundle.
    EXPECT_NE(read_file("REFUSED/ZR030101.001.WHY").find(std::string("Reason:   ") + c.why), std::string::npos);
    EXPECT_EQ(read_file("PLAYER.DAT"), players) << "nothing of it is taken";
    EXPECT_TRUE(plat::list_directory(dir_ + "inbound/", "*", false).empty());
    EXPECT_TRUE(plat::list_directory(dir_ + "OUTBOUND/", "*", false).empty());
  }
}

TEST_F(Bundles, ARefusedBundleThatCannotBeMovedToRefusedStaysAndIsRefusedOnce) {
  std::string bundle = stored_zip(bundle_members({{"B001.ZIP", package_of(2)}}, "1:1/99\n"));
  write_file("inbound/ZR030101.001", bundle);
  std::string out;
  {
    // The fault lives only as long as this block, so it covers the run and not the checks after
    // it.
    plat::FileFaults faults;
    faults.fail(plat::full_disk("REFUSED"));
    out = run();
  }
  // The bundle is still in the inbound when the packages are gone through, so it has to be skipped
  // there; otherwise the same file would be judged again as a package.
  EXPECT_EQ(count_of(out, "refused"), 1u) << "not refused a second time as a package\n" << out;
  EXPECT_NE(out.find("could not be moved to REFUSED"), std::string::npos) << out;
  EXPECT_TRUE(job.report.failed());
  EXPECT_EQ(read_file("inbound/ZR030101.001"), bundle);
  EXPECT_EQ(handles(), (std::vector<std::string>{"Zed"}));
}

TEST_F(Bundles, ABundleFromTheBbsThisOneIsLinkedWithIsOpenedOutsideAWheel) {
  // A tree: BBS 3 is linked with BBS 2 only, which passes packages on to it.
  become(3, "1:1/3", {make_node("1:1/1", 1, "One BBS", false), make_node("1:1/2", 2, "Two BBS", true),
                      make_node("1:1/3", 3, "Three BBS", false), make_node("1:1/4", 4, "Four BBS", false)});
  std::string forwarded = make_zip({{"QEL_ZR_R.DAT", route_record_bytes(4, 5)},
                                    {"QEL_ZR_P.DAT", player_bytes({make_player("P4", "Far Away", 4, 4, 100)})},
                                    {"FROMBBS.DAT", "1:1/2\n"}});
  // The roles are the reverse of the wheel's: BBS 1 is refused here and BBS 2 accepted. The
  // refused case goes first with the same inner package, so P4 arriving in the second case also
  // shows that a refusal does not put the packages inside into the history as taken.
  struct Case {
    const char* frombbs;
    bool opened;
  } cases[] = {{"1:1/1\n", false}, {"1:1/2\n", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frombbs);
    plat::remove_tree(dir_ + "REFUSED");
    write_file("inbound/ZR030101.001", stored_zip(bundle_members({{"B001.ZIP", forwarded}}, c.frombbs)));
    std::string out = run();
    EXPECT_EQ(out.find("opened: 1 package(s)") != std::string::npos, c.opened) << out;
    EXPECT_EQ(exists("REFUSED/ZR030101.001"), !c.opened) << out;
  }
  EXPECT_EQ(handles(), (std::vector<std::string>{"P4", "Zed"}));
}

}  // namespace
}  // namespace league_test
