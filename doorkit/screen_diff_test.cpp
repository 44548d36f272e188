// The changes-only renderer, held against the kit's own screen model fed
// with what it sends (the harness's libvterm does the same for whole calls,
// tests/harness/kit_screen_model_test.cpp and tests/e2e/caller_screens_test.cpp).
#include "doorkit/screen_diff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "doorkit/screen_model.h"
#include "doorkit/testing/screen_floor.h"

namespace {

using kit::ModelCell;
using kit::ScreenDiff;
using kit::ScreenModel;

ScreenModel screen_of(const std::string& bytes, bool avatar = false) {
  ScreenModel s;
  s.feed(bytes.data(), bytes.size(), avatar);
  return s;
}

// What the caller's terminal shows after `diff` reached it from `shown`.
ScreenModel after(const ScreenModel& shown, const ScreenDiff& diff, bool avatar) {
  ScreenModel t = shown;
  t.feed(diff.bytes.data(), diff.bytes.size(), avatar);
  return t;
}

::testing::AssertionResult looks_like(const ScreenModel& got, const ScreenModel& want) {
  for (int r = 0; r < kit::MODEL_ROWS; ++r)
    for (int c = 0; c < kit::MODEL_COLUMNS; ++c)
      if (!kit::looks_same(got.cell(r, c), want.cell(r, c)))
        return ::testing::AssertionFailure() << "row " << r + 1 << " column " << c + 1 << ": '"
                                             << got.cell(r, c).ch << "' " << int(got.cell(r, c).attr) << " for '"
                                             << want.cell(r, c).ch << "' " << int(want.cell(r, c).attr);
  if (got.row() != want.row() || got.column() != want.column())
    return ::testing::AssertionFailure() << "cursor at " << got.row() << "," << got.column() << " for "
                                         << want.row() << "," << want.column();
  if (got.attrib() != want.attrib())
    return ::testing::AssertionFailure() << "attribute " << got.attrib() << " for " << want.attrib();
  return ::testing::AssertionSuccess();
}

TEST(ScreenDiff, HowACellLooks) {
  struct Case {
    ModelCell a, b;
    bool same;
  };
  const Case cases[] = {
      {{' ', 0x07}, {' ', 0x0F}, true},    // a blank shows only its background
      {{' ', 0x07}, {' ', 0x17}, false},
      {{' ', 0x07}, {' ', 0x87}, false},   // the blink bit of a blank may show
      {{'X', 0x00}, {' ', 0x07}, true},    // a character in its background's colour
      {{'X', 0x11}, {' ', 0x17}, true},
      {{'X', 0x80}, {' ', 0x07}, false},   // ... unless it blinks
      {{'X', 0x09}, {' ', 0x01}, false},   // bright is not the background's colour
      {{'X', 0x07}, {'X', 0x0F}, false},
      {{'X', 0x07}, {'Y', 0x07}, false},
      {{0xFF, 0x07}, {' ', 0x03}, true},   // CP437's other blank
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.same, kit::looks_same(c.a, c.b)) << c.a.ch << int(c.a.attr) << " " << c.b.ch << int(c.b.attr);
}

struct RenderCase {
  const char* what;
  std::string shown, wanted;
  bool avatar;
  std::string bytes;  // the renderer's bytes exactly
};

TEST(ScreenDiff, SendsOnlyWhatChangesWithTheCheapestMoves) {
  const std::string base = "\x1b[0mHello world\r\n\x1b[1;33mSecond line\x1b[0m";
  const RenderCase cases[] = {
      {"nothing changed", base, base, false, ""},
      // Up and left costs what ESC [ 1 ; 7 H costs: the absolute move wins a tie.
      {"one cell, the cursor back after it", base, base + "\x1b[1;7HW\x1b[2;12H", false, "\x1b[1;7HW\x1b[2;12H"},
      {"a cell printed over on the way", base, base + "\x1b[1;1HX\x1b[1;3HX", false, "\x1b[HXeX"},
      // Column 6 is a blank already: the erase starts at 7.
      {"blanks to the end of a line are erased", base, base + "\x1b[1;6H\x1b[K\x1b[2;12H", false,
       "\x1b[1;7H\x1b[K\x1b[2;12H"},
      {"a blank in the attribute in force when its background fits", base,
       base + "\x1b[1;1H\x1b[1;33m \x1b[0m\x1b[2;12H", false, "\x1b[H \x1b[2;12H"},
      {"AVATAR: a run of equal cells is repeated", "", "\x16\x01\x07xxxxxx", true, std::string("\x19x\x06", 3)},
      {"AVATAR: a move", "\x16\x01\x07" "ab", "\x16\x01\x07" "ab\x16\x08\x03\x01" "c", true,
       std::string("\x16\x08\x03\x01" "c", 5)},
      {"AVATAR: a blank printed over is cheaper than ^V^F", "\x16\x01\x07" "ab",
       "\x16\x01\x07" "ab\x16\x08\x01\x04" "c", true, " c"},
      {"AVATAR: a cell beyond one of another colour", "\x16\x01\x07" "ab\x16\x01\x1fQ\x16\x01\x07\x16\x08\x01\x03",
       "\x16\x01\x07" "ab\x16\x01\x1fQ\x16\x01\x07\x16\x08\x01\x04" "c", true, std::string("\x16\x06" "c", 3)},
  };
  for (const RenderCase& c : cases) {
    ScreenModel shown = screen_of(c.shown, c.avatar), wanted = screen_of(c.wanted, c.avatar);
    ScreenDiff d = kit::screen_diff(shown, true, wanted, c.avatar, false);
    ASSERT_TRUE(d.exact) << c.what;
    EXPECT_EQ(c.bytes, d.bytes) << c.what;
    EXPECT_TRUE(looks_like(after(shown, d, c.avatar), wanted)) << c.what;
  }
}

// Only the cursor moves: the bytes are the move alone, the cheapest there
// is.  A few backspaces beat ESC [ n D (a tie goes to the sequence), and
// AVATAR's ^V^E is two bytes a column.
TEST(ScreenDiff, AShortMoveIsTheCheapestThereIs) {
  struct MoveCase {
    const char* what;
    bool avatar;
    int row, column;  // where the cursor goes from row 5, column 40 (from 1)
    std::string bytes;
  };
  const MoveCase cases[] = {
      {"one left", false, 5, 39, "\b"},
      {"two left", false, 5, 38, "\b\b"},
      {"three left", false, 5, 37, "\b\b\b"},
      {"four left", false, 5, 36, "\x1b[4D"},
      {"five left", false, 5, 35, "\x1b[5D"},
      {"up one, two left", false, 4, 38, "\x1b[A\b\b"},
      {"down two, one left", false, 7, 39, "\x1b[2B\b"},
      {"one right", false, 5, 41, "\x1b[C"},
      {"to column 1", false, 5, 1, "\r"},
      {"to column 2", false, 5, 2, "\r\x1b[C"},
      {"AVATAR: one left", true, 5, 39, "\b"},
      {"AVATAR: three left", true, 5, 37, "\b\b\b"},
      {"AVATAR: four left", true, 5, 36, std::string("\x16\x08\x05\x24", 4)},
      {"AVATAR: up one, one left", true, 4, 39, "\x16\x03\b"},
      {"AVATAR: one right", true, 5, 41, "\x16\x06"},
  };
  for (const MoveCase& c : cases) {
    const std::string text = c.avatar ? "\x16\x01\x07\x16\x08\x05\x01" : "\x1b[0m\x1b[5;1H";
    const std::string at = c.avatar ? std::string("\x16\x08\x05\x28", 4) : "\x1b[5;40H";
    const std::string to = c.avatar ? std::string{0x16, 0x08, static_cast<char>(c.row), static_cast<char>(c.column)}
                                    : "\x1b[" + std::to_string(c.row) + ";" + std::to_string(c.column) + "H";
    const std::string shown_bytes = text + "Some text on the line to stand in the way" + at;
    ScreenModel shown = screen_of(shown_bytes, c.avatar), wanted = screen_of(shown_bytes + to, c.avatar);
    ScreenDiff d = kit::screen_diff(shown, true, wanted, c.avatar, false);
    ASSERT_TRUE(d.exact) << c.what;
    EXPECT_EQ(c.bytes, d.bytes) << c.what;
    EXPECT_TRUE(looks_like(after(shown, d, c.avatar), wanted)) << c.what;
  }
}

// Cells that turn blank are erased, not printed over, in the floor as in
// what the renderer sends (which homes the cursor after a clear, as
// ANSI.SYS needs not).
TEST(ScreenDiff, TheFloorPricesBlanksAsErases) {
  const std::string line = "\x1b[0m\x1b[3;1H" + std::string(60, 'x') + "\x1b[3;61H";
  std::string screen = "\x1b[0m";
  for (int row = 1; row <= 24; ++row) screen += "\x1b[" + std::to_string(row) + ";1H" + std::string(79, '#');
  screen += "\x1b[H";
  const struct {
    const char* what;
    std::string shown, wanted, bytes;
    size_t floor;
  } cases[] = {
      {"a line erased, the cursor back", line, line + "\x1b[3;1H\x1b[K\x1b[3;61H", "\r\x1b[K\x1b[60C", 9},
      {"the end of a line erased", line, line + "\x1b[3;41H\x1b[K\x1b[3;61H", "\x1b[20D\x1b[K\x1b[20C", 13},
      {"a full screen cleared", screen, screen + "\x1b[2J\x1b[H", "\x1b[2J\x1b[H", 4},
  };
  for (const auto& c : cases) {
    ScreenModel shown = screen_of(c.shown), wanted = screen_of(c.wanted);
    ScreenDiff d = kit::screen_diff(shown, true, wanted, false, false);
    ASSERT_TRUE(d.exact) << c.what;
    EXPECT_EQ(c.bytes, d.bytes) << c.what;
    EXPECT_EQ(c.floor, kit::screen_change_floor(shown, wanted)) << c.what;
  }
}

TEST(ScreenDiff, ANewPageIsClearedAndPaintedWhole) {
  ScreenModel shown = screen_of("\x1b[0mabc\x1b[5;5Hdef");
  ScreenModel wanted = screen_of("\x1b[0mabc\x1b[5;5Hdef\x1b[0m\x1b[2J\x1b[Habc\x1b[5;5Hdef");
  ScreenDiff changes = kit::screen_diff(shown, true, wanted, false, false);
  EXPECT_EQ("", changes.bytes) << "nothing looks different";
  ScreenDiff page = kit::screen_diff(shown, true, wanted, false, true);
  ASSERT_TRUE(page.exact);
  EXPECT_EQ(0u, page.bytes.find("\x1b[2J")) << "a caller who asks for the screen again gets all of it";
  EXPECT_TRUE(looks_like(after(shown, page, false), wanted));
}

TEST(ScreenDiff, LeavesToTheDrawnBytesWhatItCannotReach) {
  ScreenModel shown = screen_of("\x1b[0mabc");
  ScreenModel in_sequence = screen_of("\x1b[0mabc\x1b[3");
  EXPECT_FALSE(kit::screen_diff(shown, true, in_sequence, false, false).exact);
  ScreenModel wrap = screen_of("\x1b[0m\x1b[1;80HZ");  // the next character wraps
  ASSERT_TRUE(wrap.wrap_pending());
  EXPECT_FALSE(kit::screen_diff(shown, true, wrap, false, false).exact);
}

TEST(ScreenDiff, AnUnknownAttributeIsSetInFull) {
  ScreenModel shown;  // the terminal's attribute is not known
  ScreenModel wanted = screen_of("\x1b[0;1;31mR");
  ScreenDiff d = kit::screen_diff(shown, false, wanted, false, false);
  ASSERT_TRUE(d.exact);
  EXPECT_EQ(0u, d.bytes.find("\x1b[0;1;31m"));
  EXPECT_TRUE(d.attribute_known);
}

// Random screens, drawn the way the kit draws (text, colours, moves, line
// and screen clears, AVATAR repeats), each turned into the next: every
// rendering is exact, and the terminal fed with it looks like the model.
// The local console scrolls rows 1 to 24 and keeps row 25 for the status
// line: the move from row 24 down to it must be absolute.
TEST(ScreenDiff, ReachesTheRowBelowTheScrollingRegion) {
  ScreenModel shown;
  shown.set_scroll_bottom(23);
  shown.feed("\x1b[0m\x1b[24;5Hkeys", false);
  ScreenModel wanted = shown;
  wanted.feed("\x1b[24;5HKeys\x1b[25;1H\x1b[30;47m status \x1b[0m\x1b[24;9H", false);
  ScreenDiff d = kit::screen_diff(shown, true, wanted, false, false);
  ASSERT_TRUE(d.exact);
  EXPECT_NE(d.bytes.find("\x1b[25H"), std::string::npos) << d.bytes;
  EXPECT_TRUE(looks_like(after(shown, d, false), wanted));
}

TEST(ScreenDiff, EveryRandomChangeIsReachedExactly) {
  std::mt19937 rng(20261225);
  for (int mode = 0; mode < 3; ++mode) {
    // ANSI, ANSI with the status line's scrolling region, AVATAR.
    const bool avatar = mode == 2;
    ScreenModel shown;
    if (mode == 1) shown.set_scroll_bottom(23);
    bool known = false;
    for (int round = 0; round < 300; ++round) {
      ScreenModel wanted = shown;
      std::string bytes;
      const int steps = 1 + static_cast<int>(rng() % 40);
      for (int s = 0; s < steps; ++s) {
        const int row = 1 + static_cast<int>(rng() % 25), column = 1 + static_cast<int>(rng() % 79);
        const int attr = static_cast<int>(rng() % 256);
        switch (rng() % 6) {
          case 0:
            bytes += avatar ? std::string{0x16, 0x08, static_cast<char>(row), static_cast<char>(column)}
                            : "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
            break;
          case 1:
            bytes += avatar ? std::string{0x16, 0x01, static_cast<char>(attr & 0x7F)}
                            : "\x1b[0;" + std::to_string(30 + attr % 8) + ";" + std::to_string(40 + (attr / 8) % 8) +
                                  (attr & 0x40 ? ";1" : "") + (attr & 0x80 ? ";5" : "") + "m";
            break;
          case 2: bytes += avatar ? "\x16\x07" : "\x1b[K"; break;
          case 3:
            if (rng() % 20 == 0) bytes += avatar ? "\x0c" : "\x1b[2J";
            break;
          default: {
            std::string text(1 + rng() % 12, ' ');
            for (char& ch : text) ch = static_cast<char>(rng() % 3 == 0 ? ' ' : 0x21 + rng() % 0xDE);
            for (char& ch : text)
              if (static_cast<unsigned char>(ch) == 0x7F) ch = '#';
            bytes += text;
          }
        }
      }
      // A place to stand that wraps nothing.
      bytes += avatar ? std::string{0x16, 0x08, 0x01, 0x01} : "\x1b[H";
      wanted.feed(bytes.data(), bytes.size(), avatar);
      ScreenDiff d = kit::screen_diff(shown, known, wanted, avatar, false);
      ASSERT_TRUE(d.exact) << "round " << round << " mode " << mode;
      ScreenModel terminal = after(shown, d, avatar);
      ASSERT_TRUE(looks_like(terminal, wanted)) << "round " << round << " mode " << mode;
      // The floor the benchmarks hold the renderer to is one it cannot go below.
      if (!avatar) {
        ASSERT_GE(d.bytes.size(), kit::screen_change_floor(shown, wanted))
            << "round " << round << " mode " << mode << ": cells and moves " << kit::cell_move_floor(shown, wanted)
            << ", colours " << kit::attribute_floor(shown, wanted) << ", sent " << ::testing::PrintToString(d.bytes);
      }
      shown = terminal;
      known = d.attribute_known;
    }
  }
}

}  // namespace
