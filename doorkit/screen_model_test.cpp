/*
 * Feeds byte streams to kit::ScreenModel and checks the cursor, glyphs and attributes it ends up
 * with. Each test starts from newly built models, so no state passes from one test to the next,
 * while feeds to the same model build on each other. Rows and columns read back from the model
 * count from 0, but positions inside the escape and AVATAR sequences count from 1. Tables of short
 * streams cover cursor moves and colours; longer streams cover wrapping, scrolling, erasing,
 * AVATAR commands, the plain copy and malformed input.
 */
#include "doorkit/screen_model.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kit::ScreenModel;

// Collects glyphs only, so a blank compares equal whatever its colour; tests that care about
// colour read attr from the cell themselves.
std::string row_text(const ScreenModel& m, int row, int from = 0, int count = 10) {
  std::string s;
  for (int c = from; c < from + count; ++c) s += static_cast<char>(m.cell(row, c).ch);
  return s;
}

struct CursorCase {
  const char* bytes;
  int row, column;  // from 0
};

TEST(ScreenModel, CursorMovesFromKnownStreams) {
  // A missing or zero parameter counts as 1, so ESC [ ; 7 H lands on 0, 6. Oversized ones stop at
  // the grid's edge: 99999;99999 gives 24, 79.
  const CursorCase cases[] = {
      {"", 0, 0},
      {"abc", 0, 3},
      {"\x1b[5;10H", 4, 9},
      {"\x1b[5;10f", 4, 9},
      {"\x1b[H", 0, 0},
      {"\x1b[;7H", 0, 6},
      {"\x1b[10H", 9, 0},
      {"\x1b[5;10H\x1b[2A", 2, 9},
      {"\x1b[5;10H\x1b[B", 5, 9},
      {"\x1b[5;10H\x1b[3C", 4, 12},
      {"\x1b[5;10H\x1b[20D", 4, 0},
      {"\x1b[5;10H\x1b[s\x1b[H\x1b[u", 4, 9},
      {"\x1b[5;10H\x1b" "7\x1b[H\x1b" "8", 4, 9},
      {"ab\r", 0, 0},
      {"ab\n", 1, 2},
      {"abc\b\b", 0, 1},
      {"\b", 0, 0},
      {"a\t", 0, 8},
      {"\x1b[1;79H\t", 0, 79},
      {"\x1b[99999;99999H", 24, 79},
      {"\x1b[0;0H", 0, 0},
      {"\x1b[999A", 0, 0},
      {"\x1b[25;80H\x1b[999B\x1b[999C", 24, 79},
      {"\x1b[1;2;3;4;5;6;7;8;9;10H", 0, 0},  // too many parameters: dropped
      {"\x1b[?25l\x1b[3;3H", 2, 2},            // private mode ignored
      {"\x1b[5;5Hx\x1b[2 q", 4, 5},           // intermediates ignored
      {"\x1b[5\r;5H", 4, 4},                   // CR inside a sequence acts
      {"\x1b[5\x18;5H", 0, 3},                 // CAN cancels it
  };
  for (const CursorCase& c : cases) {
    ScreenModel m;
    // The length is measured up to the first NUL, so a stream in this table cannot contain a zero
    // byte.
    m.feed(c.bytes, std::char_traits<char>::length(c.bytes), false);
    EXPECT_EQ(m.row(), c.row) << c.bytes;
    EXPECT_EQ(m.column(), c.column) << c.bytes;
  }
}

TEST(ScreenModel, WrapsAfterColumnEighty) {
  ScreenModel m;
  // The 80th glyph leaves the cursor on column 79 with the wrap only pending; the next glyph
  // performs it, which puts y at 1, 0 and the cursor at 1, 1.
  m.feed(std::string(80, 'x'), false);
  EXPECT_EQ(m.row(), 0);
  EXPECT_EQ(m.column(), 79);
  EXPECT_TRUE(m.wrap_pending());
  m.feed("y", false);
  EXPECT_EQ(m.cell(1, 0).ch, 'y');
  EXPECT_EQ(m.row(), 1);
  EXPECT_EQ(m.column(), 1);

  ScreenModel n;
  n.feed(std::string(80, 'x') + "\r\n", false);  // a full line then CR LF: no blank line
  EXPECT_EQ(n.row(), 1);
  EXPECT_EQ(n.column(), 0);
}

