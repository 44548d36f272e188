// Starting the program the ways it is started in the field: by a Linux BBS
// for a caller (on an inherited socket, or on standard input and output), by
// the sysop without arguments, and by cron for a batch job.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/harness/harness.h"

namespace harness {
namespace {

constexpr const char* kTitle = "Tournament Zarlo V1.10";

// The door kit's plain stand-in sends no escape sequence to an ANSI caller
// (and on a socket nothing at all); the tests that need the real kit step
// aside while it is in place.
bool plain_stand_in(const ScriptedCaller& caller) {
  return caller.raw_output().find('\x1b') == std::string::npos;
}

// The row the text stands on, 0 when it is not on the screen.
int row_of(const ScriptedCaller& caller, const std::string& text) {
  for (int r = 1; r <= 25; ++r)
    if (caller.screen_row(r).find(text) != std::string::npos) return r;
  return 0;
}

void expect_bright_white(const ScriptedCaller& caller, const std::string& text) {
  int row = row_of(caller, text);
  ASSERT_NE(0, row) << caller.screen_dump();
  int column = static_cast<int>(caller.screen_row(row).find(text)) + 1;
  for (size_t i = 0; i < text.size(); ++i) {
    ScreenCell cell = caller.cell(row, column + static_cast<int>(i));
    EXPECT_EQ(15, cell.fg) << "column " << column + i << "\n" << caller.screen_dump();
  }
}

TEST(DoorStart, OnAnInheritedSocketShowsTheTitleAndEndsWhenTheCallerDrops) {
  GameDir dir;
  ScriptedCaller caller(dir);  // QEL_ZR32 -N 1 -D <game dir>/DOOR32.SYS, comm type 2
  bool shown = caller.wait_for_text(kTitle);
  if (!shown && plain_stand_in(caller)) GTEST_SKIP() << "the door kit's socket link has not landed yet";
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
  o.mode = LinkMode::Stdio;  // DOOR32.SYS comm type 1: the caller on stdin and stdout
  ScriptedCaller caller(dir, o);
  ASSERT_TRUE(caller.wait_for_text(kTitle)) << caller.screen_dump();
  caller.pump(100);
  caller.hang_up();
  std::optional<int> code = caller.wait_exit(5000);
  ASSERT_TRUE(code.has_value()) << "the door kept running after end of file";
  EXPECT_EQ(0, *code);
  if (plain_stand_in(caller)) GTEST_SKIP() << "the door kit's colours have not landed yet";
  expect_bright_white(caller, kTitle);
}

TEST(DoorStart, ADoorSysOnStandardInputAndOutputAlsoServesTheCaller) {
  GameDir dir;
  CallerOptions o;
  o.mode = LinkMode::Stdio;
  o.drop = DropKind::DoorSys;
  ScriptedCaller caller(dir, o);
  ASSERT_TRUE(caller.wait_for_text(kTitle)) << caller.screen_dump();
  caller.hang_up();
  EXPECT_EQ(0, caller.wait_exit(5000));
}

TEST(DoorStart, SighupEndsTheDoorCleanly) {
  GameDir dir;
  ScriptedCaller caller(dir);
  bool shown = caller.wait_for_text(kTitle);
  if (!shown && plain_stand_in(caller)) GTEST_SKIP() << "the door kit's socket link has not landed yet";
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
      "           SENDALL, RESET or BULLETINS\n"
      "  2 - Must be BINKLEY if you are using Binkley\n"
      "Optional command line parameters are:\n"
      "  -L - Run in Local mode\n"
      "  -D - Specifiy dropfile path if different from QEL_ZR.CFG\n"
      "  -? - View all other optional parameters\n\n",
      sysop.raw_output());
}

TEST(SysopStart, QelZr32WithoutArgumentsExits1) {
  GameDir dir;
  CallerOptions o;
  o.mode = LinkMode::Batch;
  ScriptedCaller sysop(dir, o);
  EXPECT_EQ(1, sysop.wait_exit());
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
    if (c.elsewhere) {
      EXPECT_TRUE(dir.list_files("elsewhere").empty());
    }
  }
}

}  // namespace
}  // namespace harness
