/*
 * Each test puts an INTERBBS.CFG into a temporary game directory, calls load_run_league() and
 * checks what the load leaves in run_site(): the own BBS number, the node list, the switches, the
 * limits and the netmail addressing, along with the screen output and the log. The fixture sets
 * the own address to 1:123/45, so a block counts as this BBS's own when its LinkWith line names
 * that address. Most tests write the file first and load it afterwards, and several rewrite and
 * reload it to see what a second load replaces. One test calls config_scan() directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "core/game.h"
#include "frame/program_state.h"
#include "core/game_config.h"
#include "gamesdk/league_config.h"
#include "platform/platform.h"
#include "gamesdk/site.h"
#include "frame/run_state.h"

namespace {

class LeagueConfig : public ::testing::Test {
 protected:
  // The settings go in after reset_program_state(); a test that resets again has to set game_dir
  // and the own address anew. The limits 5 and 30 are the values later tests expect to find when
  // the file gives none.
  void SetUp() override {
    dir_ = plat::make_temp_directory(::testing::TempDir(), "zr_league_");
    // A failed assertion here makes GoogleTest skip the test body, so no test runs without its
    // directory.
    ASSERT_FALSE(dir_.empty());
    reset_program_state();
    game_dir = dir_;
    std::strcpy(run_site().config.this_bbs_address, "1:123/45");
    std::strcpy(run_site().config.league, "042");
    std::strcpy(run_site().config.netmail_dir, "/var/spool/netmail");
    run_site().config.max_games = 5;
    run_site().config.length = 30;
    od_test_begin(false);
  }
  void TearDown() override {
    od_test_end();
    reset_program_state();
    plat::remove_tree(dir_);
  }
  void write(const std::string& name, const std::string& text) {
    // Binary mode keeps \n and \r\n as the test wrote them. The temporary stream closes at the end
    // of the statement, so the text is on file before the load opens it, and a second call
    // replaces the earlier text. Nothing is put between dir_ and name, so dir_ has to end with a
    // separator.
    std::ofstream(dir_ + name, std::ios::binary) << text;
  }
  std::string dir_;
};

TEST_F(LeagueConfig, MissingFileForcesALocalGame) {
  // 6 is the result for a file that cannot be opened; a file that is read gives 0, as
  // ReadsNodesByTheLineRules checks.
  EXPECT_EQ(6, load_run_league());
  EXPECT_EQ(0, run_site().bbs_number);
  EXPECT_TRUE(run_site().netmail.nodes.empty());
  EXPECT_FALSE(run_site().wagon_wheel);
  EXPECT_FALSE(run_site().bundle_forwards);
  // Duplicate checking is the one switch that is on without a file; the other two start off.
  EXPECT_TRUE(run_site().check_for_dupes);
  EXPECT_EQ(5, run_site().config.max_games);
  EXPECT_EQ(30, run_site().config.length);
  EXPECT_EQ("Unable to open INTERBBS.CFG, forcing local game.\n\r", od_test_take_output())
      << "a caller sees no server path";
}

// Local mode decides whether the screen text carries the path; the log line carries it in both
// modes.
TEST_F(LeagueConfig, TheSysopAtTheConsoleAndTheLogGetThePath) {
  od_control.log_file = dir_ + "QEL1.LOG";
  od_control.local_mode = true;
  load_run_league();
  EXPECT_EQ("Unable to open " + dir_ + "INTERBBS.CFG, forcing local game.\n\r", od_test_take_output());
  od_control.local_mode = false;
  load_run_league();
  std::ifstream log(dir_ + "QEL1.LOG");
  std::string line, text;
  int lines = 0;
  while (std::getline(log, line)) {
    ++lines;
    EXPECT_NE(line.find("Unable to open " + dir_ + "INTERBBS.CFG, forcing local game."), std::string::npos) << line;
  }
  // One line from the local load and one from the load with local mode off.
  EXPECT_EQ(lines, 2);
  od_control.log_file.clear();
}

// game_config_key() takes the League ID and load_run_league() acts on it. The value "../" and the
// empty value both leave config.league empty, yet only the first forces a local game, so the
// refusal cannot be read from the league string alone.
TEST_F(LeagueConfig, ALeagueIdOfOtherThanLettersAndDigitsIsRefusedWithAReason) {
  write("INTERBBS.CFG", "LinkWith 1:123/45\nLinkNumber 2\nLinkName Us\n");
  struct Case {
    const char* value;
    const char* league;  // what the game goes on with
    bool refused;
  } cases[] = {{"../", "", true}, {"a/b", "", true}, {"*", "", true}, {"0 1", "", true},
               {"001", "001", false}, {"ZL", "ZL", false}, {"", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Each case starts from a fresh state, so a refusal in one case cannot reach the next.
    reset_program_state();
    game_dir = dir_;
    std::strcpy(run_site().config.this_bbs_address, "1:123/45");
    od_control.log_file = dir_ + "QEL1.LOG";
    // Emptying the log drops the lines of the case before, which the search for the refusal would
    // otherwise find.
    write("QEL1.LOG", "");
    game_config_key(run_site().config, "LEAGUE", c.value);
    EXPECT_STREQ(run_site().config.league, c.league);
    // Takes away what game_config_key() printed, so that out holds the text of the load alone.
    od_test_take_output();
    load_run_league();
    std::string out = od_test_take_output();
    std::ifstream log_file(dir_ + "QEL1.LOG");
    std::string log((std::istreambuf_iterator<char>(log_file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(log.find("refused (letters and digits only); local game") != std::string::npos, c.refused) << log;
    if (c.refused) {
      EXPECT_NE(out.find("The League ID \"" + std::string(c.value) +
                         "\" in the configuration may hold only letters and digits; forcing local game."),
                std::string::npos)
          << out;
      EXPECT_EQ(run_site().bbs_number, 0);
      EXPECT_TRUE(run_site().netmail.nodes.empty());
    } else {
      EXPECT_EQ(out, "");
      EXPECT_EQ(run_site().bbs_number, 2);
    }
  }
}

// No INTERBBS.CFG is written here, so the netmail context has to be filled from the settings even
// when the league file is missing.
TEST_F(LeagueConfig, FillsTheNetmailContextAddressing) {
  std::strcpy(run_site().config.league, "7");
  run_site().config.crash = 1;
  run_site().config.erase_on_send = 1;
  std::string long_dir(120, 'd');
  std::strcpy(run_site().config.netmail_dir, long_dir.c_str());
  load_run_league();
  EXPECT_STREQ("1:123/45", run_site().netmail.own_address);
  EXPECT_STREQ("QEL_ZR League 7", run_site().netmail.league_name);
  // 120 characters go in and the context keeps the first 80.
  EXPECT_EQ(std::string(80, 'd'), run_site().netmail.netmail_dir);
  EXPECT_EQ(1, run_site().netmail.crash);
  EXPECT_EQ(0, run_site().netmail.hold);
  EXPECT_EQ(1, run_site().netmail.kill_sent);
}

TEST_F(LeagueConfig, ReadsNodesByTheLineRules) {
  // The name is in lower case on purpose: the load has to find the file that way too. The LinkName
  // above the first LinkWith belongs to no node and is dropped.
  write("interbbs.cfg",
        "; the league\r\n"
        "LinkName Before Any Node\r\n"
        "  linkwith 1:123/1  ; the coordinator\r\n"
        "\tLINKNAME   My BBS   ; trailing blanks and comment dropped\r\n"
        "LinkLocation Somewhere\r\n"
        "LinkNumber 1\r\n"
        "LinkWith 1:123/45\n"
        "LinkName A name that is much longer than twenty\n"
        "LinkNumber 2\n"
        "LinkWith 1:123/4567890123456789012345\n"
        "LinkNumber x7\n"
        "Use_Wagon_Wheel true\n"
        "Check_For_Dupes Yes\n"
        "UnknownKey 9\n"
        "   \n"
        "LinkName\n");
  EXPECT_EQ(0, load_run_league());
  // Taken from the second block, whose address is the own one.
  EXPECT_EQ(2, run_site().bbs_number);
  ASSERT_EQ(3, run_site().netmail.node_count());
  const auto& n = run_site().netmail.nodes;
  EXPECT_STREQ("1:123/1", n[0].address);
  EXPECT_STREQ("My BBS", n[0].name);
  EXPECT_EQ(1, n[0].number);
  // Cut to 20 characters, the last of them the blank after "much": the cut comes after the
  // trimming, so that blank stays.
  EXPECT_STREQ("A name that is much ", n[1].name);
  EXPECT_EQ(2, n[1].number);
  EXPECT_STREQ("1:123/45678901234567890", n[2].address);  // 23 characters
  EXPECT_EQ(0, n[2].number);                             // not a number
  EXPECT_STREQ("", n[2].name);                           // empty value
  EXPECT_TRUE(run_site().wagon_wheel);
  // Without the line this switch would be on; a value other than true turns it off.
  EXPECT_FALSE(run_site().check_for_dupes);
  EXPECT_EQ("", od_test_take_output());
}

// The same value is given to all three switches, and on is what each of them must become.
struct SwitchCase {
  const char* value;
  bool on;
};

TEST_F(LeagueConfig, SwitchesAreOnOnlyForTrue) {
  const SwitchCase cases[] = {{"TRUE", true}, {"true", true}, {"True", true},
                              {"Yes", false}, {"1", false},   {"", false}};
  for (const SwitchCase& c : cases) {
    // The cases share one state without a reset, so "Yes" after "True" also shows that a load
    // turns a switch off again. The empty value leaves the keyword with just a blank behind it.
    write("INTERBBS.CFG", std::string("Use_Wagon_Wheel ") + c.value + "\nCheck_For_Dupes " + c.value +
                              "\nBundleForwards " + c.value + "\n");
    load_run_league();
    EXPECT_EQ(c.on, run_site().wagon_wheel) << c.value;
    EXPECT_EQ(c.on, run_site().check_for_dupes) << c.value;
    EXPECT_EQ(c.on, run_site().bundle_forwards) << c.value;
  }
}

// Addresses are compared by their parts, not as text: 1:123/45.0 differs from 1:123/45 as a
// string, but point 0 is the node itself, so the second block is the own one and gives 4.
TEST_F(LeagueConfig, OwnNumberComesFromTheAddressThatIsEqual) {
  // 1:123/456 contains the text 1:123/45, but it is another address.
  write("INTERBBS.CFG",
        "LinkWith 1:123/456\n"
        "LinkNumber 3\n"
        "LinkWith 1:123/45.0\n"
        "LinkNumber 4\n");
  load_run_league();
  EXPECT_EQ(4, run_site().bbs_number);
  EXPECT_EQ(&run_site().netmail.nodes[1], run_site().node_by_address("1:123/45"));
  EXPECT_EQ(&run_site().netmail.nodes[0], run_site().node_by_address("1:123/456"));
  // A mere beginning of a listed address finds no node.
  EXPECT_EQ(nullptr, run_site().node_by_address("1:123/4"));
  EXPECT_EQ(&run_site().netmail.nodes[0], run_site().node_by_number(3));
  EXPECT_EQ(nullptr, run_site().node_by_number(5));
}

// The text is the whole file, and expected is the own number, with 0 where the file gives this BBS
// none.
struct OwnCase {
  const char* name;
  const char* text;
  int expected;
};

TEST_F(LeagueConfig, OwnNumberScanCases) {
  const OwnCase cases[] = {
      {"address elsewhere in the line", "LinkName 1:123/45\nLinkNumber 2\n", 0},
      {"address in a comment", "LinkWith 1:1/1 ; 1:123/45\nLinkNumber 2\n", 0},
      {"no LinkNumber in the own block", "LinkWith 1:123/45\nLinkWith 1:1/1\nLinkNumber 2\n", 0},
      {"number after other keys", "LinkWith 1:123/45\nLinkName X\nLinkNumber 9\n", 9},
      // Reported; the node list reads the block the same way.
      {"last number of the block", "LinkWith 1:123/45\nLinkNumber 6\nLinkNumber 7\n", 7},
      {"comment line", ";LinkWith 1:123/45\nLinkNumber 5\n", 0},
      {"keyword in any case", "LINKWITH 1:123/45\nlinknumber 8\n", 8},
      {"not configured", "LinkWith 1:1/1\nLinkNumber 1\n", 0},
  };
  for (const OwnCase& c : cases) {
    write("INTERBBS.CFG", c.text);
    load_run_league();
    EXPECT_EQ(c.expected, run_site().bbs_number) << c.name;
    if (c.expected != 0) {
      // The own number and the node list must agree on the block. With LinkNumber 6 and then 7,
      // both have to end at 7, or the own number would point at no node.
      EXPECT_EQ(run_site().node_by_address("1:123/45"), run_site().node_by_number(c.expected)) << c.name;
    }
  }
}

// A node is linked when its LinkHost line names this BBS, or when the LinkHost line that counts in
// the own block names that node.
TEST_F(LeagueConfig, LinkingRules) {
  // This BBS is 2.  Node 1 serves it (LinkHost 2); it serves node 4 itself.
  write("INTERBBS.CFG",
        "LinkWith 1:123/1\nLinkNumber 1\nLinkHost 2 3\n"
        "LinkWith 1:123/45\nLinkHost 9\nLinkNumber 2\nLinkHost 5\nLinkHost 4\n"
        "LinkWith 1:123/3\nLinkNumber 3\nLinkHost 1\n"
        "LinkWith 1:123/4\nLinkNumber 4\n"
        "LinkWith 1:123/9\nLinkNumber 9\n"
        "LinkWith 1:123/5\nLinkNumber 5\n");
  load_run_league();
  ASSERT_EQ(6, run_site().netmail.node_count());
  const auto& n = run_site().netmail.nodes;
  EXPECT_EQ(1, n[0].linked);  // serves this BBS
  EXPECT_EQ(0, n[1].linked);  // the own node
  // Node 3 is named by node 1 and names node 1 itself; this BBS is on neither side of those links.
  EXPECT_EQ(0, n[2].linked);
  EXPECT_EQ(1, n[3].linked);  // named by the own node's last LinkHost
  EXPECT_EQ(0, n[4].linked);  // LinkHost before the own LinkNumber is not the own one
  EXPECT_EQ(0, n[5].linked);  // replaced by the later own LinkHost
}

TEST_F(LeagueConfig, AHubServesWhatItsOneLinkHostLineHolds) {
  // The guide's tree: a hub numbered 100 serving BBSs 101 to 130 on one line
  // of exactly 128 characters; a 31st number would not fit the line.
  std::string hosts = "LinkHost";
  for (int n = 101; n <= 131; ++n) hosts += " " + std::to_string(n);
  // "LinkHost" takes 8 characters and each number 4 with its blank: 8 + 30 * 4 = 128, and the 31st
  // number brings the line to 132.
  ASSERT_EQ(128u + 4, hosts.size());
  std::string cfg = "LinkWith 1:123/45\nLinkNumber 100\n" + hosts + "\n";
  for (int n = 101; n <= 131; ++n)
    cfg += "LinkWith 1:123/" + std::to_string(n) + "\nLinkNumber " + std::to_string(n) + "\n";
  write("INTERBBS.CFG", cfg);
  load_run_league();
  // The hub and 31 served BBSs. nodes[0] is the hub, so nodes[i] carries the number 100 + i.
  ASSERT_EQ(32, run_site().netmail.node_count());
  for (int i = 1; i <= 30; ++i) EXPECT_EQ(1, run_site().netmail.nodes[i].linked) << run_site().netmail.nodes[i].number;
  EXPECT_EQ(0, run_site().netmail.nodes[31].linked);  // 131 fell past the 128 characters
}

TEST_F(LeagueConfig, SecondPassReplacesMaxGamesAndLength) {
  // Max_Games stands before any LinkWith and still counts, and of the two Length lines the last
  // one wins, whatever the case of its keyword.
  write("INTERBBS.CFG", "Max_Games 3\nLinkWith 1:1/1\nLENGTH 12\nlength 14\n");
  load_run_league();
  EXPECT_EQ(3, run_site().config.max_games);
  EXPECT_EQ(14, run_site().config.length);
  write("INTERBBS.CFG", "Max_Games -1\nLength 99999\n");
  load_run_league();
  // Negative numbers are taken as they are; 99999 is held at 32767, the largest 16-bit value.
  EXPECT_EQ(-1, run_site().config.max_games);
  EXPECT_EQ(32767, run_site().config.length);
  // The loads above wrote into config itself, so the settings are put back before checking that a
  // file without these keys leaves them alone.
  run_site().config.max_games = 5;
  run_site().config.length = 30;
  write("INTERBBS.CFG", "LinkWith 1:1/1\n");
  load_run_league();
  EXPECT_EQ(5, run_site().config.max_games);
  EXPECT_EQ(30, run_site().config.length);
}

TEST_F(LeagueConfig, LongLinesAreCutAt128Characters) {
  // The line's own LinkNumber 7 lies past character 128 and has to vanish with the rest of the
  // name.
  std::string name_line = "LinkName " + std::string(200, 'N') + " LinkNumber 7";
  // "LinkNumber " is 11 characters, then come 110 blanks and 7 digits, 128 in all; the blanks
  // before a value count toward the limit.
  std::string at_limit = "LinkNumber " + std::string(117 - 7, ' ') + "1234567";  // exactly 128
  ASSERT_EQ(128u, at_limit.size());
  write("INTERBBS.CFG", "LinkWith 1:123/45\n" + name_line + "\n" + at_limit + "\r\n");
  load_run_league();
  ASSERT_EQ(1, run_site().netmail.node_count());
  EXPECT_EQ(std::string(20, 'N'), run_site().netmail.nodes[0].name);
  EXPECT_EQ(32767, run_site().netmail.nodes[0].number);  // 1234567 clamped
  EXPECT_EQ(32767, run_site().bbs_number);
}

// config_scan() calls back once for each line whose keyword is in keys, in file order, with the
// keyword's index and the trimmed value. The comment line and gamma cause no call.
TEST_F(LeagueConfig, ConfigScanReportsKeysAndCannotOpen) {
  write("scan.cfg", "alpha 1\n  BETA two words  \n;alpha 3\ngamma 4\nAlpha\n");
  const char* keys[] = {"Alpha", "Beta"};
  std::vector<std::pair<int, std::string>> seen;
  // The lambda captures nothing, so the vector reaches it through the user pointer.
  auto cb = [](int key, const char* value, void* user) {
    static_cast<std::vector<std::pair<int, std::string>>*>(user)->emplace_back(key, value);
  };
  EXPECT_EQ(1, config_scan((dir_ + "scan.cfg").c_str(), 2, keys, cb, &seen));
  ASSERT_EQ(3u, seen.size());
  EXPECT_EQ(std::make_pair(0, std::string("1")), seen[0]);
  EXPECT_EQ(std::make_pair(1, std::string("two words")), seen[1]);
  // A keyword without a value is still reported, with an empty string.
  EXPECT_EQ(std::make_pair(0, std::string("")), seen[2]);
  EXPECT_EQ(0, config_scan((dir_ + "missing.cfg").c_str(), 2, keys, cb, &seen));
}

TEST_F(LeagueConfig, KeywordCountsOnlyItsFirst32Characters) {
  // Cut to 32 characters, this is LinkName followed by 24 x's, which still must not pass for
  // LinkName.
  std::string keyword = "LinkName" + std::string(30, 'x');  // 38 characters
  write("INTERBBS.CFG", "LinkWith 1:1/1\n" + keyword + " Name\n");
  load_run_league();
  EXPECT_STREQ("", run_site().netmail.nodes[0].name);
}

}  // namespace
