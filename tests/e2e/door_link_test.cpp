// The caller's link as BBSs really hand it over: telnet commands among the
// keys, a drop file that names no usable socket, a sysop at the console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace harness {
namespace {

// Only a part of the question, searched for in the caller's output; seeing it means the door has
// started and is waiting for an answer.
constexpr const char* kJoinQuestion = "Would you like to join the Tournament";

// Declines to join and presses the key that returns to the BBS.
void decline(ScriptedCaller& caller) {
  // The join question must already be on the screen. The waits keep the order of keys and prompts;
  // a failed one leaves only this helper, and the test then goes on to its own exit check.
  caller.send("N");
  ASSERT_TRUE(caller.wait_for_text("Come back when you are ready to play")) << caller.screen_dump();
  ASSERT_TRUE(caller.wait_for_text("Press any key to return to the BBS")) << caller.screen_dump();
  caller.send(" ");
}

TEST(DoorLink, TelnetCommandsAmongTheKeysNeverReachTheGame) {
  GameDir dir;
  ScriptedCaller caller(dir);
  ASSERT_TRUE(caller.wait_for_text(kJoinQuestion)) << caller.screen_dump();
  // WILL SGA, DO TTYPE, a NAWS subnegotiation split in two writes, then N.
  caller.send_raw(std::string("\xFF\xFB\x03\xFF\xFD\x18\xFF\xFA\x1F\x00", 10));
  // The pause lets the first part arrive on its own, so the door has to remember between two reads
  // that it is inside a subnegotiation.
  caller.pump(50);
  // The length is given because the data holds a zero byte, at which a plain C string would end.
  caller.send_raw(std::string("\x50\x00\x19\xFF\xF0", 5));
  decline(caller);
  EXPECT_EQ(0, caller.wait_exit());
  // The door refused the terminal type it does not handle.
  bool refused = false;
  // 24 is the 0x18 of the DO sent above, so this is the answer to that very request.
  for (const std::string& c : caller.telnet().commands()) refused = refused || c == "WONT 24";
  EXPECT_TRUE(refused);
}

// Under WWIV the Enter after the chain number reaches the door, and a key
// pressed while the door starts would cut its first art short: keys typed
// before the first screen are dropped, and the caller sees what a caller
// who typed nothing sees.
TEST(DoorLink, KeysTypedBeforeTheFirstScreenAnswerNothing) {
  for (LinkMode mode : {LinkMode::Socket, LinkMode::Stdio}) {
    SCOPED_TRACE(mode == LinkMode::Socket ? "socket" : "standard input");
    std::vector<std::string> rows[2];
    for (int typed = 0; typed < 2; ++typed) {
      GameDir dir;
      CallerOptions o;
      o.mode = mode;
      if (typed) o.keys_before_start = "N\r\n";
      ScriptedCaller caller(dir, o);
      ASSERT_TRUE(caller.wait_for_text(kJoinQuestion)) << caller.screen_dump();
      ASSERT_TRUE(caller.wait_for_key_wait()) << caller.screen_dump();
      for (int row = 1; row <= 25; ++row) rows[typed].push_back(caller.screen_row(row));
      decline(caller);
      EXPECT_EQ(0, caller.wait_exit());
    }
    EXPECT_EQ(rows[0], rows[1]) << "the first art whole, the question waiting";
  }
}

struct HandleCase {
  const char* handle;   // line 2 of DOOR32.SYS, comm type 2
  const char* meaning;
};

TEST(DoorLink, ADrop32HandleThatIsNoSocketMeansStandardInputAndOutput) {
  // Comm type 2 promises a socket, but none of the three values is one. The caller is connected
  // through standard input and output in each case, so the join question appears only if the door
  // falls back to them.
  const HandleCase cases[] = {{"-1", "no handle"}, {"0", "standard input, a pipe"}, {"77", "not open"}};
  for (const HandleCase& c : cases) {
    SCOPED_TRACE(c.meaning);
    GameDir dir;
    CallerOptions o;
    o.mode = LinkMode::Stdio;
    o.comm_type = 2;
    o.handle_line = c.handle;
    ScriptedCaller caller(dir, o);
    ASSERT_TRUE(caller.wait_for_text(kJoinQuestion)) << caller.screen_dump();
    decline(caller);
    EXPECT_EQ(0, caller.wait_exit());
  }
}

TEST(DoorLink, APlainCallerGetsNoEscapeSequence) {
  GameDir dir;
  CallerOptions o;
  o.ansi = false;
  ScriptedCaller caller(dir, o);
  ASSERT_TRUE(caller.wait_for_text(kJoinQuestion)) << caller.screen_dump();
  caller.send("N");
  ASSERT_TRUE(caller.wait_for_text("Come back when you are ready to play")) << caller.screen_dump();
  caller.send(" ");
  EXPECT_EQ(0, caller.wait_exit());
  // Looked up after the exit, so it covers the whole session, the goodbye included.
  EXPECT_EQ(std::string::npos, caller.raw_output().find('\x1b'));
}

TEST(DoorLink, ACallerWhoDropsAtTheMainMenuIsKeptAndTheNodeFileGoes) {
  GameDir dir;
  ScriptedCaller caller(dir);
  ASSERT_TRUE(caller.wait_for_text(kJoinQuestion)) << caller.screen_dump();
  caller.send("Y");
  ASSERT_TRUE(caller.wait_for_text("handle you want to use")) << caller.screen_dump();
  caller.send_line("Dropper");
  ASSERT_TRUE(caller.wait_for_text("read the instructions")) << caller.screen_dump();
  caller.send("N");
  ASSERT_TRUE(caller.wait_for_text("Which:")) << caller.screen_dump();
  // Shows that the node file was there during the call; without this, its absence at the end would
  // prove nothing.
  EXPECT_TRUE(dir.exists("ONLINE.1"));
  caller.hang_up();
  ASSERT_EQ(0, caller.wait_exit());
  const std::string players = dir.player_dat();
  // 126 is the size of a player record, so a remainder would mean one was cut off by the hang-up.
  EXPECT_EQ(0u, players.size() % 126);
  EXPECT_NE(std::string::npos, players.find("Test Caller"));
  EXPECT_NE(std::string::npos, players.find("Dropper"));
  EXPECT_FALSE(dir.exists("ONLINE.1"));
}

struct LocalNameCase {
  const char* typed;
  // Whether the join question follows the name; otherwise the door is expected to end by itself.
  bool goes_on;
};

TEST(DoorLink, TheSysopAtTheConsoleInLocalModeIsAskedForAName) {
  // Nothing and blanks alone both count as no name, while a leading blank before a real name does
  // no harm.
  const LocalNameCase cases[] = {{"", false}, {"               ", false}, {" Sysop Sam", true}};
  for (const LocalNameCase& c : cases) {
    SCOPED_TRACE(std::string("'") + c.typed + "'");
    GameDir dir;
    CallerOptions o;
    o.mode = LinkMode::Pty;
    o.args = std::vector<std::string>{"-L", "-N", "1"};
    ScriptedCaller sysop(dir, o);
    ASSERT_TRUE(sysop.wait_for_text("Running Tournament Zarlo V1.10 in LOCAL mode.")) << sysop.screen_dump();
    ASSERT_TRUE(sysop.wait_for_text("Please enter your name:")) << sysop.screen_dump();
    sysop.send_line(c.typed);
    if (c.goes_on) {
      EXPECT_TRUE(sysop.wait_for_text(kJoinQuestion)) << sysop.screen_dump();
      decline(sysop);
    }
    // Reached on both paths: giving no name is an ordinary end with code 0, just like declining to
    // join.
    std::optional<int> code = sysop.wait_exit();
    ASSERT_TRUE(code.has_value()) << sysop.screen_dump();
    EXPECT_EQ(0, *code);
  }
}

}  // namespace
}  // namespace harness
