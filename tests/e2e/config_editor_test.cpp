// The sysop edits the configuration at the console (QEL_ZR CONFIG in a
// terminal), and the next caller sees the change.
#include <gtest/gtest.h>

#include "tests/harness/harness.h"

namespace harness {
namespace {

// Plays the sysop at a pseudo-terminal, waiting for each prompt before sending the key that
// answers it, and judges the result by QEL_ZR.CFG once the program has ended. The tests cover a
// saved edit, a refused one, a missing file with another working directory, and a run without a
// terminal. Each works in a game directory of its own, so an edit in one cannot reach another.
constexpr const char* kMenuPrompt = "Press the key corresponding to the option of your choice:";

// Logs a new caller in up to the main menu.
void join_and_reach_the_main_menu(ScriptedCaller& caller) {
  // A failed ASSERT here leaves only this helper; the calling test runs on and fails at its own
  // next wait.
  ASSERT_TRUE(caller.wait_for_text("Would you like to join the Tournament")) << caller.screen_dump();
  caller.send("Y");
  ASSERT_TRUE(caller.wait_for_text("handle you want to use")) << caller.screen_dump();
  caller.send_line("Harness Caller");
  ASSERT_TRUE(caller.wait_for_text("read the instructions")) << caller.screen_dump();
  caller.send("N");
  ASSERT_TRUE(caller.wait_for_text("Which:")) << caller.screen_dump();
}

TEST(ConfigEditorAtTheConsole, TheSysopsNewBbsNameReachesTheNextCaller) {
  GameDir dir;
  CallerOptions sysop_options;
  sysop_options.program = Program::Zr;
  sysop_options.mode = LinkMode::Pty;
  sysop_options.args = std::vector<std::string>{"CONFIG"};
  {
    // The inner block ends the sysop's session before the file is read and the next caller starts
    // in the same directory.
    ScriptedCaller sysop(dir, sysop_options);
    ASSERT_TRUE(sysop.wait_for_text(kMenuPrompt)) << sysop.screen_dump();
    EXPECT_TRUE(sysop.wait_for_text("[B] BBS Name:                     Zarlo Test BBS"));
    sysop.send("B");
    ASSERT_TRUE(sysop.wait_for_text("Enter the BBS Name:")) << sysop.screen_dump();
    sysop.send_line("Harness Test BBS");
    ASSERT_TRUE(sysop.wait_for_text("[B] BBS Name:                     Harness Test BBS")) << sysop.screen_dump();
    sysop.send("I");
    ASSERT_TRUE(sysop.wait_for_text("Enter the Inter-BBS League ID:")) << sysop.screen_dump();
    // The leading zero matters: screen and file are both compared as text, so 42 would fail.
    sysop.send_line("042");
    ASSERT_TRUE(sysop.wait_for_text("[I] Inter-BBS League ID:          042")) << sysop.screen_dump();
    sysop.send("Q");
    ASSERT_TRUE(sysop.wait_for_text("Save any changes (Y/n)?")) << sysop.screen_dump();
    sysop.send("Y");
    EXPECT_EQ(0, sysop.wait_exit());
  }
  std::string cfg = dir.read_file("QEL_ZR.CFG");
  // The newlines on both sides make this match a whole line, so a longer name or a leftover of the
  // old one fails.
  EXPECT_NE(std::string::npos, cfg.find("\nSystemName Harness Test BBS\n"));
  EXPECT_NE(std::string::npos, cfg.find("\nLeague 042\n"));
  EXPECT_NE(std::string::npos, dir.log(0).find(" QEL_ZR Configuring Program"));

  ScriptedCaller caller(dir);
  join_and_reach_the_main_menu(caller);
  EXPECT_TRUE(caller.wait_for_text("Q)uit to Harness Test BBS")) << caller.screen_dump();
  caller.hang_up();
  EXPECT_EQ(0, caller.wait_exit());
}

TEST(ConfigEditorAtTheConsole, NoAtTheSaveQuestionLeavesTheFileAsItWas) {
  GameDir dir;
  const std::string before = dir.read_file("QEL_ZR.CFG");
  CallerOptions o;
  o.mode = LinkMode::Pty;
  o.args = std::vector<std::string>{"CONFIG"};  // QEL_ZR32: the working directory's file
  ScriptedCaller sysop(dir, o);
  ASSERT_TRUE(sysop.wait_for_text(kMenuPrompt)) << sysop.screen_dump();
  sysop.send("A");
  ASSERT_TRUE(sysop.wait_for_text("Enter the SysOp Name:")) << sysop.screen_dump();
  sysop.send_line("Somebody Else");
  sysop.send("E");
  // Seeing the switched value before Q makes sure there are edits pending when the save question
  // is answered with N.
  ASSERT_TRUE(sysop.wait_for_text("[E] Use Logging:                  No")) << sysop.screen_dump();
  sysop.send("Q");
  ASSERT_TRUE(sysop.wait_for_text("Save any changes")) << sysop.screen_dump();
  sysop.send("N");
  EXPECT_EQ(0, sysop.wait_exit());
  EXPECT_EQ(before, dir.read_file("QEL_ZR.CFG"));
}

TEST(ConfigEditorAtTheConsole, QelZrEditsTheFileBesideItselfWhereverItIsStartedFrom) {
  GameDir dir;
  // With no file to load, the editor has to show its defaults, such as the "No Name" awaited
  // below.
  dir.remove("QEL_ZR.CFG");
  dir.make_dir("elsewhere");
  CallerOptions o;
  o.program = Program::Zr;
  o.mode = LinkMode::Pty;
  o.args = std::vector<std::string>{"config"};  // any case
  o.workdir = dir.file("elsewhere");
  ScriptedCaller sysop(dir, o);
  ASSERT_TRUE(sysop.wait_for_text("[A] SysOp Name:                   No Name")) << sysop.screen_dump();
  sysop.send("Q");
  ASSERT_TRUE(sysop.wait_for_text("Save any changes")) << sysop.screen_dump();
  // Enter alone takes the capital letter of (Y/n), so this saves.
  sysop.send("\r");
  EXPECT_EQ(0, sysop.wait_exit());
  // Position 0 means the file begins with these three lines; a text not found gives npos and fails
  // too.
  EXPECT_EQ(0u, dir.read_file("QEL_ZR.CFG").find("SysopName No Name\nSystemName No Board\nZarloReserved 0\n"));
  // An empty starting directory shows that the new file was not written there.
  EXPECT_TRUE(dir.list_files("elsewhere").empty());
}

TEST(ConfigEditorAtTheConsole, WithoutATerminalItEndsAndLeavesTheFileAlone) {
  GameDir dir;
  const std::string before = dir.read_file("QEL_ZR.CFG");
  CallerOptions o;
  o.mode = LinkMode::Batch;
  o.args = std::vector<std::string>{"CONFIG"};
  ScriptedCaller cron(dir, o);
  // No key is sent, so the program has to end by itself.
  std::optional<int> code = cron.wait_exit();
  ASSERT_TRUE(code.has_value()) << cron.screen_dump();
  EXPECT_EQ(0, *code);
  EXPECT_EQ(before, dir.read_file("QEL_ZR.CFG"));
}

}  // namespace
}  // namespace harness
