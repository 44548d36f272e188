// The door kit keeps its own model of the caller's screen (for windows,
// saved screens and redraws).  Here that model is held against an
// independent terminal emulator fed with the very bytes the kit sent.
#include <gtest/gtest.h>

#include <cstdio>

#include <random>
#include <string>
#include <vector>

#include "doorkit/door_kit.h"
#include "doorkit/output_buffer.h"
#include "doorkit/screen_diff.h"
#include "doorkit/screen_model.h"
#include "doorkit/testing/memory_link.h"
#include "tests/harness/caller_screen.h"

namespace harness {
namespace {

// Gives an empty string when the two screens agree, so a test can compare the result with "" and
// get the list of differing cells as its failure message.
std::string differences(const CallerScreen& screen) {
  std::string out;
  int shown = 0;
  for (int r = 1; r <= OD_SCREEN_ROWS; ++r) {
    for (int c = 1; c <= OD_SCREEN_COLUMNS; ++c) {
      OdCell kit = od_screen_cell(r, c);
      ScreenCell term = screen.cell(r, c);
      // A blank looks the same whatever its foreground.
      bool same_char = kit.ch == term.cp437() || (kit.ch == 0 && term.ch == U' ');
      // On a space only the high four bits of the attribute count, the background and the blink
      // bit: 07 and 0F pass as equal, while 17 against 07 is a difference.
      bool blank = term.ch == U' ';
      bool same_attr = blank ? (kit.attr & 0xF0) == (term.attr() & 0xF0) : kit.attr == term.attr();
      if (same_char && same_attr) continue;
      // The count goes on after the twelfth difference although nothing more is written, so 15
      // differing cells give 12 lines and then "... 3 more".
      if (++shown > 12) continue;
      char line[160];
      std::snprintf(line, sizeof line, "row %d col %d: kit '%c' %02X, terminal '%s' %02X\n", r, c,
                    kit.ch >= 32 && kit.ch < 127 ? kit.ch : '?', kit.attr, term.text().c_str(), term.attr());
      out += line;
    }
  }
  if (shown > 12) out += "... " + std::to_string(shown - 12) + " more\n";
  return out;
}

class KitScreenModel : public ::testing::Test {
 protected:
  void SetUp() override { od_test_begin(true); }
  void TearDown() override { od_test_end(); }
};

TEST_F(KitScreenModel, AgreesWithAnIndependentTerminalCellForCell) {
  od_clr_scr();
  od_printf("`bright white`Tournament Zarlo V1.10\n\r");
  od_printf("`dark cyan`  [`bright cyan`A`dark cyan`] %-30s`bright cyan`%s\n\r", "SysOp Name: ", "The Sysop");
  od_printf("`flashing red on blue`Alarm``plain\n\r");
  od_set_cursor(10, 20);
  od_printf("`yellow`Here");
  // 196 is the horizontal line of code page 437. It lies above 127, hence the cast where char is
  // signed.
  od_repeat(static_cast<char>(196), 10);
  od_set_cursor(24, 70);
  od_printf("`green`bottom");
  // Here escape sequences go in directly: row 12, column 5, bright magenta, then a reset followed
  // by a blue background. The kit has to follow them in its model just as the terminal does.
  od_disp_emu("\x1b[12;5H\x1b[1;35mEmu\x1b[0;44m text\x1b[0m", true);
  od_set_cursor(14, 1);
  od_printf("`bright cyan`\xDA\xC4\xC4\xBF\n\r\xB3  \xB3\n\r\xC0\xC4\xC4\xD9");
  std::string sent = od_test_take_output();
  CallerScreen screen;
  screen.feed_cp437(sent);
  EXPECT_EQ("", differences(screen)) << screen.dump();
  // The cells can all match while the cursor stands elsewhere, and then the next output would land
  // in the wrong place; so it is compared too.
  EXPECT_EQ(screen.cursor().row, od_cursor_row());
  EXPECT_EQ(screen.cursor().column, od_cursor_column());
}

TEST_F(KitScreenModel, AgreesAfterScrollingAndClearingALine) {
  od_clr_scr();
  od_printf("`bright white`Top\n\r");
  // Together with the first line this makes 31 line ends, enough to scroll, so that both sides
  // must have moved their rows and colours up in the same way.
  for (int i = 1; i <= 30; ++i) od_printf("`cyan`line %d\n\r", i);
  // Row 3 holds scrolled text by now. Clearing it and writing a shorter word shows whether the
  // rest of the row was really emptied on both sides.
  od_set_cursor(3, 1);
  od_clr_line();
  od_printf("`bright red`cleared");
  std::string sent = od_test_take_output();
  CallerScreen screen;
  screen.feed_cp437(sent);
  EXPECT_EQ("", differences(screen)) << screen.dump();
}

// A cursor move's parameter of 0, or one left out, means 1 (the whole
// place for ESC [ H), as on the caller's terminal: the kit's model must
// stand where the terminal stands after each, or a repainting goes astray.
TEST(KitScreenModelMoves, ExplicitZerosMoveAsTheTerminalDoes) {
  const char* const moves[] = {
      "\x1b[0A", "\x1b[0B", "\x1b[0C", "\x1b[0D", "\x1b[A", "\x1b[D", "\x1b[1D", "\x1b[00D", "\x1b[0;0H",
      "\x1b[0H", "\x1b[0;7H", "\x1b[7;0H", "\x1b[;7H", "\x1b[0;0f", "\x1b[3D\x1b[0D\x1b[0C\x1b[0C",
  };
  for (const char* move : moves) {
    const std::string bytes = std::string("\x1b[0m\x1b[12;40H") + move + "*";
    kit::ScreenModel model;
    model.feed(bytes, false);
    CallerScreen screen;
    screen.feed_cp437(bytes);
    std::string name;
    for (const char* c = move; *c; ++c) name += *c == 27 ? std::string("ESC") : std::string(1, *c);
    EXPECT_EQ(screen.cursor().row, model.row() + 1) << name;
    EXPECT_EQ(screen.cursor().column, model.column() + 1) << name;
    EXPECT_EQ("*", screen.cell(screen.cursor().row, screen.cursor().column - 1).text()) << name;
    EXPECT_EQ('*', model.cell(model.row(), model.column() - 1).ch) << name;
  }
}

// The kit sends only the changes of each screen (a window over a window,
// a restore, a fresh page), repainted from the screen it believes the
// caller's terminal shows: held against the independent terminal after
// every flush, cell by cell as a caller sees them, and the cursor.
TEST_F(KitScreenModel, TheChangesOnlyRepaintingShowsWhatTheModelHolds) {
  for (bool avatar : {false, true}) {
    od_test_begin(!avatar, avatar);
    kit::output_counts_reset();
    CallerScreen screen;
    screen.set_avatar(avatar);
    // The seeds are fixed, so a failing round comes back when the same build runs again; the two
    // passes get different sequences.
    std::mt19937 rng(avatar ? 2 : 1);
    std::vector<OdWindow*> windows;
    std::vector<unsigned char> saved(OD_SCREEN_BUFFER_SIZE);
    bool have_saved = false;
    for (int round = 0; round < 250; ++round) {
      // One to six actions pile up before the output is taken, so a flush often has to cover
      // several overlapping changes at once.
      const int steps = 1 + static_cast<int>(rng() % 6);
      for (int s = 0; s < steps; ++s) {
        const int left = 1 + static_cast<int>(rng() % 60), top = 1 + static_cast<int>(rng() % 20);
        // Cases 0 to 4 come up once in eight each; the default takes the other three, so plain
        // text at random places is the commonest action.
        switch (rng() % 8) {
          case 0:
            if (windows.size() < 4) {
              // The corners stay within 80 columns and 25 rows: the right edge is at most 60 + 10
              // + 9 = 79 and the bottom at most 20 + 2 + 2 = 24.
              windows.push_back(od_window_create(left, top, left + 10 + static_cast<int>(rng() % 10),
                                                 top + 2 + static_cast<int>(rng() % 3), "Make your choice", 9, 11,
                                                 static_cast<int>(rng() % 2) * 0x17));
              od_set_attrib(3);
              od_printf("Question %d (`bright cyan`Y`cyan`/`bright cyan`n`cyan`)?", round);
            }
            break;
          case 1:
            if (!windows.empty()) {
              // The newest window goes first, so windows that overlap are uncovered in the reverse
              // of the order in which they were laid.
              od_window_remove(windows.back());
              windows.pop_back();
            }
            break;
          case 2:
            // Clearing, like restoring below, waits until no window is open. It also happens only
            // one time in four, so that the screen has time to fill up.
            if (windows.empty() && rng() % 4 == 0) od_clr_scr();
            break;
          case 3:
            have_saved = od_save_screen(saved.data());
            break;
          case 4:
            if (have_saved && windows.empty()) od_restore_screen(saved.data());
            break;
          default:
            od_set_cursor(top, left);
            od_printf("`%s`piece %d``", rng() % 2 ? "bright yellow on cyan" : "blue on cyan", s);
        }
      }
      screen.feed_cp437(od_test_take_output());
      std::string wrong;
      // Both loops stop at the first wrong cell; the dump in the failure message shows the rest.
      for (int r = 1; r <= OD_SCREEN_ROWS && wrong.empty(); ++r)
        for (int c = 1; c <= OD_SCREEN_COLUMNS && wrong.empty(); ++c) {
          OdCell kit = od_screen_cell(r, c);
          ScreenCell term = screen.cell(r, c);
          kit::ModelCell shown{term.cp437(), static_cast<unsigned char>(term.attr())};
          if (!kit::looks_same(kit::ModelCell{kit.ch, kit.attr}, shown))
            wrong = "row " + std::to_string(r) + " column " + std::to_string(c);
        }
      // ASSERT ends the test here, because each round builds on the screen of the one before and
      // later differences would only be consequences of this one.
      ASSERT_EQ("", wrong) << (avatar ? "AVATAR" : "ANSI") << ", round " << round << "\n" << screen.dump();
      ASSERT_EQ(screen.cursor().row, od_cursor_row()) << round;
      ASSERT_EQ(screen.cursor().column, od_cursor_column()) << round;
    }
    kit::OutputCounts counts = kit::output_counts();
    // Without this the test could pass while hardly using the repainting: with 200 writes, more
    // than 100 flushes must have been rendered.
    EXPECT_GT(counts.rendered, counts.writes / 2) << "most flushes sent the repainting";
    EXPECT_EQ(0u, counts.render_faults);
    for (OdWindow* w : windows) od_window_remove(w);
    od_test_end();
  }
}

}  // namespace
}  // namespace harness
