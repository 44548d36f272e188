/*
 * These tests write display files to a temporary directory, send them with od_send_file over the
 * memory link and compare the bytes that came out. The three flags of od_test_begin choose the
 * terminal, ANSI, AVATAR and RIP in that order, and so which extensions are tried. Taking the
 * output also empties it, so each check sees only what was sent since the last one.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "platform/platform.h"

namespace {

class SendFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat::make_temp_directory(testing::TempDir(), "sendfile");
    ASSERT_FALSE(dir_.empty());
    // File names are appended directly to dir_, and od_send_file splits the path at its last
    // slash, so the slash must be there.
    if (dir_.back() != '/') dir_ += '/';
  }
  void TearDown() override { plat::remove_tree(dir_); }
  void write(const std::string& name, const std::string& bytes) {
    // Binary mode keeps CR LF and ^Z as written. The temporary stream closes at the end of the
    // statement, so the file is complete before it is sent.
    std::ofstream(dir_ + name, std::ios::binary) << bytes;
  }
  std::string dir_;
};

// All four files exist, so only the terminal and the order of the list decide: with ANSI and
// AVATAR both on, .AVT comes before .ANS.
TEST_F(SendFile, PicksTheFileByTerminal) {
  write("menu.rip", "RIP");
  write("MENU.AVT", "AVT");
  write("Menu.Ans", "\x1b[1;31mANS");
  write("MENU.ASC", "ASC");
  struct Case { bool ansi, avatar, rip; std::string sent; };
  const Case cases[] = {
      {true, false, true, "RIP"},
      {true, true, false, "AVT"},
      {true, false, false, "\x1b[1;31mANS"},
      {false, false, false, "ASC"},
  };
  for (const Case& c : cases) {
    od_test_begin(c.ansi, c.avatar, c.rip);
    EXPECT_TRUE(od_send_file((dir_ + "MENU").c_str()));
    EXPECT_EQ(od_test_take_output(), c.sent);
    od_test_end();
  }
}

TEST_F(SendFile, FallsBackAndNamesWithExtension) {
  write("INFO.ASC", "plain\r\n");
  od_test_begin(true, true, true);
  EXPECT_TRUE(od_send_file((dir_ + "info").c_str()));
  EXPECT_EQ(od_test_take_output(), "plain\r\n");
  EXPECT_TRUE(od_send_file((dir_ + "info.asc").c_str()));
  // A name with an extension has no fallback, so this fails although INFO.ASC exists.
  EXPECT_FALSE(od_send_file((dir_ + "info.ans").c_str()));
  EXPECT_FALSE(od_send_file((dir_ + "missing").c_str()));
  EXPECT_FALSE(od_send_file(""));
  od_test_end();
}

TEST_F(SendFile, StopsAtEndOfFileMarkAndKeepsModel) {
  write("ART.ANS", std::string("\x1b[2J\x1b[5;5H\x1b[1;33mX\x1a" "SAUCE00 junk", 30));
  od_test_begin(true);
  EXPECT_TRUE(od_send_file((dir_ + "ART").c_str()));
  EXPECT_EQ(od_test_take_output(), "\x1b[2J\x1b[5;5H\x1b[1;33mX");
  EXPECT_EQ(od_screen_cell(5, 5).ch, 'X');
  // Yellow 33 is ANSI colour 3, mirrored to 6 in CGA order; bold adds 8, which makes 0x0E.
  EXPECT_EQ(od_screen_cell(5, 5).attr, 0x0E);
  od_test_end();
}

TEST_F(SendFile, PlainTerminalGetsNoSequences) {
  write("ART.ASC", "\x1b[1;33mHello\x1b[0m\r\n");
  od_test_begin(false);
  EXPECT_TRUE(od_send_file((dir_ + "ART").c_str()));
  EXPECT_EQ(od_test_take_output(), "Hello\r\n");
  od_test_end();
}

TEST_F(SendFile, HostileFileStaysOnTheGrid) {
  std::string junk;
  // The ^Z value is replaced because sending stops there and the rest would go untested. At 20000
  // bytes the file also takes more than one 8192-byte read.
  for (int i = 0; i < 20000; ++i) junk += static_cast<char>((i * 131 + 7) % 256 == 0x1a ? 'x' : (i * 131 + 7) % 256);
  junk += "\x1b[9999;9999H\x16\x08\xff\xff";
  write("BAD.AVT", junk);
  od_test_begin(false, true);
  EXPECT_TRUE(od_send_file((dir_ + "BAD").c_str()));
  EXPECT_LE(od_cursor_row(), OD_SCREEN_ROWS);
  EXPECT_LE(od_cursor_column(), OD_SCREEN_COLUMNS);
  od_test_end();
}

}  // namespace
