// The kit's notices: shown in a window that leaves the screen as it was, or
// as lines of their own on a plain terminal; and when the time warnings come.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/call_state.h"
#include "doorkit/door_kit.h"
#include "doorkit/kit_internal.h"
#include "doorkit/link_common.h"
#include "doorkit/notice.h"
#include "doorkit/testing/memory_link.h"
#include "platform/platform.h"

namespace {

// Reads the screen model, not the bytes sent. The order is row by row, so the same index means the
// same position in any two copies.
std::vector<OdCell> whole_screen() {
  std::vector<OdCell> cells;
  for (int row = 1; row <= OD_SCREEN_ROWS; ++row)
    for (int column = 1; column <= OD_SCREEN_COLUMNS; ++column) cells.push_back(od_screen_cell(row, column));
  return cells;
}

// Only the length of a is checked, so b must hold at least as many cells; two results of
// whole_screen always match in size.
bool same_screen(const std::vector<OdCell>& a, const std::vector<OdCell>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].ch != b[i].ch || a[i].attr != b[i].attr) return false;
  return true;
}

std::string row_text(int row) {
  std::string text;
  for (int column = 1; column <= OD_SCREEN_COLUMNS; ++column)
    text += static_cast<char>(od_screen_cell(row, column).ch);
  return text;
}

// A screen full of art: every cell a character in a colour of its own.
void draw_art() {
  for (int row = 1; row <= 24; ++row) {
    od_set_cursor(row, 1);
    for (int column = 1; column <= 80; ++column) {
      // Neighbouring cells differ in both colour and letter, so a cell put back in the wrong place
      // shows up: row 1, column 1 gets attribute 8 and 'C', column 2 gets 9 and 'D'. The mask
      // keeps the blink bit off.
      od_set_attrib((row * 7 + column) & 0x7F);
      od_putch(static_cast<char>('A' + (row + column) % 26));
    }
  }
  // A cursor position and colour that the drawing loop would not leave behind, so a test can tell
  // whether a notice restored them.
  od_set_cursor(21, 7);
  od_set_attrib(3);
}

TEST(Notice, AKeyTakesTheWindowAwayAndTheScreenIsAsItWas) {
  od_test_begin(true);
  draw_art();
  std::vector<OdCell> before = whole_screen();
  kit::notice_show("You have 2 minutes left.");
  EXPECT_NE(row_text(12).find("You have 2 minutes left."), std::string::npos) << row_text(12);
  // notice_show flushes before it returns, so the bell has already reached the link here although
  // the screen model never sees it.
  EXPECT_NE(od_test_take_output().find('\a'), std::string::npos) << "and the bell";
  od_test_feed_keys("x");
  EXPECT_EQ(od_get_key(true), 'x') << "the key goes on to the game";
  EXPECT_TRUE(same_screen(before, whole_screen()));
  EXPECT_EQ(od_cursor_row(), 21);
  EXPECT_EQ(od_cursor_column(), 7);
  EXPECT_EQ(od_current_attrib(), 3);
  od_test_end();
}

TEST(Notice, OutputTakesItAwayAfterAMomentAndIsNotSavedWithTheScreen) {
  od_test_begin(true);
  draw_art();
  std::vector<OdCell> before = whole_screen();
  kit::notice_show("Are you still there?");
  int64_t shown = plat::monotonic_ms();
  unsigned char saved[OD_SCREEN_BUFFER_SIZE];
  od_save_screen(saved);  // takes the notice down first
  // The removal waits out what is left of the notice's 1500 ms. The bound is lower because the
  // clock is read here only after notice_show has returned.
  EXPECT_GE(plat::monotonic_ms() - shown, 1000) << "the notice stood for a moment";
  EXPECT_TRUE(same_screen(before, whole_screen()));
  // Changes the screen first, so that the restore has something to undo.
  od_set_cursor(1, 1);
  od_printf("new");
  od_restore_screen(saved);
  EXPECT_TRUE(same_screen(before, whole_screen())) << "the saved screen has no notice in it";
  od_test_end();
}

