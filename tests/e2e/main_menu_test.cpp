// A caller reaches the main menu: joins, looks around, reads the rules,
// quits; and a caller who drops the line at the menu is saved all the same.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/platform.h"
#include "records/player_dat_test_support.h"
#include "records/player_record.h"
#include "tests/e2e/door_steps.h"
#include "tests/harness/harness.h"

namespace harness {
namespace {

// Each text is looked for on its own, so the order here need not follow the screen.
constexpr const char* kMenuItems[] = {
    "C)ompeting BBSs",        "I)nformation and Instructions", "P)lay the Game",
    "L)ist Tournament Players", "S)end a message",             "V)iew Scores",
    "Q)uit to Zarlo Test BBS",
};

// A league file whose second pass replaces the games per day and the length.
void write_league(GameDir& dir) {
  dir.config.league = "ZL";
  dir.config.this_bbs_address = "1:100/1";
  dir.config.max_games = "5";
  dir.config.length = "30";
  dir.write_config();
  InterBbsFile league;
  // The address equals this_bbs_address above, which ties this BBS to number 1, the home_bbs a new
  // player's record is expected to hold.
  league.nodes = {{"1:100/1", 1, "Zarlo Test BBS", "", ""}};
  // 7 and 12 differ from the 5 and 30 in the configuration, so a rules page showing 7 games and 12
  // days proves that the league file's values won.
  league.max_games = 7;
  league.length = 12;
  dir.write_interbbs(league);
}

// Expects a caller who has already joined, and ends by sending Q without waiting for the exit,
// which is left to the test. It returns void because the ASSERT macros leave the function with a
// bare return.
void walk_the_menus(ScriptedCaller& caller) {
  ASSERT_TRUE(caller.wait_for_text("Which:", 8000)) << caller.screen_dump();
  // The prompt has already arrived, so 100 ms is enough for each item; EXPECT lets one run report
  // every item that is absent.
  for (const char* item : kMenuItems) EXPECT_TRUE(caller.wait_for_text(item, 100)) << item << caller.screen_dump();
  caller.send("I");
  ASSERT_TRUE(caller.wait_for_text("R)ules of the Tournament")) << caller.screen_dump();
  caller.send("L");
  ASSERT_TRUE(caller.wait_for_text("You play one colour against three computer players")) << caller.screen_dump();
  // A key sent before the page's prompt may be cleared with the input.
  ASSERT_TRUE(caller.wait_for_text("Press any key")) << caller.screen_dump();
  caller.send(" ");
  ASSERT_TRUE(caller.wait_for_text("R)ules of the Tournament")) << caller.screen_dump();
  caller.send("R");
  ASSERT_TRUE(caller.wait_for_text("Tournament Length : 12 days")) << caller.screen_dump();
  EXPECT_TRUE(caller.wait_for_text("Maximum Games/Day : 7")) << caller.screen_dump();
  EXPECT_TRUE(caller.wait_for_text("Current Day       : 0")) << caller.screen_dump();
  caller.send(" ");
  ASSERT_TRUE(caller.wait_for_text("R)ules of the Tournament")) << caller.screen_dump();
  caller.send("T");
  ASSERT_TRUE(caller.wait_for_text("Which:")) << caller.screen_dump();
  caller.send("Q");
}

// The parameter is the caller's ANSI setting: true joins as Annie with ANSI, false as Petey
// without.
class MainMenu : public ::testing::TestWithParam<bool> {};

TEST_P(MainMenu, ANewCallerJoinsSeesEveryItemReadsTheRulesAndQuits) {
  bool ansi = GetParam();
  GameDir dir;
  // Stamped before the door starts, so that the call needs no maintenance of its own.
  dir.stamp_today();
  write_league(dir);
  CallerOptions o;
  o.ansi = ansi;
  o.user_name = ansi ? "Ann Ansi" : "Pete Plain";
  ScriptedCaller caller(dir, o);
  join_as(caller, ansi ? "Annie" : "Petey");
  walk_the_menus(caller);
  // Only the ANSI run is expected to stop for a key after Q; the plain one goes straight to its
  // exit.
  if (ansi) {
    ASSERT_TRUE(caller.wait_for_text("Press any key")) << caller.screen_dump();
    caller.send(" ");
  }
  std::optional<int> code = caller.wait_exit(8000);
  ASSERT_TRUE(code.has_value()) << caller.screen_dump();
  EXPECT_EQ(0, *code);
  // Read after the exit, so this is what the door left on disk; the first to join a fresh
  // directory has slot 0.
  PlayerRecord r = player_at(dir, 0);
  EXPECT_STREQ(ansi ? "Annie" : "Petey", r.handle);
  EXPECT_STREQ(o.user_name.c_str(), r.real_name);
  EXPECT_EQ(1, r.home_bbs);
  EXPECT_FALSE(dir.exists("ONLINE.1"));
  EXPECT_NE(std::string::npos, dir.log().find("joining the tournament"));
}

// Bool() yields false and true, and the lambda turns them into the test name endings Plain and
// Ansi, which must be unique.
INSTANTIATE_TEST_SUITE_P(AnsiAndPlain, MainMenu, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Ansi" : "Plain"; });

TEST(MainMenuDrop, ACallerWhoDropsAtTheMenuIsSaved) {
  GameDir dir;
  dir.stamp_today();
  ScriptedCaller first(dir);
  join_as(first, "Dropper");
  ASSERT_TRUE(first.wait_for_text("Which:", 8000)) << first.screen_dump();
  // Checked while the caller is still on, so that its absence after the drop shows a removal and
  // not a file that was never made.
  ASSERT_TRUE(dir.exists("ONLINE.1"));
  first.hang_up();
  std::optional<int> code = first.wait_exit(5000);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(0, *code);
  EXPECT_FALSE(dir.exists("ONLINE.1"));
  EXPECT_STREQ("Dropper", player_at(dir, 0).handle);

  // The same caller comes back and is recognised, not asked to join.
  ScriptedCaller again(dir);
  // Nobody answers a join question here, so reaching the menu at all shows that the caller was
  // recognised.
  ASSERT_TRUE(again.wait_for_text("Which:", 8000)) << again.screen_dump();
  again.hang_up();
  again.wait_exit(5000);
  // Exactly one record's length: the second call added no duplicate player.
  EXPECT_EQ(PLAYER_RECORD_SIZE, dir.player_dat().size());
}

TEST(AnswerBack, ATerminalThatAnswersEnqIsWarnedOnceAndItsAnswerDropped) {
  GameDir dir;
  dir.stamp_today();
  ScriptedCaller caller(dir);
  join_as(caller, "Enquirer");
  // The door sends ENQ once the caller is in, and listens half a second.
  ASSERT_TRUE(caller.wait_for_raw("\x05", 8000)) << caller.screen_dump();
  // Sent only once ENQ has been seen, so that it falls within the listening time and counts as a
  // terminal's answer, not as keys typed earlier.
  caller.send("ANSWERBACK");
  ASSERT_TRUE(caller.wait_for_text("*** ATTENTION ***")) << caller.screen_dump();
  EXPECT_TRUE(caller.wait_for_text("disable all Ctrl-E (ENQ) answerback strings")) << caller.screen_dump();
  EXPECT_EQ(std::string::npos, caller.screen_dump().find("ANSWERBACK")) << caller.screen_dump();
  caller.send(" ");
  ASSERT_TRUE(caller.wait_for_text("Which:", 8000)) << caller.screen_dump();
  caller.send("Q");
  ASSERT_TRUE(caller.wait_for_text("Press any key")) << caller.screen_dump();
  caller.send(" ");
  ASSERT_TRUE(caller.wait_exit(8000).has_value()) << caller.screen_dump();
  // Counted after the exit and in the raw output, which covers the whole call where the screen
  // shows only its last state. Each search starts one character past the previous hit, so no
  // warning is counted twice.
  EXPECT_EQ(1u, [&] {
    size_t n = 0;
    for (size_t at = 0; (at = caller.raw_output().find("*** ATTENTION ***", at)) != std::string::npos; ++at) ++n;
    return n;
  }()) << "the warning comes once a call";
}

}  // namespace
}  // namespace harness

namespace harness {
namespace {

TEST(DoorLog, ANodeNamedOnlyByTheDropFileLogsUnderThatNode) {
  GameDir dir;
  dir.stamp_today();
  CallerOptions o;
  o.node = 2;
  // These arguments carry no node number; the 2 reaches the door through the drop file.
  o.args = std::vector<std::string>{"-D", dir.file("DOOR32.SYS")};
  ScriptedCaller caller(dir, o);
  ASSERT_TRUE(caller.wait_for_text("Would you like to join", 8000)) << caller.screen_dump();
  caller.send("Y");
  ASSERT_TRUE(caller.wait_for_text("Please enter the handle")) << caller.screen_dump();
  caller.send_line("Noder");
  ASSERT_TRUE(caller.wait_for_text("read the instructions")) << caller.screen_dump();
  caller.send("N");
  ASSERT_TRUE(caller.wait_for_text("Which:", 8000)) << caller.screen_dump();
  EXPECT_TRUE(dir.exists("ONLINE.2"));
  caller.hang_up();
  caller.wait_exit(5000);
  EXPECT_NE(std::string::npos, dir.log(2).find("joining the tournament"));
  // A line logged before the node was known would have gone to node 0's log, so that file must not
  // exist.
  EXPECT_FALSE(dir.exists("QEL0.LOG"));
}

}  // namespace
}  // namespace harness
