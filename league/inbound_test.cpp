/*
 * Builds league packages as zip archives in memory, drops them into the inbound directory of a
 * test game, runs the inbound job and checks what it leaves behind: player records, mailboxes,
 * route times, configuration files and printed text. The fixture makes the running board BBS 3 at
 * 1:1/3 in a league of three, and tests that need another league call become again. Most packages
 * carry a route record, which says who made them, and FROMBBS.DAT, which says who sent them last;
 * many tests turn on the difference between the two. A package ends up taken, left waiting in
 * inbound or moved to REFUSED, so the checks cover the package file as well as its effects.
 */
#include <gtest/gtest.h>

#include "doorkit/testing/memory_link.h"
#include "league/league_jobs.h"
#include "league/league_test_support.h"
#include "messages/mailbox.h"
#include "platform/file_faults.h"
#include "records/player_file.h"
#include "gamesdk/site.h"
#include "league/league_job.h"
#include "frame/run_state.h"

namespace league_test {
namespace {

using league_test::league_message;

// BBS 1 at 1:1/1 acts as the league's coordinator in the tests below; 2 and 3 are ordinary
// members.
std::vector<LeagueNode> three_nodes() {
  return {make_node("1:1/1", 1, "One BBS", false), make_node("1:1/2", 2, "Two BBS", false),
          make_node("1:1/3", 3, "Three BBS", false)};
}


// A package of BBS `maker`'s, stamped by it, last sent by `from`.
std::vector<ZipEntry> package_of(int maker, const char* from, std::vector<ZipEntry> entries) {
  // The second argument is the creation time in seconds, so 5 is a fixed, very old stamp. Tests
  // that use this helper do not look at the travel time.
  entries.push_back({"QEL_ZR_R.DAT", route_record_bytes(maker, 5)});
  // The sender is set apart from the maker so that a test can describe a forwarded package, for
  // instance maker 2 with sender 1:1/1.
  entries.push_back({"FROMBBS.DAT", std::string(from) + "\n"});
  return entries;
}

// Each test follows the same path: arrive puts a package in inbound, run processes it, and player
// or the file checks read the result. The job object comes from the base fixture and is shared by
// the runs of one test, so its failure count carries over until begin_new_job is called.
class Inbound : public LeagueTest {
 protected:
  // The base set-up has to come first, since become works on the game it prepares.
  void SetUp() override {
    LeagueTest::SetUp();
    become(3, "1:1/3", three_nodes());
  }
  // The name is relative to inbound/. Loops reuse one name for case after case, which works
  // because the job has removed the earlier package by then.
  void arrive(const std::string& name, const std::vector<ZipEntry>& entries) {
    write_file("inbound/" + name, make_zip(entries));
  }
  // The first take throws away text printed before this run, so the result holds only what this
  // call of process_inbound printed. Checks that some text is absent depend on that.
  std::string run() {
    od_test_take_output();
    process_inbound(job);
    return od_test_take_output();
  }
  // For accounts that must exist: a failed load is reported but the test goes on with whatever the
  // record holds. To check that an account does not exist, call load_player directly and expect a
  // nonzero result.
  PlayerRecord player(int16_t account) {
    PlayerRecord r;
    EXPECT_EQ(load_player(&r, account, TARGET_PLAYER_FILE), 0);
    return r;
  }
};

// The local record is of day 12. An incoming day 11 is ignored, while 12 and 13 replace it, so an
// equal day counts as new enough.
TEST_F(Inbound, OldInformationIsIgnoredNewerReplacesKeepingTheAccount) {
  struct Case {
    int16_t incoming_day;
    bool replaced;
  } cases[] = {{11, false}, {12, true}, {13, true}};
  for (const Case& c : cases) {
    // The case before may have replaced Ann, so each case starts from a new player file.
    plat::remove_file(dir_ + "PLAYER.DAT");
    // Zed takes account 0 so that Ann sits at account 1. An update written to the wrong slot would
    // then show up in Zed's record.
    save_player(make_player("Zed", "Zed Local", 3, 1, 5), 0, TARGET_PLAYER_FILE);
    PlayerRecord local = make_player("Ann", "Ann Real", 2, 12, 100);
    save_player(local, 1, TARGET_PLAYER_FILE);
    // The handle differs and the real name differs only in case, yet this is the same player: the
    // match goes by BBS and real name, ignoring case.
    PlayerRecord incoming = make_player("Annie", "ANN REAL", 2, c.incoming_day, 900);
    // 7 is the number on the sending board. The stored record must keep the local number 1,
    // because that is its place in this player file.
    incoming.account = 7;
    incoming.board[1][2] = 33;
    arrive("ZR030101.001", package_of(2, "1:1/2", {{"QEL_ZR_P.DAT", player_bytes({incoming})}}));
    std::string out = run();
    PlayerRecord now = player(1);
    if (c.replaced) {
      EXPECT_STREQ(now.handle, "Annie");
      EXPECT_EQ(now.wealth, 900u);
      EXPECT_EQ(now.board[1][2], 33);
      EXPECT_EQ(now.account, 1);
      EXPECT_NE(out.find("Success updating"), std::string::npos);
    } else {
      EXPECT_STREQ(now.handle, "Ann");
      EXPECT_EQ(now.wealth, 100u);
      EXPECT_NE(out.find("Old information for"), std::string::npos);
    }
    EXPECT_STREQ(player(0).handle, "Zed");
    // The unpacked file and the package are gone in both outcomes; ignoring old information still
    // counts as taking the package.
    EXPECT_FALSE(exists("IN/QEL_ZR_P.DAT"));
    EXPECT_FALSE(exists("inbound/ZR030101.001"));
  }
}

// Accounts 0 to 2 are in use, with the record named Deleted in the middle. The newcomer must
// become account 3: slot 1 is not reused, and C at account 2 is not overwritten.
TEST_F(Inbound, NewcomerGetsTheAccountAfterTheHighestLiveOne) {
  save_player(make_player("A", "A Real", 3, 1, 1), 0, TARGET_PLAYER_FILE);
  save_player(make_player("Deleted", "B Real", 3, 1, 1), 1, TARGET_PLAYER_FILE);
  save_player(make_player("C", "C Real", 3, 1, 1), 2, TARGET_PLAYER_FILE);
  arrive("ZR030101.001", package_of(2, "1:1/2", {{"QEL_ZR_P.DAT", player_bytes({make_player("New", "New Real", 2, 1, 9)})}}));
  run();
  EXPECT_STREQ(player(3).handle, "New");
  EXPECT_EQ(player(3).account, 3);
  EXPECT_STREQ(player(2).handle, "C");
  EXPECT_STREQ(player(1).handle, "Deleted");
}

// The first record claims BBS 3, this board, with the real name of a local player and day 99
// against the local day 5. It would win on its day alone, so only the check of the BBS number
// keeps it out. The second has no real name to match by.
TEST_F(Inbound, RecordsClaimingThisBbsOrWithoutANameAreIgnored) {
  save_player(make_player("Mine", "Mine Real", 3, 5, 10), 0, TARGET_PLAYER_FILE);
  arrive("ZR030101.001", package_of(2, "1:1/2", {{"QEL_ZR_P.DAT", player_bytes({make_player("Evil", "Mine Real", 3, 99, 1),
                                                                               make_player("Nobody", "", 2, 1, 1)})}}));
  std::string out = run();
  EXPECT_STREQ(player(0).handle, "Mine");
  PlayerRecord r;
  // A nonzero result means that there is no account 1, so neither record was added as a newcomer.
  EXPECT_NE(load_player(&r, 1, TARGET_PLAYER_FILE), 0);
  EXPECT_NE(out.find("claiming to be of this BBS"), std::string::npos);
}

TEST_F(Inbound, MessagesNeedHandleAndRealNameAndDamagedFilesStop) {
  save_player(make_player("Cat", "Cat Real", 3, 1, 1), 0, TARGET_PLAYER_FILE);
  save_player(make_player("Dog", "Dog Real", 3, 1, 1), 1, TARGET_PLAYER_FILE);
  std::string damaged = league_message("Cat", "Cat Real", "X", "lost");
  // The two bytes at 146 and 147 are the message length as a signed 16-bit number; both set to
  // 0xff read as -1.
  damaged[146] = static_cast<char>(0xff);  // length -1
  damaged[147] = static_cast<char>(0xff);
  // The order matters. Kitty has Cat's real name but not the handle, so that message is dropped;
  // Dog's is delivered although its real name differs in case; the damaged one ends the reading.
  // The last message is valid and for Cat, so an absent 0.MSG proves that nothing after the damage
  // was read.
  std::string messages = league_message("Kitty", "Cat Real", "Bob", "not for Cat") +
                         league_message("Dog", "dog real", "Bob", "hello dog") + damaged +
                         league_message("Cat", "Cat Real", "Bob", "never read");
  // QEL_ZR_M.2 is mail for BBS 2. Its message would fit the local Dog exactly, so delivering it
  // here would make 1.MSG larger than checked below.
  arrive("ZR030101.001", {{"QEL_ZR_M.3", messages}, {"QEL_ZR_M.2", league_message("Dog", "Dog Real", "B", "x")},
                          {"FROMBBS.DAT", "1:1/2\n"}});
  std::string out = run();
  EXPECT_FALSE(exists("0.MSG"));
  std::string box = read_file("1.MSG");
  // One header plus the 9 characters of "hello dog", so exactly one message. This is an ASSERT
  // because substr throws when the box is shorter than the header.
  ASSERT_EQ(box.size(), MAILBOX_HEADER_SIZE + 9);
  EXPECT_EQ(box.substr(MAILBOX_HEADER_SIZE), "hello dog");
  EXPECT_EQ(box.substr(0, 3), std::string("Bob"));
  EXPECT_FALSE(exists("IN/QEL_ZR_M.3"));
  EXPECT_FALSE(exists("IN/QEL_ZR_M.2"));
  EXPECT_FALSE(exists("QEL_ZR_M.2"));
  EXPECT_NE(out.find("Message for"), std::string::npos);
}

// The route file is created whole at the first stamp: 257 slots of 40 bytes, 10280 in all, indexed
// by BBS number. BBS 7 has to be added to the league first, since a package from an address of no
// member is refused.
TEST_F(Inbound, FirstStampCreatesRouteinf) {
  std::vector<LeagueNode> nodes = three_nodes();
  nodes.push_back(make_node("1:1/7", 7, "Seven BBS", false));
  become(3, "1:1/3", nodes);
  arrive("ZR070101.001", {{"QEL_ZR_R.DAT", route_record_bytes(7, static_cast<int32_t>(plat::now_seconds() - 3725))},
                          {"FROMBBS.DAT", "1:1/7\n"}});
  std::string out = run();
  std::string routeinf = read_file("ROUTEINF.DAT");
  ASSERT_EQ(routeinf.size(), 10280u);
  RouteRecord slot;
  // Slot 7 starts at byte 7 * 40 = 280.
  decode_route_record(reinterpret_cast<const uint8_t*>(routeinf.data()) + 7 * 40, &slot);
  EXPECT_EQ(slot.bbs_number, 7);
  // The stamp was made 3725 seconds before now; the upper bound allows five seconds for the run
  // itself.
  EXPECT_GE(slot.route_seconds, 3725);
  EXPECT_LE(slot.route_seconds, 3730);
  EXPECT_EQ(slot.arrived - slot.created, slot.route_seconds);
  // Unused slots hold the character '0', not zero bytes. ASSERT stops at the first wrong byte
  // instead of reporting up to 10240 of them.
  for (size_t i = 0; i < routeinf.size(); ++i) {
    if (i < 7 * 40 || i >= 8 * 40) {
      ASSERT_EQ(routeinf[i], '0') << i;
    }
  }
  EXPECT_NE(out.find("Processing inbound data from Seven BBS"), std::string::npos);
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds, printed as hours and minutes.
  EXPECT_NE(out.find("01:02"), std::string::npos);
}

// BBS 300 is a member, so its package gets as far as the stamp, but slot 300 would start at byte
// 12000, past the 10280 bytes of the file. The stamp is reported and no route file is created for
// it.
TEST_F(Inbound, StampOutsideTheSlotsIsNotStored) {
  std::vector<LeagueNode> nodes = three_nodes();
  nodes.push_back(make_node("1:1/300", 300, "Far BBS", false));
  become(3, "1:1/3", nodes);
  arrive("ZR070101.001", {{"QEL_ZR_R.DAT", route_record_bytes(300, 5)}, {"FROMBBS.DAT", "1:1/300\n"}});
  std::string out = run();
  EXPECT_FALSE(exists("ROUTEINF.DAT"));
  EXPECT_NE(out.find("outside 0 to 256"), std::string::npos);
}

TEST_F(Inbound, SenderIsMatchedByAddressNotByContainment) {
  // BBS 10 stands first on purpose: a search for a node whose address contains 1:1/1 would stop
  // there and name the wrong board.
  become(3, "1:1/3", {make_node("1:1/10", 10, "Ten", false), make_node("1:1/1", 1, "One", false)});
  write_file("INTERBBS.CFG", "old");
  // "1:1/1" is contained in "1:1/10", but only the second node is BBS 1.
  arrive("ZR030101.001", {{"QEL_ZR_R.DAT", route_record_bytes(1, 5)}, {"INTERBBS.CFG", "new"},
                          {"FROMBBS.DAT", "1:1/1\n"}});
  std::string out = run();
  EXPECT_NE(out.find("Processing inbound data from One\n"), std::string::npos);
  // The new configuration is accepted only because the sender was recognised as BBS 1, which also
  // made the package.
  EXPECT_EQ(read_file("INTERBBS.CFG"), "new");
}

// Two separate permissions are checked. PLAYINFO.DAT and TOOL.EXE are taken when the coordinator
// sent the package, whoever made it; INTERBBS.CFG and ZARLO.ANS also need the coordinator as
// maker. The coordinator's own board takes none of them from a member, even with its own number in
// the stamp.
TEST_F(Inbound, CoordinatorExtras) {
  struct Case {
    const char* from;
    int maker;
    int this_bbs;
    bool cfg_taken;
    bool playinfo_taken;
  } cases[] = {
      {"1:1/1", 1, 3, true, true},   // the coordinator's own package
      {"1:1/1", 2, 3, false, true},  // a member's package forwarded by the hub
      {"1:1/2", 2, 3, false, false}, // straight from a member
      {"1:1/3", 1, 1, false, false}, // on the coordinator itself
  };
  for (const Case& c : cases) {
    // The board under test changes with the case, so its number and address have to change
    // together.
    become(c.this_bbs, c.this_bbs == 1 ? "1:1/1" : "1:1/3", three_nodes(), true);
    write_file("INTERBBS.CFG", "old");
    // Files taken by an earlier case must not count for this one, so they are removed here and,
    // for ZARLO.ANS, at the end of the loop.
    plat::remove_file(dir_ + "PLAYINFO.DAT");
    plat::remove_file(dir_ + "IN/TOOL.EXE");
    arrive("ZR030101.001", {{"QEL_ZR_R.DAT", route_record_bytes(c.maker, 5)},
                            {"INTERBBS.CFG", "new"},
                            {"PLAYINFO.DAT", "p"},
                            {"ZARLO.ANS", "art"},
                            {"TOOL.EXE", "MZ"},
                            {"FROMBBS.DAT", std::string(c.from) + "\n"}});
    run();
    EXPECT_EQ(read_file("INTERBBS.CFG"), c.cfg_taken ? "new" : "old") << c.from << " " << c.maker;
    EXPECT_EQ(exists("ZARLO.ANS"), c.cfg_taken);
    EXPECT_EQ(exists("PLAYINFO.DAT"), c.playinfo_taken);
    // The tool stays in IN and is not put beside the game's own files, unlike the screen checked
    // above.
    EXPECT_EQ(exists("IN/TOOL.EXE"), c.playinfo_taken);
    plat::remove_file(dir_ + "ZARLO.ANS");
  }
}

// One bad entry refuses the whole package, even when good entries stand beside it. The third field
// of an entry is its Unix mode, where 0120777 is a symbolic link with the data as its target, and
// the fourth is the size the listing claims. The last case has five files of 7 MiB, each smaller
// than the 9 MiB refused for a single file but 35 MiB together.
TEST_F(Inbound, HostilePackagesWriteNothingOutside) {
  std::string outside = plat::make_temp_directory(::testing::TempDir(), "zr_outside_");
  std::string target = outside + "x";
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
  } cases[] = {
      {"dot-dot", {{"../x", "evil"}, {"../../x", "evil"}}},
      {"absolute", {{target, "evil"}}},
      {"path in name", {{"IN/QEL_ZR_P.DAT", "evil"}, {"sub\\QEL_ZR_P.DAT", "evil"}}},
      {"symlink", {{"QEL_ZR_P.DAT", target, 0120777}}},
      {"huge by listing", {{"QEL_ZR_P.DAT", "small", 0100644, 9ll * 1024 * 1024}}},
      {"link under an accepted name", {{"QEL_ZR_P.DAT", target, 0120777}, {"QEL_ZR_P.DAT", player_bytes({make_player("P", "P R", 2, 1, 1)})}}},
      {"two of one name", {{"QEL_ZR_P.DAT", "a"}, {"qel_zr_p.dat", "b"}}},
      {"one bad member among good ones", {{"QEL_ZR_P.DAT", player_bytes({make_player("P", "P R", 2, 1, 1)})}, {"../x", "evil"}}},
      {"too much altogether", {{"QEL_ZR_1.DAT", "a", 0100644, 7ll << 20}, {"QEL_ZR_2.DAT", "b", 0100644, 7ll << 20},
                               {"QEL_ZR_3.DAT", "c", 0100644, 7ll << 20}, {"QEL_ZR_4.DAT", "d", 0100644, 7ll << 20},
                               {"QEL_ZR_5.DAT", "e", 0100644, 7ll << 20}}},
  };
  for (const Case& c : cases) {
    std::vector<ZipEntry> entries = c.entries;
    // A valid member is named as sender, so the refusal comes from the entries and not from an
    // unknown sender.
    entries.push_back({"FROMBBS.DAT", "1:1/2\n"});
    arrive("ZR030101.001", entries);
    std::string out = run();
    // Leaving off the first letter matches both "Refused" and "refused".
    EXPECT_NE(out.find("efused"), std::string::npos) << c.what << "\n" << out;
    EXPECT_FALSE(plat::file_exists(target)) << c.what;
    // An entry named ../x, unpacked in a directory directly below the game's, would land here.
    EXPECT_FALSE(exists("x")) << c.what;
    EXPECT_FALSE(exists("PLAYER.DAT")) << c.what;
    EXPECT_FALSE(exists("IN/QEL_ZR_P.DAT")) << c.what;
    EXPECT_FALSE(exists("inbound/ZR030101.001")) << c.what;
    // The working directories used for unpacking must be gone after a refusal too.
    EXPECT_TRUE(plat::list_directory(dir_, ".zr-in-*", false).empty()) << c.what;
  }
  plat::remove_tree(outside);
}

// The size in the listing is only a claim, so the amount of data that really comes out has to be
// limited as well. The cases cover a true size that is too large and two false ones.
TEST_F(Inbound, ZipBombsAreRefusedBeforeTheyFillTheDisk) {
  PlayerRecord p = make_player("P", "P Real", 2, 1, 1);
  std::string records;
  // 2000 whole records, so the data is 2000 times the size claimed for it.
  for (int i = 0; i < 2000; ++i) records += player_bytes({p});
  struct Case {
    const char* what;
    std::string data;
    uint32_t claimed;
  } cases[] = {
      // The listing tells the truth: far larger than a league file may be.
      {"honest", std::string(9u << 20, '\0'), 9u << 20},
      // The listing says one record; the data inflates to 2000 of them.
      {"lying", records, static_cast<uint32_t>(PLAYER_RECORD_SIZE)},
      // The listing says one record; the data inflates past the member cap.
      {"lying and huge", std::string(9u << 20, '\0'), static_cast<uint32_t>(PLAYER_RECORD_SIZE)},
  };
  for (const Case& c : cases) {
    write_file("inbound/ZR030101.001", deflated_zip_claiming("QEL_ZR_P.DAT", c.data, c.claimed));
    std::string out = run();
    EXPECT_NE(out.find("efused"), std::string::npos) << c.what << "\n" << out;
    EXPECT_FALSE(exists("PLAYER.DAT")) << c.what;
    EXPECT_FALSE(exists("IN/QEL_ZR_P.DAT")) << c.what;
    EXPECT_FALSE(exists("inbound/ZR030101.001")) << c.what;
    EXPECT_TRUE(plat::list_directory(dir_, ".zr-in-*", false).empty()) << c.what;
  }
}

TEST_F(Inbound, AnUnknownSenderNeverSpeaksAsTheCoordinator) {
  write_file("INTERBBS.CFG", "old");
  // Stamped as made by the coordinator, but sent from an address of no member.
  arrive("ZR030101.001", {{"QEL_ZR_R.DAT", route_record_bytes(1, 5)},
                          {"INTERBBS.CFG", "new"},
                          {"ZARLO.ANS", "art"},
                          {"QEL_ZR_N.DAT", reset_notice_bytes(RESET_SIGNATURE)},
                          {"FROMBBS.DAT", "1:1/99\n"}});
  // A local player file is needed to see a reset: the accepted notice in the reset test below
  // makes PLAYER.DAT disappear.
  save_player(make_player("Mine", "Mine Real", 3, 1, 1), 0, TARGET_PLAYER_FILE);
  std::string out = run();
  EXPECT_NE(out.find("FROMBBS.DAT names 1:1/99, which is no member of the league"), std::string::npos) << out;
  EXPECT_NE(out.find("Package ZR030101.001 from 1:1/99 refused: its sender is no BBS of the league"),
            std::string::npos)
      << out;
  EXPECT_EQ(read_file("INTERBBS.CFG"), "old");
  EXPECT_FALSE(exists("ZARLO.ANS"));
  EXPECT_FALSE(exists("IN/QEL_ZR_N.DAT"));
  EXPECT_TRUE(exists("PLAYER.DAT")) << "no reset";
  EXPECT_TRUE(exists("REFUSED/ZR030101.001"));
}

constexpr int64_t kHour = 3600;

// A file that cannot be read as a zip may still be on its way, so it waits in inbound until it is
// six hours old and only then goes to REFUSED. Neither outcome counts as a failure of the job.
TEST_F(Inbound, AnUnreadablePackageWaitsWhileItMayBeArrivingThenGoesToRefusedWithItsReason) {
  std::string package = make_zip(package_of(2, "1:1/2", {{"QEL_ZR_P.DAT", player_bytes({make_player("P", "P R", 2, 1, 1)})}}));
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"an empty file", "", "too short to be a zip archive"},
      {"no archive at all", "this is no archive at all", "no zip end record"},
      {"the first half of a package", package.substr(0, package.size() / 2), "no zip end record"},
  };
  // The log goes into the test directory so that its line about the refusal can be read back
  // below.
  od_control.log_file = dir_ + "QEL1.LOG";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::remove_tree(dir_ + "REFUSED");
    write_file("inbound/ZR030101.001", c.bytes);
    // The ages are a new file and 5 hours 59 minutes; the refusal below is tried at 6 hours 1
    // minute. The minute on either side keeps the time the test takes from deciding the result.
    for (int64_t age : {int64_t{0}, 6 * kHour - 60}) {
      make_older("inbound/ZR030101.001", age);
      std::string out = run();
      EXPECT_NE(out.find("ZR030101.001 cannot be read yet (" + std::string(c.error) + "): it may still be arriving"),
                std::string::npos)
          << out;
      EXPECT_EQ(read_file("inbound/ZR030101.001"), c.bytes);
      EXPECT_FALSE(exists("REFUSED"));
      EXPECT_FALSE(run_job().report.failed());
    }
    make_older("inbound/ZR030101.001", 6 * kHour + 60);
    std::string out = run();
    const std::string why = "it cannot be read as a zip archive (" + std::string(c.error) + ")";
    // No sender can be named, because FROMBBS.DAT is inside the archive that could not be read.
    EXPECT_NE(out.find("Package ZR030101.001 from no sender refused: " + why), std::string::npos) << out;
    EXPECT_FALSE(exists("inbound/ZR030101.001"));
    EXPECT_EQ(read_file("REFUSED/ZR030101.001"), c.bytes);
    std::string reason = read_file("REFUSED/ZR030101.001.WHY");
    EXPECT_NE(reason.find("File:     ZR030101.001\n"), std::string::npos) << reason;
    EXPECT_NE(reason.find("From:     not known"), std::string::npos) << reason;
    EXPECT_NE(reason.find("Reason:   " + why + "\n"), std::string::npos) << reason;
    EXPECT_NE(read_file("QEL1.LOG").find("refused: " + why + "; kept in REFUSED"), std::string::npos);
    EXPECT_FALSE(run_job().report.failed());
  }
  EXPECT_FALSE(exists("PLAYER.DAT"));
  EXPECT_TRUE(netmail_destinations().empty());
}

