/*
 * Checks how a command line selects the run mode and the Binkley flag, how the start-up paths are
 * derived, and how configuration lines become settings. The first two groups work on plain
 * arguments and return values. The configuration tests write to the one program-wide
 * run_site().config, so each starts from a fresh GameConfig and leaves a fresh one behind; within
 * a test, settings carry over from one line to the next unless it resets them.
 */
#include <gtest/gtest.h>

#include "core/game.h"
#include "core/game_config.h"
#include "frame/startup.h"
#include "gamesdk/site.h"
#include "frame/run_state.h"

namespace {

struct ModeCase {
  BuildRules rules;
  Arguments args;
  RunMode expected;
};

// Where two job words are given, DOS rules go by the first argument, while Windows rules go by the
// order of the mode word table. So DELETE RESET is Delete under DOS, but Reset under Windows,
// because RESET stands earlier in the table.
TEST(RunSelection, FollowsTheFixedOrderAndEachBuildsMatchingRule) {
  const ModeCase cases[] = {
      {BuildRules::Dos, {"config"}, RunMode::Config},
      {BuildRules::Dos, {"Config"}, RunMode::Config},
      {BuildRules::Dos, {"MAINTAIN"}, RunMode::Maintain},
      {BuildRules::Dos, {"maintain.x"}, RunMode::Door},
      {BuildRules::Dos, {"-N", "1", "MAINTAIN"}, RunMode::Door},  // only the first argument counts
      {BuildRules::Dos, {"-N", "1"}, RunMode::Door},
      {BuildRules::Dos, {"delete", "reset"}, RunMode::Delete},
      {BuildRules::Dos, {"keygen"}, RunMode::Keygen},
      {BuildRules::Dos, {"KEYGEN.X"}, RunMode::Door},
      {BuildRules::Dos, {"league"}, RunMode::League},
      {BuildRules::Dos, {"LEAGUE", "MAINTAIN"}, RunMode::League},
      {BuildRules::Windows, {"-N", "1", "maintain"}, RunMode::Maintain},
      {BuildRules::Windows, {"-N", "1", "OUTBOUND", "BINKLEY"}, RunMode::Outbound},
      {BuildRules::Windows, {"C:\\ROUTE\\DOOR.SYS"}, RunMode::Route},
      // The values of the kit's options are never searched: a drop-file
      // directory named after a job must not run that job.
      {BuildRules::Windows, {"-D", "C:\\ROUTE\\DOOR.SYS"}, RunMode::Door},
      {BuildRules::Windows, {"-N", "1", "-D", "/bbs/reset/node1/door32.sys"}, RunMode::Door},
      {BuildRules::Windows, {"-D/bbs/reset/door32.sys", "-N", "1"}, RunMode::Door},
      {BuildRules::Windows, {"-D", "/bbs/node1", "MAINTAIN"}, RunMode::Maintain},
      {BuildRules::Windows, {"OUTBOUND", "ROUTE"}, RunMode::Route},
      {BuildRules::Windows, {"DELETE", "RESET"}, RunMode::Reset},
      {BuildRules::Windows, {"-N", "1", "keygen"}, RunMode::Keygen},
      {BuildRules::Windows, {"KEYGEN", "MAINTAIN"}, RunMode::Maintain},
      {BuildRules::Windows, {"-N", "1", "League"}, RunMode::League},
      {BuildRules::Windows, {"LEAGUE", "ROUTE"}, RunMode::Route},
      {BuildRules::Windows, {"-N", "2"}, RunMode::Door},
  };
  for (const ModeCase& c : cases) {
    // The joined arguments serve only to name the failing case.
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    EXPECT_EQ(c.expected, select_run_mode(c.rules, c.args)) << line;
  }
}

// DOS rules accept the word only as the second argument: alone it comes first, and after OUTBOUND
// -N it comes third, so both are refused. Windows rules find it anywhere.
TEST(RunSelection, BinkleyFlag) {
  EXPECT_TRUE(binkley_requested(BuildRules::Windows, {"-N", "1", "OUTBOUND", "BINKLEY"}));
  EXPECT_TRUE(binkley_requested(BuildRules::Windows, {"outbound", "binkley"}));
  EXPECT_TRUE(binkley_requested(BuildRules::Dos, {"OUTBOUND", "binkley"}));
  EXPECT_TRUE(binkley_requested(BuildRules::Dos, {"OUTBOUND", "BinKley"}));
  EXPECT_FALSE(binkley_requested(BuildRules::Dos, {"binkley"}));
  EXPECT_FALSE(binkley_requested(BuildRules::Dos, {"OUTBOUND", "-N", "binkley"}));
}

// Under Windows rules the program's path is ignored and the names stay relative. The log name is
// prefix, node and extension joined: "QEL", 3 and ".LOG" give QEL3.LOG.
TEST(StartupPaths, DosRulesUseTheProgramsDirectoryWindowsTheWorkingOne) {
  StartupPaths dos = startup_paths(BuildRules::Dos, "/srv/bbs/doors/zarlo/QEL_ZR");
  EXPECT_EQ("/srv/bbs/doors/zarlo/", dos.game_dir);
  EXPECT_EQ("/srv/bbs/doors/zarlo/QEL_ZR.CFG", dos.config_file);
  EXPECT_EQ("/srv/bbs/doors/zarlo/QEL3.LOG", log_file_name(dos, 3));
  StartupPaths win = startup_paths(BuildRules::Windows, "/srv/bbs/doors/zarlo/QEL_ZR32");
  EXPECT_EQ("./", win.game_dir);
  EXPECT_EQ("QEL_ZR.CFG", win.config_file);
  EXPECT_EQ("QEL1.LOG", log_file_name(win, 1));
}

struct KeyCase {
  const char* keyword;
  const char* value;
};

TEST(GameConfigKeys, FillTheSettingsCutAndClamped) {
  run_site().config = GameConfig{};
  // Must outlive the table below, which keeps only a pointer to its text.
  const std::string long_path(200, 'x');
  const KeyCase lines[] = {
      {"LEAGUE", "ABCDE"},           {"THISBBSADDRESS", "1:123/456.7890123456789012345"},
      {"MAXGAMES", "7"},             {"LENGTH", "99999"},
      {"TOTALNODES", "300"},         {"CRASH", "YES"},
      {"HOLD", "yes"},               {"HOLD", "maybe"},
      {"ERASEONSEND", "No"},         {"NETMAILDIR", long_path.c_str()},
  };
  // The lines are applied in order, so HOLD is already 1 when "maybe" arrives.
  for (const KeyCase& k : lines) game_config_key(run_site().config, k.keyword, k.value);
  EXPECT_STREQ("ABC", run_site().config.league);
  // The address given has 29 characters and is cut to 23.
  EXPECT_EQ(23u, strlen(run_site().config.this_bbs_address));
  EXPECT_EQ(7, run_site().config.max_games);
  EXPECT_EQ(32767, run_site().config.length);
  EXPECT_EQ(255, run_site().config.total_nodes);
  EXPECT_EQ(1, run_site().config.crash);
  EXPECT_EQ(1, run_site().config.hold);  // an unknown word leaves the flag as it was
  EXPECT_EQ(0, run_site().config.erase_on_send);
  EXPECT_EQ(127u, strlen(run_site().config.netmail_dir));

  game_config_key(run_site().config, "MAX_GAMES", "-1");
  EXPECT_EQ(-1, run_site().config.max_games);
  // Text without a number stores 0; the -1 set just before does not survive.
  game_config_key(run_site().config, "MAXGAMES", "many");
  EXPECT_EQ(0, run_site().config.max_games);
  game_config_key(run_site().config, "LENGTH", "-40000");
  EXPECT_EQ(-32768, run_site().config.length);
  // CRASH still holds the 1 from the table, which an unknown word must not disturb.
  game_config_key(run_site().config, "CRASH", "garbage");
  EXPECT_EQ(1, run_site().config.crash);
  game_config_key(run_site().config, "CRASH", "no");
  EXPECT_EQ(0, run_site().config.crash);
  run_site().config = GameConfig{};
}

TEST(GameConfigKeys, MoveDelayIsTheClassicPaceUntilSetAndStaysInItsRange) {
  run_site().config = GameConfig{};
  EXPECT_EQ(300, run_site().config.move_delay_ms);
  const struct {
    const char* value;
    int16_t expected;
  } delays[] = {{"150", 150}, {"0", 0}, {"-5", 0}, {"99999", 2000}, {"2000", 2000}, {" 75 ms", 75}};
  // No reset between values: each one replaces the last. -5 is raised to 0, 99999 lowered to 2000,
  // and " 75 ms" is read as 75 despite the blank before and the text after.
  for (const auto& d : delays) {
    game_config_key(run_site().config, "MOVEDELAY", d.value);
    EXPECT_EQ(d.expected, run_site().config.move_delay_ms) << d.value;
  }
  run_site().config = GameConfig{};
  EXPECT_EQ(300, run_site().config.move_delay_ms);
}

TEST(GameConfigKeys, HtmlScoreboardSwitchAndDirectory) {
  const struct {
    const char* value;
    // Unlike CRASH and HOLD, an unknown or empty word is stored as -1 instead of leaving the old
    // value: "maybe" follows "NO" and must turn 0 into -1.
    int16_t expected;
  } switches[] = {{"Yes", 1}, {"yes", 1}, {"NO", 0}, {"maybe", -1}, {"", -1}, {"No", 0}};
  run_site().config = GameConfig{};
  EXPECT_EQ(0, run_site().config.html_scoreboard);  // off where nobody asked
  for (const auto& s : switches) {
    game_config_key(run_site().config, "HTMLSCOREBOARD", s.value);
    EXPECT_EQ(s.expected, run_site().config.html_scoreboard) << s.value;
  }
  game_config_key(run_site().config, "HTMLSCOREBOARDDIR", "/var/www/zarlo");
  EXPECT_STREQ("/var/www/zarlo", run_site().config.html_scoreboard_dir);
  game_config_key(run_site().config, "HTMLSCOREBOARDDIR", std::string(200, 'w').c_str());
  EXPECT_EQ(127u, strlen(run_site().config.html_scoreboard_dir));
  run_site().config = GameConfig{};
}

// The editor's check and the handler agree: a value the check passes is
// stored as it stands, and one it does not is clamped, cut or refused.
TEST(GameConfigKeys, TheSharedCheckSaysWhyTheHandlerWouldNotTakeAValue) {
  // The limits are tried from both sides: 32767 passes and 32768 does not, an address of 23
  // characters passes and one of 24 does not. `problem` is a part of the expected message, not the
  // whole of it.
  struct Case {
    const char* keyword;
    const char* value;
    const char* problem;  // "" when taken as it stands
  } cases[] = {
      {"MAXGAMES", "5", ""},
      {"MAX_GAMES", "-1", ""},
      {"MAXGAMES", "", "it is not a number"},
      {"MAXGAMES", "5x", "it is not a number"},
      {"LENGTH", "32767", ""},
      {"LENGTH", "32768", "it is more than 32767 days"},
      {"LENGTH", "-32769", "it is less than -32768 days"},
      {"TOTALNODES", "255", ""},
      {"TOTAL_NODES", "256", "it is more than 255 nodes"},
      {"LEAGUE", "Zr9", ""},
      {"LEAGUE", "", ""},
      {"LEAGUE", "a/b", "a League ID may hold only letters and digits"},
      {"league", "*", "letters and digits"},
      {"LEAGUE", "ABCD", "it is longer than the 3 characters"},
      {"THISBBSADDRESS", "1:234/567.8901234567890", ""},
      {"THISBBSADDRESS", "1:234/567.89012345678901", "it is longer than the 23 characters"},
      {"NETMAILDIR", std::string(127, 'n').c_str(), ""},
      {"INBOUNDDIR", std::string(128, 'i').c_str(), "it is longer than the 127 characters"},
      {"SYSOPNAME", "anything at all", ""},
  };
  // The temporary strings in the two directory entries are gone once the table is built, so their
  // pointers are replaced by ones to strings that last through the loop. The indexes 16 and 17 are
  // the places of NETMAILDIR and INBOUNDDIR and must move with them if entries are added above.
  const std::string long_netmail(127, 'n'), long_inbound(128, 'i');
  cases[16].value = long_netmail.c_str();
  cases[17].value = long_inbound.c_str();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keyword) + " " + c.value);
    std::string problem = config_value_problem(c.keyword, c.value);
    // An empty text is found in every string, so a search would pass whatever the check answered;
    // a value taken as it stands needs the exact comparison.
    if (*c.problem == '\0') EXPECT_EQ("", problem);
    else EXPECT_NE(std::string::npos, problem.find(c.problem)) << problem;
  }
  // The League ID the check refuses is the one the handler refuses.
  for (const char* id : {"a/b", "..", "a b", "Zr9", "042"}) {
    // A fresh config for each ID, so that a refusal noted for the one before cannot be mistaken
    // for this one's.
    run_site().config = GameConfig{};
    game_config_key(run_site().config, "LEAGUE", id);
    // Both sides are true for an accepted ID such as Zr9 and both false for a refused one such as
    // a/b.
    EXPECT_EQ(league_id_refusal(id).empty(), run_site().config.refused_league[0] == '\0') << id;
  }
  run_site().config = GameConfig{};
}

}  // namespace
