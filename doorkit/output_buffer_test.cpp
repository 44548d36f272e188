// When the kit's output goes to the caller, and as what.
#include "doorkit/output_buffer.h"

#include <gtest/gtest.h>

#include <string>

#include "doorkit/door_kit.h"
#include "doorkit/kit_internal.h"
#include "doorkit/output.h"
#include "doorkit/screen_model.h"
#include "doorkit/testing/memory_link.h"

namespace {

uint64_t writes() { return kit::output_counts().writes; }

// SetUp starts a test on an ANSI terminal; a test that needs another kind calls begin() again,
// which starts the kit afresh.
class OutputBuffer : public ::testing::Test {
 protected:
  void SetUp() override { begin(true); }
  void TearDown() override {
    // od_control outlives the test, so the batch-job setting is taken back before the next one
    // starts.
    od_control.force_local = false;
    od_test_end();
  }
  void begin(bool ansi, bool avatar = false, bool rip = false) {
    od_test_begin(ansi, avatar, rip);
    od_control.before_exit = nullptr;
    // Zeroed last, so that nothing sent while the kit starts is counted.
    kit::output_counts_reset();
  }
};

TEST_F(OutputBuffer, GoesOutWhenTheDoorWaitsForAKeyOrPauses) {
  od_printf("`cyan`Hello");
  od_set_cursor(5, 5);
  EXPECT_EQ(0u, writes()) << "drawing sends nothing yet";
  EXPECT_EQ(0, od_get_key(false));
  EXPECT_EQ(0u, writes()) << "a look for a key that does not wait sends nothing";
  od_test_feed_keys("x");
  EXPECT_EQ('x', od_get_key(true));
  EXPECT_EQ(1u, writes()) << "a wait for a key sends what was drawn, in one write";
  od_printf("more");
  od_sleep(0);
  EXPECT_EQ(2u, writes()) << "a pause sends it";
  od_sleep(0);
  EXPECT_EQ(2u, writes()) << "nothing waits, nothing goes";
  std::string out = od_test_take_output();
  EXPECT_NE(out.find("Hello"), std::string::npos);
  EXPECT_NE(out.find("more"), std::string::npos);
  EXPECT_EQ(out.size(), kit::output_counts().sent);
}

TEST_F(OutputBuffer, GoesOutWhenItFillsAndAtTheEnd) {
  begin(false);
  std::string line(79, 'x');
  // 81 bytes a line. Two full buffers and a rest that does not fill a third put the buffer's size
  // between about 6,750 and 10,125 bytes.
  for (int i = 0; i < 250; ++i) od_printf("%s\r\n", line.c_str());  // 20,250 bytes
  EXPECT_EQ(2u, writes()) << "a full buffer goes at once";
  // In a test od_exit throws after sending the rest, so the checks below still run.
  EXPECT_THROW(od_exit(0), OdExitCalled);
  EXPECT_EQ(3u, writes()) << "the end sends the rest";
  EXPECT_EQ(20250u, kit::output_counts().sent);
  EXPECT_EQ(20250u, od_test_take_output().size());
}

TEST_F(OutputBuffer, ABatchJobSendsEachLineAsItEnds) {
  begin(false);
  od_control.force_local = true;
  od_printf("Processing ");
  EXPECT_EQ(0u, writes());
  // The line end is what sends it: both pieces go in one write.
  od_printf("package 1 of 3\r\n");
  EXPECT_EQ(1u, writes());
  EXPECT_EQ("Processing package 1 of 3\r\n", od_test_take_output());
}

TEST_F(OutputBuffer, ABatchJobIntoAFileOrAPipeSendsItsLinesTogether) {
  begin(false);
  od_control.force_local = true;
  od_control.link = OdLink::Local;  // a plain local console: a file or a pipe
  // Without colours the lines are 40 to 42 bytes, 12,490 in all: more than one buffer, less than
  // two. Sending at each line end, as in the test before, would make 300 writes.
  for (int i = 0; i < 300; ++i) od_printf("`cyan`Success updating `bright cyan`Player %d`cyan`'s information\n\r", i);
  EXPECT_EQ(1u, writes()) << "300 lines of about 40 bytes: one full buffer so far";
  EXPECT_THROW(od_exit(0), OdExitCalled);
  EXPECT_EQ(2u, writes()) << "the end sends the rest";
  std::string out = od_test_take_output();
  EXPECT_EQ(0u, out.rfind("Success updating Player 0's information\n", 0)) << out.substr(0, 80);
  EXPECT_EQ(std::string::npos, out.find('\r'));
  EXPECT_NE(std::string::npos, out.find("Player 299's information\n"));
}

TEST_F(OutputBuffer, AWindowInPlaceOfAnotherSendsOnlyWhatChanged) {
  for (int r = 1; r <= 24; ++r) {
    od_set_cursor(r, 1);
    od_printf("`cyan`%02d ..................................................................", r);
  }
  OdWindow* first = od_window_create(5, 20, 75, 23, "Make your choice", 9, 11, 0);
  od_set_attrib(3);
  od_set_cursor(21, 7);
  od_printf("Do you want to take a piece out of the start?");
  // Taking the output sends the first window, so what follows is weighed against a screen the
  // caller already has.
  od_test_take_output();
  // The removal puts back the rows under the window and the next window covers them again before
  // anything is sent, so cells that end as they began cost nothing.
  od_window_remove(first);
  OdWindow* second = od_window_create(5, 20, 75, 23, "Make your choice", 9, 11, 0);
  od_set_attrib(3);
  od_set_cursor(21, 7);
  od_printf("Do you want to move a piece?");
  const uint64_t drawn_before = kit::output_counts().drawn;
  std::string out = od_test_take_output();
  // "move a piece?" over "take a piece out of the start?", and blanks for
  // the rest: a few dozen bytes where the window as drawn costs hundreds.
  EXPECT_LT(out.size(), 60u) << out;
  EXPECT_GT(drawn_before, 600u);
  EXPECT_EQ(std::string::npos, out.find("Make your choice")) << "the frame stands already";
  od_window_remove(second);
}

// Each case holds something that a comparison of two screens cannot express or that the kit does
// not repaint, so the bytes must come out unchanged.
TEST_F(OutputBuffer, WhatNoRepaintingGivesGoesAsDrawn) {
  struct Case {
    const char* what;
    bool ansi, avatar, rip;
    std::string bytes;
  };
  const Case cases[] = {
      {"a bell", true, false, false, "\x1b[5;5HA\a"},
      {"a scroll", true, false, false, "\x1b[25;1Hbottom\r\nscrolled"},
      {"a saved cursor", true, false, false, "\x1b[s\x1b[3;3HX\x1b[u"},
      {"a sequence the model ignores", true, false, false, "\x1b[?25lhidden cursor"},
      {"an AVATAR command the model ignores", false, true, false, "\x16\x09insert"},
      {"a plain terminal", false, false, false, "text\r\n\r\nmore"},
      {"a RIP terminal", true, false, true, "!|1K|#\x1b[5;5Htext"},
  };
  for (const Case& c : cases) {
    begin(c.ansi, c.avatar, c.rip);
    od_disp_emu("\x1b[0m", true);  // the attribute known, as after any colour
    od_test_take_output();
    kit::terminal_send(c.bytes);
    EXPECT_EQ(c.bytes, od_test_take_output()) << c.what;
  }
}

// Art sets its colours with its own sequences (the kit has set none yet);
// what is drawn after it, sent as drawn, relies on the colour it left in
// force, so a repainting must leave the terminal in that colour too.
TEST_F(OutputBuffer, TheTerminalEndsInTheAttributeTheDrawingLeftInForce) {
  // Stands for the caller's terminal: it is fed just what was sent, so it shows what the caller
  // would see.
  kit::ScreenModel caller;
  for (int r = 1; r <= 20; ++r) od_disp_emu(("\x1b[" + std::to_string(r) + ";1H\x1b[0;36m........").c_str(), true);
  std::string out = od_test_take_output();
  caller.feed(out.data(), out.size(), false);
  // The yellow shows in no cell, since a blank shows only its background; a repainting that
  // compared cells alone would leave it out. 0x1E is a blue background (1) with bright yellow
  // (14).
  od_disp_emu("\x1b[5;5H\x1b[0;44m \x1b[1;33m", true);  // a blue blank, then bright yellow in force
  out = od_test_take_output();
  caller.feed(out.data(), out.size(), false);
  od_disp_emu("\x1b[6;5Hmore\a", true);  // the bell sends it as drawn
  out = od_test_take_output();
  // No colour sequence here, so the text takes whatever colour the repainting before it left.
  EXPECT_EQ("\x1b[6;5Hmore\a", out);
  caller.feed(out.data(), out.size(), false);
  EXPECT_EQ(2u, kit::output_counts().rendered) << "the first two went as repaintings";
  // The model counts rows and columns from 0, od_screen_cell from 1: both checks look at the "m"
  // of "more".
  EXPECT_EQ(0x1E, caller.cell(5, 4).attr) << "the text stands in the colour the art left in force";
  EXPECT_EQ(0x1E, od_screen_cell(6, 5).attr);
}

TEST_F(OutputBuffer, TheKitsOwnWarningsGoAtOnceAndStandInTheModel) {
  od_printf("waiting");
  // The warning waits for no key or pause, and what was drawn before it goes first to keep the
  // order.
  kit::terminal_notice("\r\nYou have 5 minutes left.\r\n");
  EXPECT_EQ(2u, writes()) << "what waited, then the warning";
  EXPECT_EQ('Y', od_screen_cell(2, 1).ch);
  EXPECT_EQ("waiting\r\nYou have 5 minutes left.\r\n", od_test_take_output());
}

}  // namespace