// Nothing of a partial package may take effect, and the earlier attempts must not make the
// complete one look like a repeat.
TEST_F(Inbound, AHalfWrittenPackageCompletedLaterIsTakenOnce) {
  save_player(make_player("Cat", "Cat Real", 3, 1, 1), 0, TARGET_PLAYER_FILE);
  const std::string players = read_file("PLAYER.DAT");
  std::string package = make_zip(package_of(2, "1:1/2", {{"QEL_ZR_P.DAT", player_bytes({make_player("Dog", "Dog Real", 2, 1, 9)})},
                                                         {"QEL_ZR_M.3", league_message("Cat", "Cat Real", "Dog", "hi cat")}}));
  // The parts are nothing, a third, and all but the last byte. A zip archive ends with its end
  // record, so even one byte short it is incomplete.
  for (size_t part : {size_t{0}, package.size() / 3, package.size() - 1}) {
    write_file("inbound/ZR030101.001", package.substr(0, part));
    std::string out = run();
    EXPECT_NE(out.find("cannot be read yet"), std::string::npos) << part << "\n" << out;
    EXPECT_EQ(read_file("PLAYER.DAT"), players) << part;
    EXPECT_FALSE(exists("0.MSG")) << part;
    EXPECT_FALSE(exists("ROUTEINF.DAT")) << part;
    EXPECT_FALSE(exists("REFUSED")) << part;
    EXPECT_TRUE(netmail_destinations().empty()) << part;
  }
  write_file("inbound/ZR030101.001", package);
  std::string out = run();
  EXPECT_NE(out.find("Success updating"), std::string::npos) << out;
  EXPECT_FALSE(exists("inbound/ZR030101.001"));
  EXPECT_EQ(player(1).wealth, 9u);
  EXPECT_EQ(read_file("0.MSG").substr(MAILBOX_HEADER_SIZE), "hi cat");
  // The same package again, as a mailer that sends it twice would.
  write_file("inbound/ZR030101.001", package);
  out = run();
  EXPECT_NE(out.find("was taken before"), std::string::npos) << out;
  // Still exactly one message: a second delivery would have added to the mailbox.
  EXPECT_EQ(read_file("0.MSG").substr(MAILBOX_HEADER_SIZE), "hi cat");
}