TEST(ScreenModel, ScrollsAtTheBottom) {
  ScreenModel m;
  std::string s;
  // 26 line feeds from row 0: the first 24 reach row 24 and the last two scroll, so line0 and
  // line1 are lost and line25 ends on row 23 above a blank row.
  for (int i = 0; i < 26; ++i) s += "line" + std::to_string(i) + "\r\n";
  m.feed(s, false);
  EXPECT_EQ(row_text(m, 0, 0, 5), "line2");
  EXPECT_EQ(row_text(m, 23, 0, 6), "line25");
  EXPECT_EQ(row_text(m, 24, 0, 3), "   ");
  EXPECT_EQ(m.row(), 24);
}

// The local status line keeps row 25 out of the scrolling region (rows 1
// to 24): a move down stops at row 24 from inside the region, a line feed
// scrolls there, and row 25 is reached only by an absolute move.
TEST(ScreenModel, AMoveDownStopsAtTheScrollingRegionsLastRow) {
  struct Case {
    const char* bytes;
    bool avatar;
    int row, column;  // from 0
  };
  // The last stream is the AVATAR form: ^V ^H with 0x18 and 5 goes to row 24, column 5, and ^V ^D
  // then tries to move down.
  const Case cases[] = {
      {"\x1b[24;5H\x1b[B", false, 23, 4},
      {"\x1b[20;5H\x1b[9B", false, 23, 4},
      {"\x1b[25;5H\x1b[B", false, 24, 4},  // from below the region: the screen's end
      {"\x1b[24;5H\x1b[25;5H", false, 24, 4},
      {"\x1b[24;5H\n", false, 23, 4},
      {"\x16\x08\x18\x05\x16\x04", true, 23, 4},
  };
  for (const Case& c : cases) {
    ScreenModel m;
    // The argument counts from 0, so 23 makes row 24 the last one that scrolls.
    m.set_scroll_bottom(23);
    m.feed(c.bytes, std::char_traits<char>::length(c.bytes), c.avatar);
    EXPECT_EQ(m.row(), c.row) << c.bytes;
    EXPECT_EQ(m.column(), c.column) << c.bytes;
  }
  ScreenModel m;
  m.set_scroll_bottom(23);
  m.feed("\x1b[25;1Hstatus\x1b[24;1Hlast\r\n", false);
  EXPECT_EQ(row_text(m, 22, 0, 4), "last") << "the region scrolled";
  EXPECT_EQ(row_text(m, 24, 0, 6), "status") << "row 25 stayed";
}

TEST(ScreenModel, ClearsAndErases) {
  ScreenModel m;
  m.feed("\x1b[44m", false);
  // Erased cells take the current attribute, here 0x17 for grey on blue, not the default 7.
  m.feed("abcdef\x1b[1;3H\x1b[K", false);
  EXPECT_EQ(row_text(m, 0, 0, 4), "ab  ");
  EXPECT_EQ(m.cell(0, 5).attr, 0x17);
  // ESC [ 1 K erases up to and including the cursor's cell: with the cursor on y, both x and y go
  // and z stays.
  m.feed("\x1b[2;1Hxyz\x1b[2;2H\x1b[1K", false);
  EXPECT_EQ(row_text(m, 1, 0, 3), "  z");
  m.feed("\x1b[2J", false);
  EXPECT_EQ(row_text(m, 1, 0, 3), "   ");
  EXPECT_EQ(m.row(), 1);  // ESC [ 2 J leaves the cursor
  m.feed("q\f", false);
  EXPECT_EQ(m.row(), 0);
  EXPECT_EQ(m.column(), 0);
  EXPECT_EQ(m.cell(1, 1).ch, ' ');
}

TEST(ScreenModel, SgrSetsTheAttribute) {
  struct Case { const char* bytes; int attr; };
  // ANSI and PC attributes order the colours differently: cyan is 36 in ANSI but 3 here, and bold
  // adds 8, giving 0x0B. Blink is bit 0x80, so 0;1;5;41 gives 0x80 + 0x40 + 0x08 + 7 = 0xCF. The
  // bright background 104 comes out as plain blue, 0x17.
  const Case cases[] = {
      {"\x1b[1;36m", 0x0B},  {"\x1b[0;1;5;41m", 0xCF}, {"\x1b[31m\x1b[m", 7},
      {"\x1b[1m\x1b[22m", 7}, {"\x1b[5m\x1b[25m", 7},   {"\x1b[34;47m", 0x71},
      {"\x1b[92m", 0x0A},    {"\x1b[104m", 0x17},       {"\x1b[31;44m\x1b[39;49m", 7},
      {"\x1b[99;123;4000m", 7},
  };
  for (const Case& c : cases) {
    ScreenModel m;
    m.feed(c.bytes, std::char_traits<char>::length(c.bytes), false);
    // The + 1 skips the leading ESC in the failure message.
    EXPECT_EQ(m.attrib(), c.attr) << c.bytes + 1;
  }
}

