/*
 * Runs the outbound sending code against a game directory on disk and checks what another BBS or
 * the mailer would find there. Typically a test takes on a BBS number and a node list with become,
 * puts files in OUT or in the inbound directory, calls the sending step, and then reads back the
 * zip copies in OUTBOUND and the netmails that announce them. Netmails and copies add up within
 * one test, so an expectation after a second send also counts the first. The global game_dir
 * decides where the code under test works, and the tests that point it elsewhere set it back to
 * dir_ before they use the fixture's helpers for their checks.
 */
#include <gtest/gtest.h>

#include "doorkit/testing/memory_link.h"
#include "league/league_jobs.h"
#include "league/league_test_support.h"
#include "league/package_send.h"
#include "platform/file_faults.h"
#include "records/player_file.h"
#include "league/league_job.h"
#include "frame/run_state.h"

namespace league_test {
namespace {

// No node is linked, so is_destination can pick one only through its wagon-wheel branch. The hub
// is whichever node stands first in the list, here BBS 1.
std::vector<LeagueNode> wheel_nodes() {
  return {make_node("1:1/1", 1, "Hub BBS", false), make_node("1:1/2", 2, "Two BBS", false),
          make_node("1:1/3", 3, "Three BBS", false), make_node("1:1/4", 4, "Four BBS", false)};
}

class Outbound : public LeagueTest {
 protected:
  // A package from BBS `from` waiting in the inbound directory; its path.
  std::string receive_packet(int from) {
    // The address 1:1/9 belongs to no node in these tests: destinations follow from the origin
    // number given to send_package, not from this file.
    std::string zip = make_zip({{"QEL_ZR_R.DAT", route_record_bytes(from, 1000)}, {"FROMBBS.DAT", "1:1/9\n"}});
    write_file("inbound/ZR010101.001", zip);
    return dir_ + "inbound/ZR010101.001";
  }
};

TEST_F(Outbound, WagonWheelHubSendsANewPackageToEveryMember) {
  become(1, "1:1/1", wheel_nodes(), true);
  write_file("OUT/QEL_ZR_M.3", "x");
  send_package(job, 0, 1, "");
  // The hub leaves out its own number, 1, which is also the origin here, so 2, 3 and 4 remain.
  EXPECT_EQ(netmail_destinations(), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(outbound_copies().size(), 3u);
  EXPECT_FALSE(exists("OUTBOUND/TEMPFILE.ZIP"));
  // What was packed must leave OUT, or the next run would send it a second time.
  EXPECT_FALSE(exists("OUT/QEL_ZR_M.3"));
  // Only the message was put in OUT; FROMBBS.DAT comes from send_package, which writes it before
  // packing.
  for (const std::string& copy : outbound_copies())
    EXPECT_EQ(zip_members(dir_ + "OUTBOUND/" + copy), (std::vector<std::string>{"FROMBBS.DAT", "QEL_ZR_M.3"}));
}

// A package that an earlier run began to pack (a run that died, or one
// that could not sign it) goes out with this BBS's FROMBBS.DAT, though the
// start of every run removes the one a run left in the game directory.
TEST_F(Outbound, APackageLeftHalfPackedGoesOutNamingItsSender) {
  // A wheel member's own package goes to the hub alone, hence the single copy expected below.
  become(3, "1:1/3", wheel_nodes(), true);
  // The directory itself is the sign of an interrupted run: send_interrupted_packing writes
  // FROMBBS.DAT only when it exists.
  plat::make_directory(dir_ + "OUTBOUND/PACKING");
  plat::make_directory(dir_ + "OUTBOUND/PACKING/FILES");
  write_file("OUTBOUND/PACKING/FILES/QEL_ZR_M.2", "x");
  plat::remove_file(dir_ + "FROMBBS.DAT");
  send_waiting_packages(job);
  std::vector<std::string> copies = outbound_copies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(zip_members(dir_ + "OUTBOUND/" + copies[0]), (std::vector<std::string>{"FROMBBS.DAT", "QEL_ZR_M.2"}));
}

// The tag of the package sent last tells a maintenance that died after the
// sending not to make the day's package again.  When it cannot be written,
// the sent package's entry keeps it until the next run does.
TEST_F(Outbound, ASentPackageWhoseTagCannotBeWrittenStaysForTheNextRun) {
  become(1, "1:1/1", wheel_nodes(), true);
  write_file("OUT/QEL_ZR_M.3", "x");
  const std::string tag = "01/02/24 day 3\n";
  std::string out;
  {
    plat::FileFaults faults;
    // Only the first writing step on the tag file fails, so the package itself is packed, copied
    // and announced as usual.
    faults.fail({.steps = plat::STEPS_THAT_WRITE, .nth = 1, .error = ENOSPC, .path_part = "QEL_ZR_O.DAT"});
    od_test_take_output();
    send_package(job, 0, 1, "", tag);
    out = od_test_take_output();
  }
  EXPECT_EQ(count_of(out, "the sent package stays in"), 1u) << out;
  EXPECT_TRUE(job.report.failed());
  EXPECT_FALSE(exists("QEL_ZR_O.DAT"));
  // The tag file is missing at this point, so the answer has to come from the entry kept for the
  // sent package.
  EXPECT_TRUE(own_package_made(tag));
  EXPECT_EQ(netmail_destinations(), (std::vector<int>{2, 3, 4}));

  begin_new_job();
  // Nothing is left in packing; start_sending calls resume_pending_sends, and that has to write
  // the tag and clear the entry.
  send_waiting_packages(job);
  EXPECT_FALSE(job.report.failed());
  EXPECT_EQ(read_file("QEL_ZR_O.DAT"), tag);
  EXPECT_TRUE(plat::list_directory(dir_ + "OUTBOUND/SENDING/", "*", false).empty());
  EXPECT_TRUE(own_package_made(tag));
  EXPECT_EQ(netmail_destinations(), (std::vector<int>{2, 3, 4})) << "no copy goes twice";
}

TEST_F(Outbound, WagonWheelHubForwardsToAllButTheOrigin) {
  become(1, "1:1/1", wheel_nodes(), true);
  std::string received = receive_packet(3);
  send_package(job, 1, 3, received);
  // Of the four nodes, 1 is the hub itself and 3 is the origin, which must not get its own package
  // back.
  EXPECT_EQ(netmail_destinations(), (std::vector<int>{2, 4}));
  EXPECT_FALSE(plat::file_exists(received));
  // The forwarded package now names the hub as its last packer.
  std::vector<std::string> copies = outbound_copies();
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(zip_members(dir_ + "OUTBOUND/" + copies[0]), (std::vector<std::string>{"FROMBBS.DAT", "QEL_ZR_R.DAT"}));
}

// Covers both routings at a member: with routing 0 package_destinations returns just the hub, with
// routing 1 it returns nothing.
TEST_F(Outbound, WagonWheelMemberSendsOnlyToTheHubAndNeverForwards) {
  become(3, "1:1/3", wheel_nodes(), true);
  write_file("OUT/QEL_ZR_M.2", "x");
  send_package(job, 0, 3, "");
  EXPECT_EQ(netmail_destinations(), (std::vector<int>{1}));
  std::vector<std::string> copies = outbound_copies();
  ASSERT_EQ(copies.size(), 1u);
  // The name is the game code, the destination's number in two digits, then two digits each for
  // second and hundredths. That makes eight characters, so the extension with its dot starts at
  // index 8.
  EXPECT_EQ(copies[0].substr(0, 4), "ZR01");
  EXPECT_EQ(copies[0].substr(8), ".001");

  std::string received = receive_packet(1);
  send_package(job, 1, 1, received);
  // With no destinations, send_package deletes the received package instead of leaving it for
  // another run.
  EXPECT_FALSE(plat::file_exists(received));
  EXPECT_EQ(netmail_destinations().size(), 1u);
}

// Without a wagon wheel the linked flag decides: node 2 is unlinked and gets nothing from either
// send.
TEST_F(Outbound, LinkedNodesGetForwardsExceptTheOrigin) {
  become(3, "1:1/3",
         {make_node("1:1/1", 1, "One", true), make_node("1:1/2", 2, "Two", false),
          make_node("1:1/5", 5, "Five", true)});
  send_package(job, 1, 5, receive_packet(5));
  EXPECT_EQ(netmail_destinations(), (std::vector<int>{1}));
  write_file("OUT/QEL_ZR_M.1", "x");
  send_package(job, 0, 3, "");
  // The first 1 is the forward from above. The BBS's own package has origin 3, so it goes to both
  // linked nodes, 1 and 5.
  EXPECT_EQ(netmail_destinations(), (std::vector<int>{1, 1, 5}));
}

TEST_F(Outbound, NoLeagueStillPacksAndFinishes) {
  become(0, "1:1/3", {});
  write_file("OUT/QEL_ZR_M.4", "x");
  // Calls send_package directly, because make_outbound_packages returns early for a BBS numbered
  // 0.
  send_package(job, 0, 0, "");
  EXPECT_NE(od_test_take_output().find("Finished"), std::string::npos);
  EXPECT_FALSE(exists("OUTBOUND/TEMPFILE.ZIP"));
  EXPECT_FALSE(exists("OUT/QEL_ZR_M.4"));
  EXPECT_TRUE(netmail_destinations().empty());
}

TEST_F(Outbound, EmptyOutMeansNoDataToSend) {
  become(1, "1:1/1", wheel_nodes(), true);
  send_package(job, 0, 1, "");
  std::string out = od_test_take_output();
  EXPECT_NE(out.find("No Data to Send"), std::string::npos);
  // An empty OUT with destinations present returns from send_package before finish_send, so the
  // closing result is not shown.
  EXPECT_EQ(out.find("Finished"), std::string::npos);
  EXPECT_TRUE(netmail_destinations().empty());
}

TEST_F(Outbound, SubjectIsTheAbsolutePathAndBinkleyMarksIt) {
  become(1, "1:1/1", {make_node("1:1/2", 2, "Two", true)});
  game_dir = "./";  // as the Windows build has it
  std::string cwd = plat::current_directory();
  // With game_dir relative, the working directory has to be the test's own for the game files to
  // be found.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  write_file("OUT/QEL_ZR_M.2", "x");
  send_package(job, 0, 1, "");
  job.binkley_names = true;
  write_file("OUT/QEL_ZR_M.2", "y");
  send_package(job, 0, 1, "");
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  game_dir = dir_;
  std::string plain = netmail_subject(1), marked = netmail_subject(2);
  // The system's own form of the path (backslashes on Windows).
  const std::string expected = plat::absolute_path(dir_ + "OUTBOUND/ZR02");
  // Only the start of the path is compared, since the rest of the name depends on the clock.
  EXPECT_EQ(plain.rfind(expected, 0), 0u) << plain;
  EXPECT_EQ(marked.rfind("^" + expected, 0), 0u) << marked;
  EXPECT_TRUE(plat::file_exists(plain));
  EXPECT_TRUE(plat::file_exists(marked.substr(1)));
  // The first copy still lies in OUTBOUND, so the second send must choose another name.
  EXPECT_NE(plain, marked.substr(1));
}

TEST_F(Outbound, PathTooLongForTheSubjectIsReportedAndNotSent) {
  // The 60 letters, a slash, OUTBOUND/ and a 12-character copy name make 82 characters, over the
  // limit of 71 however short dir_ is.
  std::string deep = dir_ + std::string(60, 'd') + "/";
  ASSERT_TRUE(plat::make_directory(deep));
  // send_package does not create these directories; make_outbound_packages does that before
  // calling it.
  for (const char* d : {"OUT", "OUTBOUND"}) plat::make_directory(deep + d);
  game_dir = deep;
  become(1, "1:1/1", {make_node("1:1/2", 2, "Two", true)});
  std::FILE* f = std::fopen((deep + "OUT/QEL_ZR_M.2").c_str(), "wb");
  std::fputs("x", f);
  std::fclose(f);
  send_package(job, 0, 1, "");
  game_dir = dir_;
  EXPECT_NE(od_test_take_output().find("longer than the 71 characters"), std::string::npos);
  EXPECT_TRUE(netmail_destinations().empty());
  // A copy that cannot be announced must not stay behind in OUTBOUND.
  EXPECT_TRUE(plat::list_directory(deep + "OUTBOUND/", "ZR*").empty());
}

TEST_F(Outbound, ACopyNeverReplacesAPackageStillWaiting) {
  become(1, "1:1/1", {make_node("1:1/2", 2, "Two", true)});
  // Every name of this second is taken by packages the mailer has not sent yet.
  plat::LocalTime now = plat::local_time_now();
  // Hundredths run from 0 to 99, so these 100 files use up each name for BBS 2 in this second. If
  // the clock moves on before the send, the counts below still hold.
  for (int h = 0; h < 100; ++h) {
    char name[32];
    std::snprintf(name, sizeof name, "OUTBOUND/ZR02%02d%02d.001", now.second, h);
    write_file(name, "waiting");
  }
  write_file("OUT/QEL_ZR_M.2", "x");
  send_package(job, 0, 1, "");
  std::vector<std::string> copies = outbound_copies();
  ASSERT_EQ(copies.size(), 101u);
  int waiting = 0;
  for (const std::string& c : copies) waiting += read_file("OUTBOUND/" + c) == "waiting";
  EXPECT_EQ(waiting, 100);
  std::string sent = netmail_subject(1);
  // The netmail has to attach the new package, not one of the waiting files. Cutting off dir_
  // gives the relative path read_file takes.
  EXPECT_NE(read_file(sent.substr(dir_.size())), "waiting");
}

TEST_F(Outbound, CopyNamesFollowTheFormat) {
  std::string path = package_copy_path(site, 3);
  std::string name = path.substr(path.rfind('/') + 1);
  ASSERT_EQ(name.size(), 12u);
  EXPECT_EQ(name.substr(0, 4), "ZR03");
  EXPECT_EQ(name.substr(8), ".001");
  // The number is padded to at least two digits, not cut to two, so 123 keeps all three and the
  // name grows to 13 characters.
  path = package_copy_path(site, 123);
  EXPECT_EQ(path.substr(path.rfind('/') + 1, 5), "ZR123");
}

TEST_F(Outbound, FullPackageCarriesOnlyThisBbsPlayersWealthiestFirst) {
  become(2, "1:1/2", {make_node("1:1/1", 1, "One", true)});
  // Ann belongs to this BBS, Bob to BBS 1, and Cid has home 0, which counts as local. Bob is the
  // richest but is skipped, which leaves Cid with 90 ahead of Ann with 50.
  save_player(make_player("Ann", "Ann Real", 2, 1, 50), 0, TARGET_PLAYER_FILE);
  save_player(make_player("Bob", "Bob Real", 1, 1, 500), 1, TARGET_PLAYER_FILE);
  save_player(make_player("Cid", "Cid Real", 0, 1, 90), 2, TARGET_PLAYER_FILE);
  // These 630 bytes must be gone afterwards: write_outbound_players removes the old file before it
  // collects records.
  write_file("OUT/QEL_ZR_P.DAT", std::string(126 * 5, 'z'));  // left from a package never sent
  ASSERT_TRUE(write_outbound_players(job));
  std::string bytes = read_file("OUT/QEL_ZR_P.DAT");
  ASSERT_EQ(bytes.size(), 2 * PLAYER_RECORD_SIZE);
  PlayerRecord first, second;
  decode_player_record(reinterpret_cast<const uint8_t*>(bytes.data()), &first);
  decode_player_record(reinterpret_cast<const uint8_t*>(bytes.data()) + PLAYER_RECORD_SIZE, &second);
  EXPECT_STREQ(first.handle, "Cid");
  EXPECT_EQ(first.home_bbs, 2);
  EXPECT_STREQ(second.handle, "Ann");
  PlayerRecord cid;
  // Cid's home is filled in on disk too, in record 2 of the player file, not just in the outgoing
  // copy.
  ASSERT_EQ(load_player(&cid, 2, TARGET_PLAYER_FILE), 0);
  EXPECT_EQ(cid.home_bbs, 2);
}

TEST_F(Outbound, MessagesOnlyModeStampsOnlyWhenSomethingWaits) {
  become(2, "1:1/2", {});
  // Nothing in OUT matches the message or reset notice names, so messages-only mode writes no
  // stamp.
  make_outbound_packages(job, 0);
  EXPECT_EQ(od_test_take_output().find("Creating routing time"), std::string::npos);
  write_file("OUT/QEL_ZR_M.4", "x");
  make_outbound_packages(job, 0);
  EXPECT_NE(od_test_take_output().find("Creating routing time"), std::string::npos);
}

TEST_F(Outbound, RouteRecordIsWrittenByteForByte) {
  become(7, "1:1/7", {});
  ASSERT_TRUE(write_route_record(job));
  std::string bytes = read_file("OUT/QEL_ZR_R.DAT");
  ASSERT_EQ(bytes.size(), ROUTE_RECORD_SIZE);
  RouteRecord r;
  decode_route_record(reinterpret_cast<const uint8_t*>(bytes.data()), &r);
  EXPECT_EQ(r.bbs_number, 7);
  EXPECT_EQ(r.reserved, 1);
  EXPECT_STREQ(r.version, "1.10");
  EXPECT_EQ(std::strlen(r.packet_date), 8u);
  EXPECT_EQ(r.packet_date[2], '/');
  EXPECT_EQ(r.packet_time[2], ':');
  // Allows five seconds between writing the stamp and this check.
  EXPECT_LE(std::abs(static_cast<long>(r.created - plat::now_seconds())), 5);
}

TEST_F(Outbound, CoordinatorPacksTheNodeConfigurationMembersCarryPlayinfo) {
  become(1, "1:1/1", {make_node("1:1/2", 2, "Two", true)});
  write_file("INTERBBS.CFG", "LinkWith 1:1/1\n");
  write_file("PLAYINFO.DAT", "p");
  make_outbound_packages(job, 1);
  std::vector<std::string> copies = outbound_copies();
  ASSERT_EQ(copies.size(), 1u);
  std::vector<std::string> members = zip_members(dir_ + "OUTBOUND/" + copies[0]);
  EXPECT_NE(std::find(members.begin(), members.end(), "INTERBBS.CFG"), members.end());
  // The configuration is copied into OUT, not moved, so the coordinator keeps its own.
  EXPECT_TRUE(exists("INTERBBS.CFG"));
  EXPECT_TRUE(exists("PLAYINFO.DAT"));  // the coordinator does not carry it

  // Starts the member's half from a fresh fixture; the framework's own TearDown then matches this
  // second SetUp.
  TearDown();
  SetUp();
  become(2, "1:1/2", {make_node("1:1/1", 1, "One", true)});
  write_file("PLAYINFO.DAT", "p");
  make_outbound_packages(job, 0);
  copies = outbound_copies();
  ASSERT_EQ(copies.size(), 1u);
  // There is no stamp among the members, because PLAYINFO.DAT alone does not call for one in
  // messages-only mode.
  EXPECT_EQ(zip_members(dir_ + "OUTBOUND/" + copies[0]), (std::vector<std::string>{"FROMBBS.DAT", "PLAYINFO.DAT"}));
  // carry_into_out renames the file, so it travels once.
  EXPECT_FALSE(exists("PLAYINFO.DAT"));
}

TEST_F(Outbound, CopyFileReportsBothEnds) {
  write_file("a", "hello");
  EXPECT_EQ(copy_file(job, dir_ + "a", dir_ + "b"), 0);
  EXPECT_EQ(read_file("b"), "hello");
  EXPECT_EQ(copy_file(job, dir_ + "missing", dir_ + "c"), -1);
  // The source is fine here; the copy fails because the target's directory does not exist.
  EXPECT_EQ(copy_file(job, dir_ + "a", dir_ + "nodir/c"), -1);
  write_file("big", std::string(5001, 'q'));
  // The target already holds the five bytes of the first copy and must be replaced whole.
  EXPECT_EQ(copy_file(job, dir_ + "big", dir_ + "b"), 0);
  EXPECT_EQ(read_file("b").size(), 5001u);
}

}  // namespace
}  // namespace league_test