// The names NAME, NAME.1 and NAME.2 are all packages, in either case of letters, and each is
// handled by itself although the base name is the same.
TEST_F(Inbound, TwoPackagesOfOneNameAsBinkdKeepsThemAreBothTakenOnce) {
  // binkd keeps a second file of a name already in its inbound as NAME.1,
  // a third as NAME.2.
  arrive("ZR030952.001", package_of(1, "1:1/1", {{"QEL_ZR_P.DAT", player_bytes({make_player("Ann", "Ann R", 1, 1, 10)})}}));
  arrive("ZR030952.001.1", package_of(2, "1:1/2", {{"QEL_ZR_P.DAT", player_bytes({make_player("Bob", "Bob R", 2, 1, 20)})}}));
  arrive("zr030952.001.2", package_of(2, "1:1/2", {{"QEL_ZR_P.DAT", player_bytes({make_player("Cy", "Cy R", 2, 1, 30)})}}));
  // Not a name a mailer gives a package: left alone.
  arrive("ZR030952.001.bak", package_of(2, "1:1/2", {{"QEL_ZR_P.DAT", player_bytes({make_player("Dee", "Dee R", 2, 1, 40)})}}));
  std::string out = run();
  // Exactly three; a fourth would mean that the .bak file had been taken too.
  EXPECT_EQ(count_of(out, "Success updating"), 3u) << out;
  for (const char* name : {"ZR030952.001", "ZR030952.001.1", "zr030952.001.2"}) EXPECT_FALSE(exists(std::string("inbound/") + name)) << name;
  EXPECT_TRUE(exists("inbound/ZR030952.001.bak"));
  std::vector<std::string> handles;
  for (int16_t account = 0; account < 3; ++account) handles.push_back(player(account).handle);
  // Sorted because the order in which the packages are taken, and so who gets which account, is
  // not part of what is tested.
  std::sort(handles.begin(), handles.end());
  EXPECT_EQ(handles, (std::vector<std::string>{"Ann", "Bob", "Cy"}));
  out = run();
  EXPECT_EQ(count_of(out, "Success updating"), 0u) << out;
}