TEST(Notice, ANoticeDueWhileTheProgramOnlyLooksForKeysWaitsForItsKeyWait) {
  od_test_begin(true);
  draw_art();
  std::vector<OdCell> before = whole_screen();
  kit::notice_hold(true);  // as during a look for a key between two lines of a screen file
  kit::notice_show("You have 2 minutes left.");
  // Ending the hold shows nothing by itself; the text stays stored until notice_show_held is
  // called.
  kit::notice_hold(false);
  EXPECT_TRUE(same_screen(before, whole_screen())) << "nothing over the screen being drawn";
  EXPECT_EQ(od_get_key(false), 0);
  EXPECT_TRUE(same_screen(before, whole_screen())) << "a look is no wait";
  EXPECT_THROW(od_get_key(true), OdExitCalled);  // no key comes: the call ends in the wait
  EXPECT_NE(row_text(12).find("You have 2 minutes left."), std::string::npos) << "shown for the wait";
  od_test_end();
}

TEST(Notice, APlainTerminalGetsLinesOfTheirOwn) {
  od_test_begin(false);
  od_printf("Move which piece?");
  // Discards the prompt, so that the exact comparison below covers the notice's bytes alone.
  od_test_take_output();
  kit::notice_show("You have 5 minutes left.");
  EXPECT_EQ(od_test_take_output(), "\r\n\aYou have 5 minutes left.\r\n");
  od_test_end();
}

TEST(TimeWarnings, ACallGetsTheWarningForTheMinutesItHas) {
  struct Case {
    int seconds_left;
    const char* at_once;  // the warning given at the first look, or ""
  };
  // The values sit on both sides of the limits: 301 seconds gives nothing and 300 the first
  // warning, while 100 still gets the two minute text and 89 gets none.
  const Case cases[] = {
      {3600, ""}, {301, ""}, {300, "You have 5 minutes left."}, {150, ""}, {120, "You have 2 minutes left."},
      {100, "You have 2 minutes left."}, {89, ""}, {61, ""}, {60, "You have 1 minute left."},
  };
  OdControl saved = od_control;
  od_control.inactivity_seconds = 0;
  for (const Case& c : cases) {
    // A plain terminal gets the warning as simple text that can be searched. Each case has its own
    // link and CallState, so no warning already given affects the next one.
    od_test_begin(false);
    kit::CallState call;
    kit::start_call_timers(call, c.seconds_left);
    kit::check_call_timers(call, plat::monotonic_ms());
    std::string out = od_test_take_output();
    if (*c.at_once)
      EXPECT_NE(out.find(c.at_once), std::string::npos) << c.seconds_left << ": " << out;
    else
      EXPECT_EQ(out, "") << c.seconds_left;
    od_test_end();
  }
  od_control = saved;
}

// The call's clock, moved on by the test alone.
int64_t g_now_ms = 0;
int64_t test_clock() { return g_now_ms; }

// Inactivity on the call the kit's link keeps, with its own output going
// through that link: the idle warning is the kit's output, not the
// caller's answer, so it does not put the limit off.
TEST(Inactivity, AnIdleCallerIsDroppedAtTheLimitWhileTheNoticeIsUp) {
  struct Case {
    const char* what;
    bool key_after_warning;
    bool dropped;
  };
  const Case cases[] = {{"no key", false, true}, {"a key after the warning", true, false}};
  OdControl saved = od_control;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    od_test_begin(true);
    od_control.before_exit = nullptr;
    od_control.inactivity_seconds = 300;
    g_now_ms = 1000000;
    kit::call_clock_install(test_clock);
    kit::LinkCall& call = kit::link_call();
    kit::link_start_timers(3600);
    draw_art();
    od_test_take_output();
    g_now_ms += 240000;
    kit::check_call_timers(call, g_now_ms);
    EXPECT_NE(row_text(12).find("Are you still there?"), std::string::npos) << "the notice is up";
    if (c.key_after_warning) {
      call.pending.push_back('x');
      EXPECT_EQ(kit::take_pending(call), 'x');
    }
    g_now_ms += 60000;
    bool dropped = false;
    try {
      kit::check_call_timers(call, g_now_ms);
    } catch (const OdExitCalled&) {
      dropped = true;
    }
    EXPECT_EQ(c.dropped, dropped);
    if (c.dropped) {
      EXPECT_NE(od_test_take_output().find("No key pressed for too long."), std::string::npos);
    }
    kit::link_stop_timers();
    kit::call_clock_install(nullptr);
    od_test_end();
  }
  od_control = saved;
}

}  // namespace