TEST(ScreenModel, AvatarCodes) {
  ScreenModel m;
  // ^Y repeats = four times over columns 5 to 8, so C falls on column 9; ^V ^B adds the blink bit,
  // turning 0x1E into 0x9E.
  const std::string s = std::string("\x16\x01\x1e", 3) + "A" + std::string("\x16\x08\x03\x05", 4) +
                        "B" + std::string("\x19" "=" "\x04", 3) + std::string("\x16\x02", 2) + "C";
  m.feed(s, true);
  EXPECT_EQ(m.cell(0, 0).ch, 'A');
  EXPECT_EQ(m.cell(0, 0).attr, 0x1E);
  EXPECT_EQ(m.cell(2, 4).ch, 'B');
  EXPECT_EQ(row_text(m, 2, 5, 4), "====");
  EXPECT_EQ(m.cell(2, 9).attr, 0x9E);

  ScreenModel off;  // without AVATAR the same bytes are glyphs
  off.feed("\x16\x19", 2, false);
  EXPECT_EQ(off.cell(0, 0).ch, 0x16);
  EXPECT_EQ(off.cell(0, 1).ch, 0x19);

  ScreenModel big;  // hostile AVATAR positions stay on the grid
  // The explicit length is needed because the literal contains zero bytes, which would otherwise
  // end the string early.
  big.feed(std::string("\x16\x08\xff\xff" "Z\x16\x08\x00\x00" "Y", 10), true);
  EXPECT_EQ(big.cell(24, 79).ch, 'Z');
  EXPECT_EQ(big.cell(0, 0).ch, 'Y');

  ScreenModel area;  // clear and fill areas from the cursor, cut at the screen's edge
  // The fill asks for 5 by 5 cells from 23, 78, but only a 2 by 2 corner fits.
  area.feed(std::string("\x16\x08\x18\x4f" "\x16\x0d\x1e" "*" "\x05\x05", 10), true);
  EXPECT_EQ(area.cell(23, 78).ch, '*');
  EXPECT_EQ(area.cell(24, 79).attr, 0x1E);
  EXPECT_EQ(area.cell(22, 78).ch, ' ');
  area.feed(std::string("\x16\x08\x19\x50" "\x16\x0c\x70\x09\x09", 9), true);
  EXPECT_EQ(area.cell(24, 79).ch, ' ');
  EXPECT_EQ(area.cell(24, 79).attr, 0x70);
  EXPECT_EQ(area.cell(23, 79).ch, '*');

  ScreenModel skip;  // commands with parameters, known or not, are read whole
  // The literals are split before a, b and c because a hex escape would swallow those letters as
  // further digits.
  skip.feed(std::string("\x16\x0a\x01\x02\x03\x04\x05" "a\x16\x19\x02xy\x03" "b\x16\x7f" "c", 18), true);
  EXPECT_EQ(row_text(skip, 0, 0, 3), "abc");
}

TEST(ScreenModel, PlainCopyDropsSequences) {
  ScreenModel m;
  std::string plain;
  const std::string in = "\x1b[1;31mRed\x1b[0m \x1b[?7hok\r\n\x07";
  m.feed(in.data(), in.size(), false, &plain);
  EXPECT_EQ(plain, "Red ok\r\n\x07");
}

TEST(ScreenModel, HostileBytesStayOnTheGrid) {
  // Every byte value, long runs of digits, sequences without an end.
  std::string junk;
  // As 37 is odd, b * 37 modulo 256 takes every byte value once per round; round * 11 shifts the
  // starting point, so the rounds differ.
  for (int round = 0; round < 40; ++round)
    for (int b = 0; b < 256; ++b) junk += static_cast<char>((b * 37 + round * 11) & 0xFF);
  junk += "\x1b[" + std::string(5000, '9') + "H";
  junk += "\x1b[" + std::string(5000, ';') + "m";
  // Ends the stream on an AVATAR cursor command that still lacks its row and column.
  junk += "\x16\x08";
  for (bool avatar : {false, true}) {
    ScreenModel m;
    m.feed(junk, avatar);
    EXPECT_GE(m.row(), 0);
    EXPECT_LT(m.row(), kit::MODEL_ROWS);
    EXPECT_GE(m.column(), 0);
    EXPECT_LT(m.column(), kit::MODEL_COLUMNS);
    m.feed("\x18", 1, avatar);
  }
}

}  // namespace