// The age of the reason file decides when there is one, otherwise the age of the package. A
// package one hour old goes because its reason is 31 days old, and one 60 days old stays because
// its reason is 29 days old.
TEST_F(Inbound, RefusedKeepsEachFileThirtyDaysByItsReasonFile) {
  plat::make_directory(dir_ + "REFUSED");
  struct Case {
    const char* name;
    int64_t file_age;
    int64_t reason_age;  // -1: no reason file
    bool kept;
  } cases[] = {
      {"ZR010101.001", 1 * kHour, 31 * 24 * kHour, false},
      {"ZR010102.001", 60 * 24 * kHour, 29 * 24 * kHour, true},
      {"ZR010103.001", 31 * 24 * kHour, -1, false},
      {"ZR010104.001", 29 * 24 * kHour, -1, true},
  };
  for (const Case& c : cases) {
    write_file(std::string("REFUSED/") + c.name, "package");
    make_older(std::string("REFUSED/") + c.name, c.file_age);
    if (c.reason_age < 0) continue;
    write_file(std::string("REFUSED/") + c.name + ".WHY", "reason");
    make_older(std::string("REFUSED/") + c.name + ".WHY", c.reason_age);
  }
  std::string out = run();
  // The three are ZR010101.001, its .WHY file and ZR010103.001; reason files are counted too.
  EXPECT_NE(out.find("3 file(s) older than 30 days removed from REFUSED"), std::string::npos) << out;
  for (const Case& c : cases) {
    EXPECT_EQ(exists(std::string("REFUSED/") + c.name), c.kept) << c.name;
    if (c.reason_age >= 0) {
      EXPECT_EQ(exists(std::string("REFUSED/") + c.name + ".WHY"), c.kept) << c.name;
    }
  }
}

