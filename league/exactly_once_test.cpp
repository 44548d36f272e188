// Every package's effects happen once, however often, in whatever order and
// by however many routes it arrives, and never from an older tournament.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "doorkit/testing/memory_link.h"
#include "league/league_jobs.h"
#include "league/league_test_support.h"
#include "league/parallel_jobs_test_support.h"
#include "league/package_history.h"
#include "league/reset_record.h"
#include "messages/mailbox.h"
#include "platform/file_faults.h"
#include "records/player_dat_test_support.h"
#include "league/league_job.h"
#include "frame/run_state.h"

namespace league_test {
namespace {

using league_test::run_inbound_at_once;

using league_test::league_message;

// A fixed creation time for the packages. Tests add to it to make a package newer, and reuse it
// unchanged to make a repeat.
constexpr int32_t kStamp = 1700000000;


// BBS 1, the hub of a wagon wheel of 1, 2 and 3, with a player of its own.
class ExactlyOnce : public LeagueTest {
 protected:
  // Zed is saved as account 0 before any package arrives, so he is here to get messages and the
  // first player a package adds becomes account 1. The log goes into the test directory, where
  // tests read it back.
  void SetUp() override {
    LeagueTest::SetUp();
    become_in_wheel_of_three(1);
    save_player(make_player("Zed", "Zed Local", 1, 3, 5), 0, TARGET_PLAYER_FILE);
    od_control.log_file = dir_ + "QEL1.LOG";
  }
  // A package from BBS 2 with a player and a message for Zed.
  std::string from_two(int32_t created = kStamp, int16_t day = 3, uint32_t wealth = 100,
                       const char* frombbs = "1:1/2\n") {
    // Equal arguments give equal bytes, which the history must take for one package. Changing
    // frombbs alters just the BBS that handed the package over; the maker in the route record
    // stays 2, so such a copy is still the same package. The number after QEL_ZR_M is the BBS the
    // message is for.
    return make_zip({{"QEL_ZR_R.DAT", route_record_bytes(2, created)},
                     {"QEL_ZR_P.DAT", player_bytes({make_player("Ann", "Ann Real", 2, day, wealth)})},
                     {"QEL_ZR_M.1", league_message("Zed", "Zed Local", "Ann", "Hello Zed")},
                     {"FROMBBS.DAT", frombbs}});
  }
  std::string run() {
    // Output left from before is thrown away first, so the text returned belongs to this run and
    // the counts made on it hold.
    od_test_take_output();
    process_inbound(job);
    return od_test_take_output();
  }
  PlayerRecord player(int16_t account) { return player_dat::record_at(read_file("PLAYER.DAT"), account); }
  std::vector<std::string> handles() { return player_dat::live_handles(read_file("PLAYER.DAT")); }
};

// Delivers the same package under new or reused names, in one run or several, and expects its
// message, its player and its forwarding once. The output of the runs is joined, so the counts
// cover the whole case.
TEST_F(ExactlyOnce, APackageDeliveredTwiceOrThreeTimesIsTakenOnce) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> runs;  // the packages' names that arrive before each run
    bool from_another_route;                     // the later copies forwarded by another BBS
  } cases[] = {
      {"twice in one run", {{"ZR010101.001", "ZR010102.001"}}, false},
      {"three times in one run", {{"ZR010101.001", "ZR010102.001", "ZR010103.001"}}, false},
      {"twice, a run apart", {{"ZR010101.001"}, {"ZR010101.001"}}, false},
      {"three times, each in its own run", {{"ZR010101.001"}, {"ZR010102.001"}, {"ZR010103.001"}}, false},
      {"again by another route", {{"ZR010101.001"}, {"ZR010102.001"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture is rebuilt by hand for each case, so none sees the mailbox, players or history
    // of the one before. gtest's own SetUp and TearDown stay around the whole loop.
    TearDown();
    SetUp();
    if (c.from_another_route) {
      // Another route is one the routing rules allow: BBS 1 linked with
      // both 2 and 3, which pass each other's packages on.
      become(1, "1:1/1",
             {make_node("1:1/1", 1, "Hub BBS", false), make_node("1:1/2", 2, "Two BBS", true),
              make_node("1:1/3", 3, "Three BBS", true)});
    }
    std::string out;
    bool first = true;
    for (const std::vector<std::string>& run_names : c.runs) {
      for (const std::string& name : run_names) {
        // With another route, the first copy still comes from 1:1/2 and the later ones say 1:1/3;
        // the rest of the package is the same.
        write_file("inbound/" + name, from_two(kStamp, 3, 100, !first && c.from_another_route ? "1:1/3\n" : "1:1/2\n"));
        first = false;
      }
      out += run();
    }
    size_t arrivals = 0;
    for (const auto& r : c.runs) arrivals += r.size();
    EXPECT_EQ(count_of(read_file("0.MSG"), "Hello Zed"), 1u) << out;
    EXPECT_EQ(count_of(out, "Message for Zed received."), 1u) << out;
    EXPECT_EQ(count_of(out, "Success updating Ann's information"), 1u) << out;
    EXPECT_EQ(handles(), (std::vector<std::string>{"Ann", "Zed"}));
    // The hub passes it on to BBS 3 once; a repeat goes nowhere.
    EXPECT_EQ(netmail_destinations(), (std::vector<int>{3})) << out;
    // The first arrival is taken and the others are repeats: three names in a case give two such
    // lines.
    EXPECT_EQ(count_of(out, "was taken before"), arrivals - 1) << out;
    EXPECT_TRUE(plat::list_directory(dir_ + "inbound/", "*").empty());
    EXPECT_EQ(read_file("QEL_ZR_H.DAT").size(), HISTORY_RECORD_SIZE);
  }
  // Stands after the loop, so it reads the log of the last case.
  EXPECT_NE(read_file("QEL1.LOG").find("Repeated package deleted"), std::string::npos) << read_file("QEL1.LOG");
}

// A copy the routing rules show to be forged is refused before the history
// hears of it: arriving first, it cannot make the genuine package a repeat.
TEST_F(ExactlyOnce, AForgedCopyNeverMakesTheGenuinePackageARepeat) {
  // The forged copy has the name that sorts first, and both copies have the same maker, time and
  // content. Had the refusal been written to the history, the genuine one would be reported as
  // taken before and Zed would get no message.
  for (bool same_run : {true, false}) {
    SCOPED_TRACE(same_run ? "in one run" : "a run apart");
    TearDown();
    SetUp();
    // BBS 3 does not pass BBS 2's packages on to the hub of a wagon wheel.
    write_file("inbound/ZR010101.001", from_two(kStamp, 3, 100, "1:1/3\n"));
    std::string out = same_run ? "" : run();
    write_file("inbound/ZR010102.001", from_two(kStamp, 3, 100, "1:1/2\n"));
    out += run();
    EXPECT_NE(out.find("Package ZR010101.001 from 1:1/3 refused"), std::string::npos) << out;
    EXPECT_TRUE(exists("REFUSED/ZR010101.001"));
    EXPECT_EQ(count_of(out, "was taken before"), 0u) << out;
    EXPECT_EQ(count_of(read_file("0.MSG"), "Hello Zed"), 1u) << out;
    EXPECT_EQ(count_of(out, "Success updating Ann's information"), 1u) << out;
    EXPECT_EQ(read_file("QEL_ZR_H.DAT").size(), HISTORY_RECORD_SIZE);
  }
}

// Both packages hold the same player, with wealth 900 in the newer and 100 in the older, and 900
// has to stand in either order.
TEST_F(ExactlyOnce, PackagesAreTakenOldestFirstAndOlderNewsNeverWins) {
  // The newer package has the name that sorts first.
  std::string newer = from_two(kStamp + 100, 3, 900);
  std::string older = from_two(kStamp, 3, 100);
  struct Case {
    const char* what;
    bool one_run;
  } cases[] = {{"both in one run", true}, {"the newer a run before the older", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    write_file("inbound/ZR010101.001", newer);
    std::string out;
    if (!c.one_run) out += run();
    // ZR010199 sorts after ZR010101, so taking by name would merge wealth 900 first and the older
    // package after it.
    write_file("inbound/ZR010199.001", older);
    out += run();
    EXPECT_EQ(player(1).wealth, 900u) << out;
    // In one run the older package is merged first, so nothing is out of date and the line is
    // expected just in the other case.
    if (!c.one_run) {
      EXPECT_NE(out.find("Old information for Ann ignored"), std::string::npos) << out;
    }
    // Both were packages of their own: their messages both arrive, and
    // both go on to BBS 3.
    EXPECT_EQ(count_of(read_file("0.MSG"), "Hello Zed"), 2u);
    EXPECT_EQ(netmail_destinations(), (std::vector<int>{3, 3}));
  }
}

// The packages waiting in one run are taken together (one pass over
// PLAYER.DAT); what they leave is, record for record, what taking each in a
// run of its own, oldest first, leaves.
TEST_F(ExactlyOnce, PackagesTakenTogetherLeaveWhatTakingThemOneByOneLeaves) {
  // Builds a package from its maker, time and players. The message, when there is one, is from the
  // first player listed, so players must not be empty then.
  auto package = [](int maker, int32_t created, std::vector<PlayerRecord> players, const char* frombbs,
                    const char* message = nullptr) {
    std::vector<ZipEntry> entries = {{"QEL_ZR_R.DAT", route_record_bytes(maker, created)},
                                     {"QEL_ZR_P.DAT", player_bytes(players)},
                                     {"FROMBBS.DAT", frombbs}};
    if (message) entries.push_back({"QEL_ZR_M.1", league_message("Zed", "Zed Local", players[0].handle, message)});
    return make_zip(entries);
  };
  // Zed and 32766 far players make 32767 records, at which the tournament is full: a new player is
  // turned away, while F7, already there, can still be updated.
  std::vector<PlayerRecord> nearly_full = {make_player("Zed", "Zed Local", 1, 3, 5)};
  for (int i = 1; i < 32767; ++i)
    nearly_full.push_back(make_player(("F" + std::to_string(i)).c_str(), ("Far " + std::to_string(i)).c_str(), 2, 3,
                                      static_cast<uint32_t>(i % 50)));
  const std::string full_file = player_dat::numbered_file_bytes(nearly_full);
  struct Case {
    const char* what;
    std::vector<std::string> earlier;   // packages taken in a run before, in order
    std::vector<std::string> packages;  // the packages of the run, oldest first
    const char* shows;                  // a line that shows the case at work
    std::string players_before = {};    // PLAYER.DAT before, if not the fixture's
  } cases[] = {
      {"the same player in two packages of one maker, newer and older",
       {},
       {package(2, kStamp, {make_player("Ann", "Ann Real", 2, 4, 100), make_player("Bo", "Bo Far", 2, 5, 10)}, "1:1/2\n",
                "one"),
        package(2, kStamp + 100, {make_player("Annie", "ann real", 2, 5, 500), make_player("BoOld", "Bo Far", 2, 4, 99)},
                "1:1/2\n", "two")},
       "Old information for BoOld ignored"},
      {"two BBSs' players of one name",
       {},
       {package(2, kStamp, {make_player("Ann2", "Ann Real", 2, 4, 100)}, "1:1/2\n"),
        package(3, kStamp + 10, {make_player("Ann3", "Ann Real", 3, 4, 300)}, "1:1/3\n", "three"),
        package(2, kStamp + 20, {make_player("Ann2b", "ANN REAL", 2, 5, 200)}, "1:1/2\n")},
       "Success updating Ann3's information"},
      {"a full PLAYER.DAT",
       {},
       {package(2, kStamp, {make_player("New1", "New One", 2, 4, 1), make_player("F7", "Far 7", 2, 4, 777)}, "1:1/2\n"),
        package(3, kStamp + 10, {make_player("New2", "New Two", 3, 4, 1)}, "1:1/3\n", "full"),
        package(2, kStamp + 20, {make_player("New1b", "new one", 2, 5, 2)}, "1:1/2\n")},
       "The tournament is full: New2 was not added",
       full_file},
      {"a repeat within one run",
       {},
       {package(2, kStamp, {make_player("Ann", "Ann Real", 2, 4, 100)}, "1:1/2\n", "once"),
        package(3, kStamp + 10, {make_player("Cat", "Cat Far", 3, 4, 70)}, "1:1/3\n"),
        package(2, kStamp, {make_player("Ann", "Ann Real", 2, 4, 100)}, "1:1/2\n", "once")},
       "ZR010112.001 was taken before"},
      {"a package refused midway",
       {},
       {package(2, kStamp, {make_player("Ann", "Ann Real", 2, 4, 100)}, "1:1/2\n"),
        // BBS 3 does not pass BBS 2's packages on to the hub of a wagon wheel.
        package(2, kStamp + 10, {make_player("Forged", "Ann Real", 2, 9, 9999)}, "1:1/3\n", "forged"),
        package(2, kStamp + 20, {make_player("Annie", "Ann Real", 2, 5, 200)}, "1:1/2\n")},
       "Package ZR010111.001 from 1:1/3 refused"},
      {"older news than a package of an earlier run",
       {package(2, kStamp + 100, {make_player("Ann", "Ann Real", 2, 5, 900)}, "1:1/2\n")},
       {package(2, kStamp, {make_player("AnnOld", "Ann Real", 2, 6, 100), make_player("Dan", "Dan Far", 2, 6, 1)},
                "1:1/2\n", "late"),
        package(2, kStamp + 200, {make_player("AnnNew", "Ann Real", 2, 6, 1000)}, "1:1/2\n")},
       "Old information for AnnOld ignored"},
  };
  // What the two ways of taking the packages are compared by. The history is held to its size, not
  // its bytes, because its records carry the time they were taken.
  struct Outcome {
    std::string players, mailbox, history_size;
    std::vector<int> destinations;
    std::vector<std::string> refused, left;
  };
  // Starts from a fresh fixture and takes the earlier packages one run at a time. They can share
  // one file name because a run empties the inbound directory.
  auto lay_out = [&](const Case& c) {
    TearDown();
    SetUp();
    if (!c.players_before.empty()) write_file("PLAYER.DAT", c.players_before);
    for (const std::string& p : c.earlier) {
      write_file("inbound/ZR010100.001", p);
      run();
    }
  };
  auto outcome = [&] {
    return Outcome{read_file("PLAYER.DAT"), read_file("0.MSG"), std::to_string(read_file("QEL_ZR_H.DAT").size()),
                   netmail_destinations(), plat::list_directory(dir_ + "REFUSED/", "*"),
                   plat::list_directory(dir_ + "inbound/", "*")};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lay_out(c);
    std::string one_by_one_text;
    // The number in the name rises with the index, 10, 11, 12, so the third package is
    // ZR010112.001, the name one of the cases looks for.
    for (size_t i = 0; i < c.packages.size(); ++i) {
      write_file("inbound/ZR0101" + std::to_string(10 + i) + ".001", c.packages[i]);
      one_by_one_text += run();
    }
    Outcome one_by_one = outcome();

    lay_out(c);
    for (size_t i = 0; i < c.packages.size(); ++i)
      write_file("inbound/ZR0101" + std::to_string(10 + i) + ".001", c.packages[i]);
    std::string together_text = run();
    Outcome together = outcome();

    // Size first, then a plain true or false, so a difference does not print a player file of up
    // to 32767 records.
    EXPECT_EQ(one_by_one.players.size(), together.players.size());
    EXPECT_TRUE(one_by_one.players == together.players) << "PLAYER.DAT differs\n" << together_text;
    EXPECT_EQ(one_by_one.mailbox, together.mailbox);
    EXPECT_EQ(one_by_one.history_size, together.history_size);
    EXPECT_EQ(one_by_one.destinations, together.destinations);
    EXPECT_EQ(one_by_one.refused, together.refused);
    EXPECT_TRUE(together.left.empty());
    EXPECT_NE(together_text.find(c.shows), std::string::npos) << together_text;
    // The same lines, whichever way: only their order may differ.
    for (const char* line : {"Success updating", "Old information for", "The tournament is full", "was taken before",
                             "refused", "Message for Zed received."})
      EXPECT_EQ(count_of(one_by_one_text, line), count_of(together_text, line)) << line << "\n" << together_text;
  }
}

// However many packages wait, one run opens PLAYER.DAT twice (the merge, and
// the players the messages may be for), writes it once, and forces the
// history to the disk once; the merged file lands before any package is
// kept in IN/TAKEN, and the history before any message is delivered.
TEST_F(ExactlyOnce, ARunReadsAndWritesThePlayerFileOnceForAllItsPackages) {
  struct Counts {
    int opens = 0, writes = 0, renames = 0, history_syncs = 0;
    bool operator==(const Counts& o) const {
      return opens == o.opens && writes == o.writes && renames == o.renames && history_syncs == o.history_syncs;
    }
  };
  // Takes the given number of packages in one run, counts the file steps on the way and checks
  // their order. Each package has a player and a message of its own, with makers 2 and 3 in turn.
  auto counts_for = [&](int packages) {
    TearDown();
    SetUp();
    for (int i = 0; i < packages; ++i) {
      int maker = 2 + i % 2;
      std::string handle = "P" + std::to_string(i);
      std::string name = "Player " + std::to_string(i);
      write_file("inbound/ZR0101" + std::to_string(10 + i) + ".001",
                 make_zip({{"QEL_ZR_R.DAT", route_record_bytes(maker, kStamp + i)},
                           {"QEL_ZR_P.DAT", player_bytes({make_player(handle.c_str(), name.c_str(),
                                                                      static_cast<int16_t>(maker), 3, 10)})},
                           {"QEL_ZR_M.1", league_message("Zed", "Zed Local", handle.c_str(), "Hello Zed", maker)},
                           {"FROMBBS.DAT", "1:1/" + std::to_string(maker) + "\n"}}));
    }
    Counts c;
    std::vector<plat::FileFaults::Call> calls;
    std::string out;
    {
      // The calls are recorded while this object lives, so it is gone before the checks below read
      // the same files.
      plat::FileFaults counting;
      out = run();
      calls = counting.calls();
      c.writes = counting.count(plat::STEP_WRITE, "PLAYER.DAT");
      c.renames = counting.count(plat::STEP_RENAME, "PLAYER.DAT");
      c.history_syncs = counting.count(plat::STEP_SYNC, "QEL_ZR_H.DAT");
    }
    EXPECT_EQ(count_of(read_file("0.MSG"), "Hello Zed"), static_cast<size_t>(packages)) << out;
    EXPECT_EQ(handles().size(), static_cast<size_t>(packages) + 1) << out;
    // calls.size() stands for a step not seen. A missing merge, keep or history sync then fails
    // its comparison, since no index can be larger.
    size_t merged = calls.size(), first_kept = calls.size(), history = calls.size(), first_delivery = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
      const plat::FileFaults::Call& call = calls[i];
      // The whole path is compared, so PLAYER.DAT.NEW is not counted as an open.
      if ((call.step & (plat::STEP_OPEN_READ | plat::STEP_OPEN_WRITE)) && call.path == dir_ + "PLAYER.DAT") ++c.opens;
      // The last such rename counts for the merge, but the first one for the packages kept: the
      // merge has to be finished before the first package moves.
      if (call.step == plat::STEP_RENAME && call.path.find("PLAYER.DAT") != std::string::npos) merged = i;
      if (call.step == plat::STEP_RENAME && call.path.find("IN/TAKEN/") != std::string::npos)
        first_kept = std::min(first_kept, i);
      if (call.step == plat::STEP_SYNC && call.path.find("QEL_ZR_H.DAT") != std::string::npos) history = i;
      if (call.step == plat::STEP_WRITE && call.path == dir_ + "0.MSG") first_delivery = std::min(first_delivery, i);
    }
    EXPECT_LT(merged, first_kept);
    EXPECT_LT(first_kept, history);
    EXPECT_LT(history, first_delivery);
    return c;
  };
  Counts one = counts_for(1);
  Counts many = counts_for(6);
  EXPECT_EQ(2, many.opens);
  EXPECT_EQ(1, many.writes);
  EXPECT_EQ(1, many.renames);
  EXPECT_EQ(1, many.history_syncs);
  // Equal counts for one package and six show that the work on these files does not depend on how
  // many wait.
  EXPECT_TRUE(one == many) << "1 package: " << one.opens << " opens, " << one.writes << " writes; 6 packages: "
                           << many.opens << " opens, " << many.writes << " writes";
}

// A disk that fails while the packages of a run are taken together: what
// could not be taken stays in the inbound directory (all of them, when the
// merged PLAYER.DAT cannot be written), it is said once, and the next run on
// a sound disk leaves what one run without the fault leaves.
TEST_F(ExactlyOnce, ADiskThatFailsDuringABatchLeavesTheRestForTheNextRun) {
  // Three packages made by BBS 2, 3 and 2, a second apart, each with a player and a message for
  // Zed.
  auto lay_out = [&] {
    TearDown();
    SetUp();
    for (int i = 0; i < 3; ++i) {
      int maker = 2 + i % 2;
      std::string handle = "P" + std::to_string(i);
      write_file("inbound/ZR0101" + std::to_string(10 + i) + ".001",
                 make_zip({{"QEL_ZR_R.DAT", route_record_bytes(maker, kStamp + i)},
                           {"QEL_ZR_P.DAT", player_bytes({make_player(handle.c_str(), ("Player " + handle).c_str(),
                                                                      static_cast<int16_t>(maker), 3, 10)})},
                           {"QEL_ZR_M.1", league_message("Zed", "Zed Local", handle.c_str(), "Hello from " + handle, maker)},
                           {"FROMBBS.DAT", "1:1/" + std::to_string(maker) + "\n"}}));
    }
  };
  lay_out();
  // A run without a fault gives the players, mailbox and netmail that each faulty case must reach
  // in its second run.
  run();
  const std::string players = read_file("PLAYER.DAT"), mailbox = read_file("0.MSG");
  const std::vector<int> destinations = netmail_destinations();
  ASSERT_EQ(count_of(mailbox, "Hello from"), 3u);

  // The number left shows how far the run came. The merge covers the whole batch, so its failure
  // leaves 3; a second copy that fails leaves the first package taken and 2 behind. The history is
  // written after the packages have been kept in IN/TAKEN, so its failure leaves 0.
  struct Case {
    const char* what;
    plat::FileFault fault;
    const char* said;  // once
    size_t left;       // packages left in the inbound directory
  } cases[] = {
      {"no room for the merged player file", plat::full_disk("PLAYER.DAT"),
       "the players of these 3 packages are not merged", 3},
      {"room for a part of it", plat::full_disk("PLAYER.DAT", 200), "the players of these 3 packages are not merged", 3},
      {"the second package cannot be kept while it is taken",
       {.steps = plat::STEP_COPY, .nth = 2, .error = ENOSPC, .path_part = "PACKAGE.ZIP"},
       "it stays for the next run", 2},
      {"the history cannot be written", plat::full_disk("QEL_ZR_H.DAT"), "Could not write the package history", 0},
  };
  od_control.log_file = dir_ + "QEL1.LOG";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lay_out();
    std::string out;
    {
      // The fault lasts as long as this object, so the run after the block has a sound disk.
      plat::FileFaults faults;
      faults.fail(c.fault);
      out = run();
    }
    EXPECT_EQ(count_of(out, c.said), 1u) << out;
    EXPECT_EQ(plat::list_directory(dir_ + "inbound/", "*").size(), c.left) << out;
    EXPECT_FALSE(exists("PLAYER.DAT.NEW"));
    // With the merge failed nothing else may have happened: no message, no netmail, and no line
    // claiming an update.
    if (c.left == 3) {
      EXPECT_EQ(handles(), (std::vector<std::string>{"Zed"})) << out;
      EXPECT_EQ(read_file("0.MSG"), "") << out;
      EXPECT_TRUE(netmail_destinations().empty()) << out;
      EXPECT_EQ(count_of(out, "Success updating"), 0u) << out;
    }
    out = run();
    // Nothing lost and nothing done twice: the state is compared with the run that met no fault.
    EXPECT_TRUE(players == read_file("PLAYER.DAT")) << out;
    EXPECT_EQ(mailbox, read_file("0.MSG")) << out;
    EXPECT_EQ(destinations, netmail_destinations()) << out;
    EXPECT_TRUE(plat::list_directory(dir_ + "inbound/", "*").empty()) << out;
    EXPECT_TRUE(plat::list_directory(dir_ + "IN/", "*", false).empty()) << out;
  }
}

// A history that ends in a record cut short by a crash: when the cut fails,
// the run's records are not appended after it (they would be read out of
// step for good), the failure is said and fails the job, and the next run
// cuts it and appends in step.
TEST_F(ExactlyOnce, AHistoryWhoseTornRecordCannotBeCutIsNotAppendedAfterIt) {
  // One sound record from BBS 3, followed by five bytes that stand for a record cut short.
  HistoryRecord old;
  old.mark = PackageMark{3, kStamp - 50, 0x1234, false};
  old.taken = static_cast<int32_t>(plat::now_seconds());
  uint8_t record[HISTORY_RECORD_SIZE];
  encode_history_record(old, record);
  const std::string torn = std::string(reinterpret_cast<char*>(record), sizeof record) + "torn!";
  write_file("QEL_ZR_H.DAT", torn);
  write_file("inbound/ZR010101.001", from_two(kStamp));
  std::string out;
  {
    plat::FileFaults faults;
    // Fails the first truncation of the history, the step that would remove the five bytes.
    faults.fail({.steps = plat::STEP_TRUNCATE, .nth = 1, .error = EIO, .path_part = "QEL_ZR_H.DAT"});
    out = run();
  }
  EXPECT_EQ(count_of(out, "Could not write the package history"), 1u) << out;
  EXPECT_TRUE(run_job().report.failed());
  EXPECT_EQ(read_file("QEL_ZR_H.DAT"), torn);

  // A new job starts without the failure of the last one, so failed() below speaks for this run
  // alone.
  begin_new_job();
  write_file("inbound/ZR010102.001", from_two(kStamp + 100));
  out = run();
  EXPECT_FALSE(run_job().report.failed()) << out;
  std::string history = read_file("QEL_ZR_H.DAT");
  // Exactly two whole records, so the loose bytes are gone and the second record starts at
  // HISTORY_RECORD_SIZE.
  ASSERT_EQ(history.size(), 2 * HISTORY_RECORD_SIZE);
  HistoryRecord first, second;
  decode_history_record(reinterpret_cast<const uint8_t*>(history.data()), &first);
  decode_history_record(reinterpret_cast<const uint8_t*>(history.data()) + HISTORY_RECORD_SIZE, &second);
  EXPECT_EQ(first.mark.hash, old.mark.hash);
  EXPECT_EQ(second.mark.created, kStamp + 100);
  EXPECT_EQ(second.mark.maker, 2);
  // The package of the run before under another name. It is known as a repeat, which it could not
  // be if its record were out of step.
  write_file("inbound/ZR010103.001", from_two(kStamp + 100));
  out = run();
  EXPECT_EQ(count_of(out, "was taken before"), 1u) << out;
}

// A message batch that a full disk left cut short in a mailbox, and whose
// cut failed too: the next run appends it only once that part is cut off,
// never after it.  Until then the batch waits, said, and the job fails.
TEST_F(ExactlyOnce, AMessageBatchCutShortInAMailboxWaitsUntilThatPartIsCutOff) {
  // A run on a sound disk gives the mailbox the last run of this test must match.
  write_file("inbound/ZR010101.001", from_two());
  run();
  const std::string clean = read_file("0.MSG");
  ASSERT_EQ(count_of(clean, "Hello Zed"), 1u);
  TearDown();
  SetUp();

  // Used in two runs: each has its own FileFaults, so the first truncation of 0.MSG fails in both.
  const plat::FileFault cut_fails{.steps = plat::STEP_TRUNCATE, .nth = 1, .error = EIO, .path_part = "0.MSG"};
  write_file("inbound/ZR010101.001", from_two());
  std::string out;
  {
    plat::FileFaults faults;
    // Ten bytes go into the mailbox before the disk is full, and with the cut failing too they
    // stay there.
    faults.fail(plat::full_disk("0.MSG", 10));
    faults.fail(cut_fails);
    out = run();
  }
  ASSERT_EQ(read_file("0.MSG").size(), 10u) << out;
  EXPECT_TRUE(run_job().report.failed());

  begin_new_job();
  {
    // The disk has room again, but the cut still fails. Nothing new is in the inbound directory:
    // the batch comes from what the first run kept.
    plat::FileFaults faults;
    faults.fail(cut_fails);
    out = run();
  }
  EXPECT_EQ(count_of(out, "Could not cut off a message batch cut short"), 1u) << out;
  EXPECT_TRUE(run_job().report.failed());
  EXPECT_EQ(read_file("0.MSG").size(), 10u) << out;

  begin_new_job();
  out = run();
  EXPECT_FALSE(run_job().report.failed()) << out;
  // Equal to the undisturbed mailbox, so the ten bytes were cut off and the batch was added once,
  // from its start.
  EXPECT_EQ(read_file("0.MSG"), clean) << out;
  EXPECT_EQ(count_of(out, "Message for Zed received."), 1u) << out;
  EXPECT_TRUE(plat::list_directory(dir_ + "IN/", "*", false).empty()) << out;
}

// BBS 3, a member, before and after the coordinator's reset.
class AfterTheReset : public ExactlyOnce {
 protected:
  // Calls LeagueTest::SetUp and not that of ExactlyOnce, because this BBS is number 3 and has no
  // Zed. CURRENT.DAY holds 0x1e, 30, low byte first, while Ann's record is of day 29.
  void SetUp() override {
    LeagueTest::SetUp();
    become_in_wheel_of_three(3);
    write_file("PLAYER.DAT", player_dat::numbered_file_bytes({make_player("Ann", "Ann Real", 2, 29, 5000)}));
    write_file("CURRENT.DAY", std::string("\x1e\x00", 2));
    od_control.log_file = dir_ + "QEL1.LOG";
  }
  std::string reset_package(int32_t created) {
    return make_zip({{"QEL_ZR_R.DAT", route_record_bytes(1, created)},
                     {"QEL_ZR_N.DAT", reset_notice_bytes(RESET_SIGNATURE)},
                     {"FROMBBS.DAT", "1:1/1\n"}});
  }
  // Made by BBS 2 but handed over by BBS 1, the hub, as packages travel in the wagon wheel.
  std::string players_from_two(int32_t created, PlayerRecord p) {
    return make_zip({{"QEL_ZR_R.DAT", route_record_bytes(2, created)},
                     {"QEL_ZR_P.DAT", player_bytes({p})},
                     {"FROMBBS.DAT", "1:1/1\n"}});
  }
};

TEST_F(AfterTheReset, APackageOfTheLastTournamentIsRefused) {
  // An hour back, so that the packages made up to 1200 seconds after the reset still carry a time
  // in the past.
  int32_t reset_at = static_cast<int32_t>(plat::now_seconds()) - 3600;
  write_file("inbound/ZR030101.001", reset_package(reset_at));
  std::string out = run();
  ASSERT_NE(out.find("Forced reset message found"), std::string::npos) << out;
  EXPECT_FALSE(exists("PLAYER.DAT"));
  // The creation time alone does not decide. The second package is made ten minutes after the
  // reset, yet its player is on day 30, which belongs to the old tournament; the third has a
  // player on day 0 and is taken.
  struct Case {
    const char* what;
    int32_t created;
    PlayerRecord player;
    bool taken;
  } cases[] = {
      {"made a day before the reset", reset_at - 24 * 3600, make_player("Ann", "Ann Real", 2, 29, 6000), false},
      {"made after it by a BBS that had not reset yet", reset_at + 600, make_player("Ann", "Ann Real", 2, 30, 6100),
       false},
      {"made after it, Ann rejoined", reset_at + 1200, make_player("Annie", "Ann Real", 2, 0, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The name can be used again, as each package is gone from the inbound directory after its
    // run, taken or refused.
    write_file("inbound/ZR030102.001", players_from_two(c.created, c.player));
    out = run();
    EXPECT_EQ(out.find("was made before the league's last reset") != std::string::npos, !c.taken) << out;
    EXPECT_FALSE(exists("inbound/ZR030102.001"));
  }
  // The rejoining player's record is taken, not "Old information".
  EXPECT_EQ(handles(), (std::vector<std::string>{"Annie"}));
  EXPECT_EQ(player(0).wealth, 0u);
  EXPECT_NE(read_file("QEL1.LOG").find("Package from before the league's last reset refused"), std::string::npos);
}

TEST_F(AfterTheReset, APackageNewerThanTheNoticeInTheSameRunSurvivesTheReset) {
  int32_t reset_at = static_cast<int32_t>(plat::now_seconds()) - 3600;
  // Older than the notice: merged and then reset away; newer: kept.
  write_file("inbound/ZR030103.001", players_from_two(reset_at - 60, make_player("Ann", "Ann Real", 2, 29, 7000)));
  // By name the order is notice, newer, older; by time it is older, notice, newer, and the time
  // has to win.
  write_file("inbound/ZR030102.001", players_from_two(reset_at + 60, make_player("Annie", "Ann Real", 2, 0, 0)));
  write_file("inbound/ZR030101.001", reset_package(reset_at));
  std::string out = run();
  EXPECT_LT(out.find("Success updating Ann's"), out.find("Forced reset message found")) << out;
  EXPECT_LT(out.find("Forced reset message found"), out.find("Success updating Annie's")) << out;
  EXPECT_EQ(handles(), (std::vector<std::string>{"Annie"}));
}

// The players that messages are for are read once for the packages of a
// run, and again after a reset that one of them orders: a message that
// comes after the reset finds nobody of the old tournament.
TEST_F(AfterTheReset, AMessageAfterTheResetInTheSameRunFindsNoPlayerOfTheOldTournament) {
  // Cy belongs to BBS 3, so messages can reach Cy until the reset removes PLAYER.DAT.
  write_file("PLAYER.DAT", player_dat::numbered_file_bytes({make_player("Ann", "Ann Real", 2, 29, 5000),
                                                            make_player("Cy", "Cy Local", 3, 29, 50)}));
  int32_t reset_at = static_cast<int32_t>(plat::now_seconds()) - 3600;
  // The message member's name ends in 3 because the messages are for this BBS.
  auto with_message = [](int32_t created, const char* text) {
    return make_zip({{"QEL_ZR_R.DAT", route_record_bytes(2, created)},
                     {"QEL_ZR_M.3", league_message("Cy", "Cy Local", "Ann", text)},
                     {"FROMBBS.DAT", "1:1/1\n"}});
  };
  write_file("inbound/ZR030101.001", with_message(reset_at - 60, "before"));
  write_file("inbound/ZR030102.001", reset_package(reset_at));
  write_file("inbound/ZR030103.001", with_message(reset_at + 60, "after"));
  std::string out = run();
  // The first message is delivered and the second finds nobody. Players kept in memory from before
  // the reset would give two deliveries.
  EXPECT_EQ(count_of(out, "Message for Cy received."), 1u) << out;
  EXPECT_EQ(count_of(out, "No player Cy (Cy Local) here"), 1u) << out;
  EXPECT_LT(out.find("Message for Cy received."), out.find("Forced reset message found")) << out;
  EXPECT_LT(out.find("Forced reset message found"), out.find("No player Cy (Cy Local) here")) << out;
  EXPECT_FALSE(exists("1.MSG")) << "the reset removed the mailboxes, and nothing came after it";
}

// The screen names the sender's BBS as Two BBS and the log as BBS 2, while both give handle and
// real name, so the sysop can trace the message.
TEST_F(ExactlyOnce, AMessageForNobodyHereIsReportedWithSenderAndRecipient) {
  write_file("inbound/ZR010101.001",
             make_zip({{"QEL_ZR_R.DAT", route_record_bytes(2, kStamp)},
                       {"QEL_ZR_M.1", league_message("Ghost", "Ghost Real", "Ann", "Boo")},
                       {"FROMBBS.DAT", "1:1/2\n"}}));
  std::string out = run();
  EXPECT_NE(out.find("No player Ghost (Ghost Real) here: the message from Ann (Ann Real) of Two BBS is not delivered"),
            std::string::npos)
      << out;
  EXPECT_NE(read_file("QEL1.LOG").find("Undeliverable league message from Ann (Ann Real) of BBS 2 to Ghost (Ghost Real)"),
            std::string::npos)
      << read_file("QEL1.LOG");
}

// The unpacker behind a shim that counts its runs.
class UnpackerRuns : public ExactlyOnce {
 protected:
  // Puts a script named unzip ahead of the real one in PATH. It adds a line to unzip.runs and then
  // becomes /usr/bin/unzip with the same arguments, so packages are still unpacked.
  void SetUp() override {
    ExactlyOnce::SetUp();
    std::string shims = dir_ + "shims/";
    plat::make_directory(shims);
    std::string shim = shims + "unzip";
    write_file("shims/unzip", "#!/bin/sh\necho run >> \"" + dir_ + "unzip.runs\"\nexec /usr/bin/unzip \"$@\"\n");
    chmod(shim.c_str(), 0755);
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "/usr/bin:/bin";
    setenv("PATH", (shims.substr(0, shims.size() - 1) + ":" + saved_path_).c_str(), 1);
  }
  // PATH belongs to the whole process, so it is put back for the tests that follow.
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    ExactlyOnce::TearDown();
  }
  size_t unpacker_runs() { return count_of(read_file("unzip.runs"), "run"); }
  std::string saved_path_;
};

TEST_F(UnpackerRuns, APackageOfTooManyMembersIsRefusedFromItsListing) {
  std::vector<ZipEntry> entries;
  // Names repeat after 300, but the count goes by entries: 65000 and FROMBBS.DAT make 65001, still
  // below 0xffff, at which the listing would be refused as ZIP64.
  for (int i = 0; i < 65000; ++i) entries.push_back({"QEL_ZR_M." + std::to_string(i % 300), ""});
  entries.push_back({"FROMBBS.DAT", "1:1/2\n"});
  write_file("inbound/ZR010101.001", make_zip(entries));
  std::string out = run();
  EXPECT_NE(out.find("it holds 65001 members, more than the 320 a league package may have"), std::string::npos) << out;
  EXPECT_LT(out.size(), 1000u) << "one line for the package, none for each member";
  EXPECT_EQ(unpacker_runs(), 0u);
  EXPECT_FALSE(exists("inbound/ZR010101.001"));
}

TEST_F(UnpackerRuns, APackageIsUnpackedInOneRunAndMembersTheLeagueNeverSendsRefuseIt) {
  std::vector<ZipEntry> entries = {{"QEL_ZR_R.DAT", route_record_bytes(2, kStamp)}, {"FROMBBS.DAT", "1:1/2\n"}};
  // Forty empty messages and the two files above make 42 members, which have to cost one run, not
  // 42.
  for (int n = 1; n <= 40; ++n) entries.push_back({"QEL_ZR_M." + std::to_string(n), ""});
  write_file("inbound/ZR010101.001", make_zip(entries));
  run();
  EXPECT_EQ(unpacker_runs(), 1u);
  for (const char* name : {"README.TXT", "QEL_ZR.EVIL", "RUN.SH"}) {
    SCOPED_TRACE(name);
    write_file("inbound/ZR010102.001", make_zip({{"QEL_ZR_R.DAT", route_record_bytes(2, kStamp + 1)},
                                                 {name, "x"},
                                                 {"FROMBBS.DAT", "1:1/2\n"}}));
    std::string out = run();
    EXPECT_NE(out.find("not a file a league package carries"), std::string::npos) << out;
    EXPECT_NE(out.find("refused"), std::string::npos) << out;
    // Still the one run from before the loop: the odd member is found in the listing, and nothing
    // of the package is unpacked.
    EXPECT_EQ(unpacker_runs(), 1u);
  }
}

TEST_F(ExactlyOnce, TwoAndThreeInboundRunsAtOnceTakeEachPackageOnce) {
  // The runs are separate processes of the built program, so they share no memory with this test.
  // What they need to know is written to the configuration files below, for the same three BBSs.
  std::string exe = std::string(ZR_BUILD_DIR) + "/QEL_ZR32";
  write_file("INTERBBS.CFG",
             "Use_Wagon_Wheel TRUE\nLinkWith 1:1/1\nLinkNumber 1\nLinkName Hub BBS\nLinkWith 1:1/2\nLinkNumber 2\n"
             "LinkName Two BBS\nLinkWith 1:1/3\nLinkNumber 3\nLinkName Three BBS\n");
  write_file("QEL_ZR.CFG", "SysopName The Sysop\nSystemName Hub BBS\nLeague 001\nThisBBSAddress 1:1/1\nNetMailDir " +
                               dir_ + "netmail\nInboundDir " + dir_ + "inbound/\n");
  write_file("QEL_ZR_D.DAT", plat::local_date_mmddyy() + "\n");
  for (int jobs : {2, 3}) {
    SCOPED_TRACE(std::to_string(jobs) + " runs at once");
    // Netmail and mailbox are cleared between rounds, so the counts start from nothing; the
    // history is kept.
    for (const std::string& name : plat::list_directory(dir_ + "netmail/", "*")) plat::remove_file(dir_ + "netmail/" + name);
    plat::remove_file(dir_ + "0.MSG");
    // Ten packages, each delivered twice.
    for (int i = 0; i < 10; ++i) {
      // The times of the two rounds start 2000 and 3000 seconds after kStamp. With the same times
      // the second round would be known as repeats of the first.
      std::string package = from_two(kStamp + 1000 * jobs + i);
      write_file("inbound/ZR0101" + std::to_string(10 + i) + ".001", package);
      write_file("inbound/ZR0102" + std::to_string(10 + i) + ".001", package);
    }
    run_inbound_at_once(exe, dir_, jobs);
    // Twenty files, ten packages: a message taken by two runs would raise the count above ten.
    EXPECT_EQ(count_of(read_file("0.MSG"), "Hello Zed"), 10u);
    EXPECT_EQ(netmail_destinations(), std::vector<int>(10, 3));
    EXPECT_TRUE(plat::list_directory(dir_ + "inbound/", "*").empty());
  }
}

}  // namespace
}  // namespace league_test
