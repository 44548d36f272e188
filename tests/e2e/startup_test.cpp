// Starting the program the ways it is started in the field: by a Linux BBS
// for a caller (on an inherited socket, or on standard input and output), by
// the sysop without arguments, and by cron for a batch job.
#include <gtest/gtest.h>
#include <signal.h>

#include "platform/platform.h"
#include "tests/harness/harness.h"

namespace harness {
namespace {

constexpr const char* kTitle = "Tournament Zarlo V1.10";

// The title stands for a second under the DOS rules (QEL_ZR) and is looked
// for on the first screen that showed it.  QEL_ZR32 does not pause after it,
// so the title is cleared before the door first waits and sends anything:
// its caller gets the join screen at once.
void expect_bright_white(ScriptedCaller& caller, const std::string& text) {
  const ScreenSnapshot* shot = caller.screen().first_screen_with(text);
  ASSERT_NE(nullptr, shot) << caller.screen_dump();
  for (int row = 1; row <= shot->rows; ++row) {
    size_t at = shot->row_text(row).find(text);
    if (at == std::string::npos) continue;
    for (size_t i = 0; i < text.size(); ++i) {
      ScreenCell cell = shot->cell(row, static_cast<int>(at + i) + 1);
      EXPECT_EQ(15, cell.fg) << "column " << at + i + 1 << "\n" << shot->dump();
    }
    return;
  }
}

constexpr const char* kJoin = "Would you like to join";

TEST(DoorStart, OnAnInheritedSocketShowsTheTitleAndEndsWhenTheCallerDrops) {
  GameDir dir;
  dir.stamp_today();  // no maintenance report
  CallerOptions o;
  o.program = Program::Zr;  // QEL_ZR -N 1 -D <game dir>/DOOR32.SYS, comm type 2
  ScriptedCaller caller(dir, o);
  bool shown = caller.wait_for_seen(kTitle);
  ASSERT_TRUE(shown) << caller.screen_dump();
  expect_bright_white(caller, kTitle);
  caller.hang_up();
  std::optional<int> code = caller.wait_exit(5000);
  ASSERT_TRUE(code.has_value()) << "the door kept running after the caller dropped";
  EXPECT_EQ(0, *code);
  EXPECT_FALSE(caller.killed_by_signal());
}

TEST(DoorStart, OnStandardInputAndOutputShowsTheTitleAndEndsAtEndOfFile) {
  GameDir dir;
  CallerOptions o;
  o.program = Program::Zr;
  o.mode = LinkMode::Stdio;  // DOOR32.SYS comm type 1: the caller on stdin and stdout
  // Today's maintenance is done already: its report names the program too
  // ("Processing Incoming Tournament Zarlo V1.10 ..."), in another colour.
  dir.stamp_today();
  ScriptedCaller caller(dir, o);
  ASSERT_TRUE(caller.wait_for_seen(kTitle)) << caller.screen_dump();
  caller.pump(100);
  caller.hang_up();
  std::optional<int> code = caller.wait_exit(5000);
  ASSERT_TRUE(code.has_value()) << "the door kept running after end of file";
  EXPECT_EQ(0, *code);
  EXPECT_FALSE(caller.killed_by_signal());
  expect_bright_white(caller, kTitle);
}

TEST(DoorStart, ADoorSysOnStandardInputAndOutputAlsoServesTheCaller) {
  GameDir dir;
  CallerOptions o;
  o.mode = LinkMode::Stdio;
  o.drop = DropKind::DoorSys;
  ScriptedCaller caller(dir, o);
  ASSERT_TRUE(caller.wait_for_seen(kJoin, 8000)) << caller.screen_dump();
  caller.hang_up();
  std::optional<int> code = caller.wait_exit(5000);
  ASSERT_TRUE(code.has_value()) << "the door kept running after end of file";
  EXPECT_EQ(0, *code);
}

TEST(DoorStart, SighupEndsTheDoorCleanly) {
  GameDir dir;
  ScriptedCaller caller(dir);
  bool shown = caller.wait_for_seen(kJoin, 8000);
  ASSERT_TRUE(shown) << caller.screen_dump();
  caller.send_signal(SIGHUP);
  std::optional<int> code = caller.wait_exit(5000);
  ASSERT_TRUE(code.has_value()) << "the door kept running after SIGHUP";
  EXPECT_FALSE(caller.killed_by_signal()) << "SIGHUP must end the program through its exit routine";
  EXPECT_EQ(0, *code);
}

TEST(SysopStart, QelZrWithoutArgumentsPrintsTheUsageTextAndExits1) {
  GameDir dir;
  CallerOptions o;
  o.program = Program::Zr;
  o.mode = LinkMode::Batch;
  ScriptedCaller sysop(dir, o);
  EXPECT_EQ(1, sysop.wait_exit());
  EXPECT_EQ(
      "The required command line parameters are:\n\n"
      "  1 - Node Number (-N x), CONFIG, INBOUND, MAINTAIN, ROUTE\n"
      "           SENDALL, RESET, BULLETINS, OUTBOUND, DELETE, KEYGEN or LEAGUE\n"
      "  2 - Must be BINKLEY if you are using Binkley\n"
      "Optional command line parameters are:\n"
      "  -L - Run in Local mode\n"
      "  -D - Specifiy dropfile path if different from QEL_ZR.CFG\n"
      "  -? - View all other optional parameters\n\n",
      sysop.raw_output());
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// -? (and QEL_ZR32's empty command line) lists every sysop job beside the
// kit's own options, and ends with exit code 1.
TEST(SysopStart, TheHelpListsEverySysopJobAndTheKitsOptions) {
  struct Case {
    Program program;
    std::vector<std::string> args;
  } cases[] = {{Program::Zr, {"-?"}}, {Program::Zr32, {"-?"}}, {Program::Zr32, {"/?"}}, {Program::Zr32, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE((c.program == Program::Zr ? "QEL_ZR " : "QEL_ZR32 ") + (c.args.empty() ? "" : c.args[0]));
    GameDir dir;
    CallerOptions o;
    o.program = c.program;
    o.mode = LinkMode::Batch;
    o.args = c.args;
    ScriptedCaller sysop(dir, o);
    EXPECT_EQ(1, sysop.wait_exit());
    const std::string out = sysop.raw_output();
    for (const char* job : {"CONFIG", "ROUTE", "BULLETINS", "INBOUND", "OUTBOUND", "SENDALL", "MAINTAIN", "RESET",
                            "DELETE", "KEYGEN", "LEAGUE", "BINKLEY"})
      EXPECT_NE(std::string::npos, out.find(std::string("\n  ") + job + " ")) << job << "\n" << out;
    EXPECT_NE(std::string::npos, out.find("  -N x     node number")) << out;
    EXPECT_EQ(1u, count_of(out, "Tournament Zarlo V1.10")) << out;
  }
}

TEST(SysopStart, QelZr32WithoutArgumentsPreparesTheGameDirectoryAndExits1) {
  GameDir dir;
  dir.write_file("FROMBBS.DAT", "left over from an earlier run");
  CallerOptions o;
  o.mode = LinkMode::Batch;
  ScriptedCaller sysop(dir, o);
  EXPECT_EQ(1, sysop.wait_exit());
  EXPECT_NE(std::string::npos, sysop.raw_output().find("-N")) << sysop.raw_output();  // the option list
  for (const char* sub : {"IN", "OUT", "OUTBOUND"}) EXPECT_TRUE(plat::is_directory(dir.path() + sub)) << sub;
  EXPECT_FALSE(plat::file_exists(dir.path() + "FROMBBS.DAT"));
}

struct BatchCase {
  Program program;
  bool elsewhere;  // started from another working directory
};

TEST(SysopStart, MaintainWithoutATerminalPreparesTheGameDirectory) {
  const BatchCase cases[] = {{Program::Zr32, false}, {Program::Zr, false}, {Program::Zr, true}};
  for (const BatchCase& c : cases) {
    SCOPED_TRACE(c.program == Program::Zr ? (c.elsewhere ? "QEL_ZR from elsewhere" : "QEL_ZR") : "QEL_ZR32");
    GameDir dir;
    dir.write_file("FROMBBS.DAT", "left over from an earlier run");
    dir.make_dir("elsewhere");
    CallerOptions o;
    o.program = c.program;
    o.mode = LinkMode::Batch;
    o.args = std::vector<std::string>{"MAINTAIN"};
    if (c.elsewhere) o.workdir = dir.file("elsewhere");
    ScriptedCaller cron(dir, o);
    std::optional<int> code = cron.wait_exit(5000);
    ASSERT_TRUE(code.has_value()) << cron.screen_dump();
    EXPECT_EQ(0, *code) << cron.screen_dump();
    for (const char* sub : {"IN", "OUT", "OUTBOUND"}) EXPECT_TRUE(dir.is_directory(sub)) << sub;
    EXPECT_FALSE(dir.exists("FROMBBS.DAT"));
    // No node on the command line: the log of node 0, beside the program.
    EXPECT_NE(std::string::npos, dir.log(0).find(" QEL_ZR Running Maintenance")) << dir.list_files().size();
    if (c.elsewhere) {
      EXPECT_TRUE(dir.list_files("elsewhere").empty());
    }
  }
}

}  // namespace
}  // namespace harness