// When REFUSED cannot hold both the package and its reason, the package must stay in inbound
// unchanged, so that nothing is lost and a later run can refuse it properly.
TEST_F(Inbound, ARefusedPackageThatCannotBeKeptInRefusedStaysAndTheJobFails) {
  const std::string outsider = make_zip(package_of(2, "1:1/99", {{"QEL_ZR_P.DAT", player_bytes({make_player("P", "P R", 2, 1, 1)})}}));
  struct Case {
    const char* what;
    plat::FileFault fault;
  } cases[] = {
      {"no room for the reason file", plat::full_disk("REFUSED")},
      {"the package can be neither renamed nor copied there",
       {.steps = plat::STEP_RENAME | plat::STEP_COPY, .nth = 1, .error = ENOSPC, .lasting = true, .path_part = "REFUSED"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::remove_tree(dir_ + "REFUSED");
    // Starts a new report, so that a failure from the case before is not seen in this one.
    begin_new_job();
    write_file("inbound/ZR030101.001", outsider);
    std::string out;
    {
      // The faults apply only inside this block; the second run below has to succeed without them.
      plat::FileFaults faults;
      faults.fail(c.fault);
      out = run();
    }
    EXPECT_NE(out.find("could not be moved to REFUSED (is the disk full?): it stays where it is"), std::string::npos)
        << out;
    EXPECT_TRUE(run_job().report.failed());
    EXPECT_EQ(read_file("inbound/ZR030101.001"), outsider);
    // No reason file without its package and no partial copy may be left behind.
    EXPECT_TRUE(plat::list_directory(dir_ + "REFUSED/", "*").empty());
    EXPECT_FALSE(exists("PLAYER.DAT"));
    begin_new_job();
    out = run();
    EXPECT_FALSE(run_job().report.failed()) << out;
    EXPECT_FALSE(exists("inbound/ZR030101.001"));
    EXPECT_EQ(read_file("REFUSED/ZR030101.001"), outsider);
    EXPECT_NE(read_file("REFUSED/ZR030101.001.WHY").find("From:     1:1/99"), std::string::npos);
  }
}

// A reset erases the tournament, so the notice needs both the right signature and BBS 1 as maker.
// The two rejected notices come straight from the coordinator's address and the accepted one
// through BBS 2, which shows that the maker counts here and not the last sender.
TEST_F(Inbound, ResetNoticeNeedsTheSignatureAndTheCoordinatorsStamp) {
  // BBS 3 is linked with 1 and 2 (2 passes the coordinator's packages on).
  become(3, "1:1/3", {make_node("1:1/1", 1, "One BBS", true), make_node("1:1/2", 2, "Two BBS", true),
                      make_node("1:1/3", 3, "Three BBS", false)});
  const int16_t wrong[3] = {1, 2, 3};
  struct Case {
    std::string notice;
    int maker;
  } cases[] = {{reset_notice_bytes(wrong), 1}, {reset_notice_bytes(RESET_SIGNATURE), 2}};
  // Saved once before the loop: a wrongly accepted notice in either case would remove the file.
  save_player(make_player("Old", "Old Real", 3, 1, 1), 0, TARGET_PLAYER_FILE);
  for (const Case& c : cases) {
    arrive("ZR030101.001", {{"QEL_ZR_R.DAT", route_record_bytes(c.maker, 5)}, {"QEL_ZR_N.DAT", c.notice},
                            {"FROMBBS.DAT", "1:1/1\n"}});
    std::string out = run();
    EXPECT_EQ(out.find("Forced reset message found"), std::string::npos) << c.maker;
    EXPECT_FALSE(exists("IN/QEL_ZR_N.DAT"));
    EXPECT_TRUE(exists("PLAYER.DAT")) << "no reset";
  }
  arrive("ZR030101.001", {{"QEL_ZR_R.DAT", route_record_bytes(1, 6)},
                          {"QEL_ZR_N.DAT", reset_notice_bytes(RESET_SIGNATURE)},
                          {"FROMBBS.DAT", "1:1/2\n"}});
  std::string out = run();
  EXPECT_NE(out.find("Forced reset message found"), std::string::npos);
  EXPECT_FALSE(exists("PLAYER.DAT")) << "the tournament was reset";
  EXPECT_EQ(run_site().config.length, 0) << "the length as configured for the rest of the run";
}

// The sender must come from the package itself. The FROMBBS.DAT lying in the game directory names
// the coordinator, and using it would give this package the coordinator's rights.
TEST_F(Inbound, PackageWithoutFrombbsIsRefused) {
  write_file("FROMBBS.DAT", "1:1/1\n");  // left from an earlier package
  arrive("ZR030101.001", {{"QEL_ZR_P.DAT", player_bytes({make_player("P", "P Real", 2, 1, 1)})},
                          {"QEL_ZR_R.DAT", route_record_bytes(2, 5)}});
  std::string out = run();
  EXPECT_NE(out.find("Package ZR030101.001 from no sender refused: it names no sender (no FROMBBS.DAT)"),
            std::string::npos)
      << out;
  EXPECT_FALSE(exists("PLAYER.DAT"));
  EXPECT_TRUE(exists("REFUSED/ZR030101.001"));
  EXPECT_TRUE(netmail_destinations().empty());
}

TEST_F(Inbound, ListingOfARealZip) {
  write_file("a.txt", "hello");
  std::string zip = dir_ + "t.zip";
  // Needs the zip program on the machine running the tests; if it cannot be started the test ends
  // here. With -j the archive stores the bare name, without the directory.
  ASSERT_TRUE(plat::spawn_wait({"zip", "-q", "-j", zip, dir_ + "a.txt"}, true).started);
  EXPECT_EQ(zip_members(zip), (std::vector<std::string>{"a.txt"}));
}

}  // namespace
}  // namespace league_test
