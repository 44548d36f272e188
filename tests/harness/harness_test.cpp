// The harness's own checks: the caller's screen, the telnet side, the game
// directory and the starting of programs (with small system programs in
// place of the door).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "core/text.h"
#include "doorkit/cp437.h"
#include "tests/harness/harness.h"

namespace harness {
namespace {

TEST(CallerScreen, ShowsCp437AndThePcColours) {
  CallerScreen s;
  // Colours come in as ANSI numbers and are checked as PC ones, where red and blue trade places:
  // 31;44 is ANSI red 1 on blue 4, but PC red 4 on blue 1, so the attribute is 0x14. Blink is the
  // top bit, so blinking green is 0x80 + 0x02 = 0x82.
  s.feed_cp437("\x1b[1;37mHi\x1b[0;31;44mX\x1b[0;5;32mB\x1b[0m\xC4\xDA\xB3");
  EXPECT_EQ("HiXB─┌│", s.row_text(1));
  EXPECT_EQ(15, s.cell(1, 1).fg);
  EXPECT_TRUE(s.cell(1, 1).bright);
  EXPECT_EQ(0x0F, s.cell(1, 2).attr());
  EXPECT_EQ(0x14, s.cell(1, 3).attr());
  EXPECT_TRUE(s.cell(1, 4).blink);
  EXPECT_EQ(0x82, s.cell(1, 4).attr());
  EXPECT_EQ(0x07, s.cell(1, 5).attr());
  EXPECT_EQ(0xC4, s.cell(1, 5).cp437());
  EXPECT_EQ(0xDA, s.cell(1, 6).cp437());
  EXPECT_EQ(0x07, s.cell(1, 70).attr());  // never written: grey on black
}

TEST(CallerScreen, EraseDisplayHomesTheCursorAsOnABbsTerminal) {
  CallerScreen s;
  // The cursor stands at row 2, column 4 when the erase arrives. A plain ANSI terminal would leave
  // it there, but the caller's screen must bring it to 1,1.
  s.feed_cp437("abc\r\ndef\x1b[2J");
  EXPECT_EQ("", s.row_text(1));
  EXPECT_EQ(1, s.cursor().row);
  EXPECT_EQ(1, s.cursor().column);
  s.feed_cp437("\x1b[5;10HZ");
  EXPECT_EQ(U'Z', s.cell(5, 10).ch);
  EXPECT_EQ(5, s.cursor().row);
  EXPECT_EQ(11, s.cursor().column);
}

TEST(CallerScreen, SavesAndRestoresTheCursorPositionAsABbsTerminal) {
  // ESC [ s keeps the position where it stands and moves nothing; ESC [ u
  // goes back to it, whole or split over several writes.
  const std::string text = "\x1b[2;2HA\x1b[s\x1b[1;31m\x1b[76CB\x1b[u\x1b[5CC";
  for (bool split : {false, true}) {
    CallerScreen s;
    if (split)
      for (char c : text) s.feed_cp437(std::string_view(&c, 1));
    else
      s.feed_cp437(text);
    EXPECT_EQ(U'A', s.cell(2, 2).ch) << split;
    // A at column 2 leaves the cursor at 3, which is saved. 76 to the right gives 79 for B; the
    // restore goes back to 3, and 5 to the right gives 8 for C.
    EXPECT_EQ(U'B', s.cell(2, 79).ch) << split;
    EXPECT_EQ(U'C', s.cell(2, 8).ch) << split;
    EXPECT_EQ(12, s.cell(2, 8).fg) << split;  // the position comes back, the colour stays
    EXPECT_EQ("", s.row_text(1)) << split;
  }
  // With no position saved, ESC [ u must leave the cursor where it is, not send it home.
  CallerScreen never_saved;
  never_saved.feed_cp437("\x1b[4;6H\x1b[uX");
  EXPECT_EQ(U'X', never_saved.cell(4, 6).ch);
}

// As on the sysop's console: a move down from inside the scrolling region
// stops at its last row, one from below it at the screen's; an absolute move
// goes anywhere.
TEST(CallerScreen, MovesUpAndDownStopAtTheScrollingRegionsEdges) {
  struct Case {
    const char* bytes;
    int row;
  };
  // Setting a region also moves the cursor, so each case places it afterwards. Row 20 down 9 would
  // be 29 and stops at 24; row 6 up 4 would be 2 and stops at 5, the region's top. Row 3 is
  // already above that region, so it moves freely to 2.
  const Case cases[] = {
      {"\x1b[1;24r\x1b[24;5H\x1b[B", 24},
      {"\x1b[1;24r\x1b[20;5H\x1b[9B", 24},
      {"\x1b[1;24r\x1b[25;5H\x1b[B", 25},
      {"\x1b[1;24r\x1b[24;5H\x1b[25;5H", 25},
      {"\x1b[5;20r\x1b[6;5H\x1b[4A", 5},
      {"\x1b[5;20r\x1b[3;5H\x1b[A", 2},
      {"\x1b[1;24r\x1b[r\x1b[24;5H\x1b[B", 25},  // the whole screen again
  };
  for (const Case& c : cases) {
    for (bool split : {false, true}) {
      CallerScreen s;
      const std::string text = c.bytes;
      if (split)
        for (char ch : text) s.feed_cp437(std::string_view(&ch, 1));
      else
        s.feed_cp437(text);
      EXPECT_EQ(c.row, s.cursor().row) << c.bytes << (split ? " split" : "");
      EXPECT_EQ(5, s.cursor().column) << c.bytes;
    }
  }
}

TEST(CallerScreen, SequencesSplitAnywhereAndScrolledRowsAreKept) {
  CallerScreen s;
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\x1b[1;36m!\x1b[0m\r\n";
  for (char c : text) s.feed_cp437(std::string_view(&c, 1));
  EXPECT_TRUE(s.contains("line 30!"));
  EXPECT_FALSE(s.contains("line 1!"));
  EXPECT_TRUE(s.ever_showed("line 1!"));
  EXPECT_EQ(11, s.cell(25 - 1, 8).fg);  // "line 30" then "!" in bright cyan
  // The rows are searched as one text joined by newlines, so a match may run over a row's end.
  EXPECT_TRUE(s.contains("line 29!\nline 30!"));
}

TEST(CallerScreen, KeepsWhatWasShownBeforeEachClear) {
  CallerScreen s;
  // Two things clear here, ESC [2J and the form feed, and each keeps a snapshot, oldest first: the
  // Title page, then the Menu page. The page now showing is not among them.
  s.feed_cp437("\x1b[1;37mTitle\r\n\x1b[0m\x1b[2J\x1b[HMenu\fPlain page");
  EXPECT_FALSE(s.contains("Title"));
  EXPECT_TRUE(s.contains("Plain page"));
  EXPECT_EQ(1, s.cursor().row);
  EXPECT_TRUE(s.ever_showed("Title"));
  const ScreenSnapshot* shot = s.last_screen_with("Title");
  ASSERT_NE(nullptr, shot);
  EXPECT_EQ(15, shot->cell(1, 1).fg);
  ASSERT_EQ(2u, s.cleared_screens().size());
  EXPECT_EQ("Menu", s.cleared_screens()[1].row_text(1));
}

TEST(CallerScreen, AnswersACursorPositionReport) {
  CallerScreen s;
  s.feed_cp437("\x1b[3;7H\x1b[6n");
  EXPECT_EQ("\x1b[3;7R", s.take_answers());
}

// AVATAR/0 codes, each whole and split between two reads.
TEST(CallerScreen, CarriesOutAvatarCodes) {
  struct Case {
    const char* what;
    std::string bytes;
    int row, column;    // the cell to look at
    char32_t ch;
    int attr;
    int cursor_row, cursor_column;
  };
  // Some literals are cut in two because a hex escape takes in every hex digit after it: "\x1fA"
  // would be a single escape. In "moves", ab leaves the cursor at column 3; two lefts give 1, one
  // down gives row 2, one right gives column 2, where Z lands. The area command's three parameter
  // bytes must be swallowed without setting the attribute.
  const Case cases[] = {
      {"attribute", "\x16\x01\x1f" "A", 1, 1, U'A', 0x1F, 1, 2},
      {"blink", "\x16\x01\x02\x16\x02" "B", 1, 1, U'B', 0x82, 1, 2},
      {"cursor to row, column", "\x16\x08\x05\x0a" "C", 5, 10, U'C', 0x07, 5, 11},
      {"repeat", "\x19" "x" "\x04", 1, 4, U'x', 0x07, 1, 5},
      {"moves", "ab\x16\x05\x16\x05\x16\x04\x16\x06" "Z", 2, 2, U'Z', 0x07, 2, 3},
      {"clear to the end of the line", "abc\r\x16\x07", 1, 1, U' ', 0x07, 1, 1},
      {"clear screen: attribute 3, home", "abc\x16\x01\x1f\x0c" "D", 1, 1, U'D', 0x03, 1, 2},
      {"an area command is read and ignored", "\x16\x0c\x1f\x02\x02" "E", 1, 1, U'E', 0x07, 1, 2},
  };
  for (const Case& c : cases) {
    // The split runs from 0 to the full size, so the first and last rounds feed the whole code in
    // one piece beside an empty one.
    for (size_t split = 0; split <= c.bytes.size(); ++split) {
      CallerScreen s;
      s.set_avatar(true);
      s.feed_cp437(c.bytes.substr(0, split));
      s.feed_cp437(c.bytes.substr(split));
      ScreenCell cell = s.cell(c.row, c.column);
      EXPECT_EQ(c.ch, cell.ch) << c.what << ", split at " << split;
      EXPECT_EQ(c.attr, cell.attr()) << c.what << ", split at " << split;
      EXPECT_EQ(c.cursor_row, s.cursor().row) << c.what;
      EXPECT_EQ(c.cursor_column, s.cursor().column) << c.what;
    }
  }
}

TEST(Cp437, RoundTripsEveryPrintableByte) {
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop. It starts at 0x20 since lower bytes pass through cp437_to_utf8 as control characters,
  // not glyphs.
  for (int b = 0x20; b < 256; ++b) {
    unsigned char byte = static_cast<unsigned char>(b);
    // This also proves that no two of these bytes share a character, as one of them would then
    // come back as the other.
    EXPECT_EQ(b, unicode_to_cp437(cp437_to_unicode(byte))) << b;
    EXPECT_EQ(std::string(1, static_cast<char>(byte)), utf8_to_cp437(cp437_to_utf8(std::string(1, static_cast<char>(byte)))));
  }
  EXPECT_EQ("\xC9\xCD\xBB", utf8_to_cp437("╔═╗"));
}

// The kit has its own table for callers who want UTF-8; two tables written
// apart must agree on every glyph (the kit keeps 0 as NUL, the screen a blank).
TEST(Cp437, TheKitsTableAgreesWithTheScreensOwn) {
  for (int b = 1; b < 256; ++b) {
    unsigned char byte = static_cast<unsigned char>(b);
    EXPECT_EQ(static_cast<uint32_t>(cp437_to_unicode(byte)), static_cast<uint32_t>(kit::cp437_glyph(byte))) << b;
  }
}

TEST(TelnetClient, TakesCommandsApartAcrossReadsAndAnswersOnce) {
  TelnetClient t;
  // In order: A, a doubled 0xFF that stands for one data byte, B, DO 0, DO 0x63, WILL 1, a
  // subnegotiation closed by FF F0, C, and a no-operation. The array holds zero bytes, so its
  // length must come from sizeof, less the closing NUL.
  const char raw[] = "A\xFF\xFF" "B\xFF\xFD\x00\xFF\xFD\x63\xFF\xFB\x01\xFF\xFA\x18\x01\xFF\xF0" "C\xFF\xF1";
  std::string in(raw, sizeof raw - 1);
  std::string data;
  for (char c : in) data += t.receive(std::string_view(&c, 1));
  EXPECT_EQ("A\xFF" "BC", data);
  // Option 0 is agreed to with WILL, the unknown 0x63 refused with WONT, and the other side's echo
  // accepted with DO. The length 9 is given because the answer holds a zero byte.
  EXPECT_EQ(std::string("\xFF\xFB\x00\xFF\xFC\x63\xFF\xFD\x01", 9), t.take_answers());
  // The same requests again change nothing, so nothing is answered.
  t.receive(std::string("\xFF\xFD\x00\xFF\xFB\x01", 6));
  // Answering a request that changes nothing could set two telnet sides replying to each other
  // without end.
  EXPECT_EQ("", t.take_answers());
  EXPECT_TRUE(t.local_option(TN_BINARY));
  EXPECT_TRUE(t.remote_option(TN_ECHO));
  EXPECT_EQ("\xFF\xFF" "a", TelnetClient::escape("\xFF" "a"));
}

TEST(GameDir, HoldsAFifteenLineConfigurationAndGoesAwayAtTheEnd) {
  // The path is kept outside the inner block so that it can still be checked once the directory
  // object is destroyed.
  std::string path;
  {
    GameDir dir;
    path = dir.path();
    ASSERT_EQ('/', path.back());
    std::string cfg = dir.read_file("QEL_ZR.CFG");
    EXPECT_EQ(15, std::count(cfg.begin(), cfg.end(), '\n'));
    EXPECT_NE(std::string::npos, cfg.find("SystemName Zarlo Test BBS\n"));
    // Logging switched on leaves the keyword in place behind a semicolon, which keeps the file at
    // fifteen lines. The leading newline in the later search tells the active form from this one.
    EXPECT_NE(std::string::npos, cfg.find("\n;DisableLogging\n"));
    dir.config.system_name = "Other BBS";
    dir.config.logging = false;
    dir.config.league = "042";
    dir.write_config();
    cfg = dir.read_file("QEL_ZR.CFG");
    EXPECT_NE(std::string::npos, cfg.find("SystemName Other BBS\n"));
    EXPECT_NE(std::string::npos, cfg.find("\nDisableLogging\n"));
    EXPECT_NE(std::string::npos, cfg.find("\nLeague 042\n"));
    InterBbsFile league;
    league.nodes.push_back({"1:1/1", 1, "Hub BBS", "", "2", ""});
    league.nodes.push_back({"1:1/2", 2, "", "", "", "0123abcd"});
    league.max_games = 3;
    dir.write_interbbs(league);
    EXPECT_NE(std::string::npos, dir.read_file("INTERBBS.CFG").find("LinkWith 1:1/1\r\nLinkNumber 1\r\n"));
    // The second node has no name, location or hosts, so its key follows the number directly: an
    // empty field writes no line.
    EXPECT_NE(std::string::npos, dir.read_file("INTERBBS.CFG").find("LinkNumber 2\r\nLinkKey 0123abcd\r\n"));
    EXPECT_EQ(std::string::npos, dir.read_file("INTERBBS.CFG").find("LinkNumber 1\r\nLinkHost 2\r\nLinkKey"));
    dir.make_dir("OUT");
    dir.write_file("OUT/X.DAT", "x");
    EXPECT_EQ(std::vector<std::string>{"X.DAT"}, dir.list_files("OUT"));
    EXPECT_TRUE(dir.is_directory("OUT"));
    if (access((build_dir() + "QEL_ANS.ART").c_str(), F_OK) == 0) {
      EXPECT_TRUE(dir.exists("QEL_ANS.ART"));
    }
  }
  if (!getenv("ZR_KEEP")) {
    EXPECT_NE(0, access(path.c_str(), F_OK));
  }
}

TEST(GameDir, AConfigResetOrDeleteInTheTestNameIsMasked) {
  GameDir dir;
  // This test's own name contains all three words, and the path is put in capitals first so that
  // no mix of cases slips past the search.
  std::string shouted = upper(dir.path());
  for (const char* w : {"CONFIG", "RESET", "DELETE"}) EXPECT_EQ(std::string::npos, shouted.find(w)) << dir.path();
}

TEST(ScriptedCaller, StdioCarriesKeysBothWaysAndEndOfFileEndsTheProgram) {
  GameDir dir;
  CallerOptions o;
  o.mode = LinkMode::Stdio;
  o.executable = "/bin/cat";
  // The list is explicitly empty because cat would take an argument as a file to read and stop
  // echoing its input.
  o.args = std::vector<std::string>{};
  ScriptedCaller cat(dir, o);
  ASSERT_TRUE(cat.send_line("hello\xC4"));
  EXPECT_TRUE(cat.wait_for_text("hello─")) << cat.screen_dump();
  EXPECT_TRUE(dir.exists("DOOR32.SYS"));
  // Hanging up closes cat's input; it sees end of file and leaves by itself with code 0, not by a
  // signal.
  cat.hang_up();
  EXPECT_EQ(0, cat.wait_exit());
}

TEST(ScriptedCaller, TheDoorInheritsTheSocketNamedInTheDropFile) {
  GameDir dir;
  CallerOptions o;
  o.executable = "/bin/ls";
  // The program lists its own open descriptors, so the link to a socket shows that the descriptor
  // survived the start under the same number.
  o.args = std::vector<std::string>{"-l", "/proc/self/fd/"};
  ScriptedCaller ls(dir, o);
  ASSERT_EQ(0, ls.wait_exit());
  std::string fd = std::to_string(ls.door_fd());
  // The space before the number keeps descriptor 3 from matching 13.
  EXPECT_NE(std::string::npos, ls.console_output().find(" " + fd + " -> socket:")) << ls.console_output();
  std::string drop = dir.read_file("DOOR32.SYS");
  EXPECT_EQ(0u, drop.find("2\r\n" + fd + "\r\n"));
}

// The caller knows the moment the door waits for a key, not by a pause in
// its output, and has its whole screen by then.
TEST(ScriptedCaller, KnowsWhenTheDoorWaitsForAKey) {
  GameDir dir;
  dir.stamp_today();
  ScriptedCaller caller(dir);
  ASSERT_TRUE(caller.wait_for_key_wait()) << caller.screen_dump();
  EXPECT_TRUE(caller.screen().contains("Would you like to join")) << caller.screen_dump();
  caller.send("Y");
  ASSERT_TRUE(caller.wait_for_key_wait()) << caller.screen_dump();
  EXPECT_TRUE(caller.screen().contains("Please enter the handle")) << caller.screen_dump();
  caller.hang_up();
  EXPECT_TRUE(caller.wait_exit().has_value());
  EXPECT_FALSE(caller.wait_for_key_wait(200)) << "a door that has ended waits for nothing";
}

TEST(ScriptedCaller, BatchCapturesOutputAndExitCodes) {
  GameDir dir;
  CallerOptions o;
  o.mode = LinkMode::Batch;
  o.executable = "/bin/pwd";
  ScriptedCaller pwd(dir, o);
  EXPECT_EQ(0, pwd.wait_exit());
  // The program runs inside the game directory. pwd prints no closing slash while path() ends in
  // one, so it is cut off before comparing.
  EXPECT_EQ(dir.path().substr(0, dir.path().size() - 1) + "\n", pwd.raw_output());
  o.executable = "/bin/false";
  ScriptedCaller f(dir, o);
  EXPECT_EQ(1, f.wait_exit());
}

TEST(ScriptedCaller, APtyIsTheProgramsTerminal) {
  GameDir dir;
  CallerOptions o;
  o.mode = LinkMode::Pty;
  o.executable = "/usr/bin/tty";
  ScriptedCaller tty(dir, o);
  // tty exits with 0 only when its standard input is a terminal, and prints that terminal's name.
  EXPECT_EQ(0, tty.wait_exit());
  EXPECT_NE(std::string::npos, tty.raw_output().find("/dev/pts/")) << tty.screen_dump();
}

TEST(ScriptedCaller, AProgramStillRunningIsKilledAtTheEnd) {
  GameDir dir;
  pid_t pid;
  {
    CallerOptions o;
    o.mode = LinkMode::Batch;
    o.executable = "/bin/sleep";
    o.args = std::vector<std::string>{"30"};
    ScriptedCaller sleeper(dir, o);
    pid = sleeper.pid();
    // A wait that runs out gives no value and leaves the program running.
    EXPECT_FALSE(sleeper.wait_exit(100).has_value());
    EXPECT_TRUE(sleeper.running());
  }
  // Signal 0 sends nothing and only asks whether the process exists. A killed child that nobody
  // has waited for still counts as existing, so the destructor must collect it as well as kill it.
  EXPECT_NE(0, kill(pid, 0));
}

TEST(ScriptedCaller, ASignalEndsTheProgram) {
  GameDir dir;
  CallerOptions o;
  o.mode = LinkMode::Batch;
  o.executable = "/bin/sleep";
  o.args = std::vector<std::string>{"30"};
  ScriptedCaller sleeper(dir, o);
  sleeper.send_signal(SIGHUP);
  // Death by a signal is reported the way a shell does it, as 128 plus the signal number: 129 for
  // SIGHUP. The separate flag tells it from a program that exits with 129 itself.
  EXPECT_EQ(128 + SIGHUP, sleeper.wait_exit());
  EXPECT_TRUE(sleeper.killed_by_signal());
}

}  // namespace
}  // namespace harness
