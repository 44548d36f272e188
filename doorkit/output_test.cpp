/*
 * Checks the exact bytes that the output calls send to plain, ANSI and AVATAR terminals, and what
 * the screen model holds afterwards. A test that draws opens a link with begin, draws, takes the
 * bytes and closes with od_test_end. Taking the output empties it but keeps the attribute state,
 * so a second take on the same link shows only what later calls cost. Where a shorter repainting
 * could replace the drawn bytes, the calls run inside drawn.
 */
#include <gtest/gtest.h>

#include <string>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "doorkit/output.h"

namespace {

enum class Term { Plain, Ansi, Avatar };

// Plain is the case where both flags are false. The clear-screen flag is set here, so a test of a
// caller without it must change user_attribute after this call.
void begin(Term t) {
  od_test_begin(t == Term::Ansi, t == Term::Avatar, false);
  od_control.user_attribute = OD_ATTRIB_CLEAR_SCREEN;
}

// The bytes `op` draws.  A bell after them makes the kit send them as they
// were drawn (no repainting gives a bell), where it would otherwise send
// the shorter repainting of the cells they changed.
template <class Op>
std::string drawn(Op op) {
  op();
  od_putch('\a');
  std::string out = od_test_take_output();
  // Takes off one bell only, so a bell drawn by `op` itself would stay in the result.
  if (!out.empty() && out.back() == '\a') out.pop_back();
  return out;
}

struct PrintCase {
  Term term;
  const char* text;
  std::string bytes;
};

TEST(Output, ColourCodesBecomeTerminalBytes) {
  // The first colour of each case starts with a reset because the link is new. Later ones take the
  // shorter form: from blue to blue on grey, "\x1b[47m" is 5 bytes against 10 for the full
  // sequence. From bright cyan to cyan the reset comes back, since intensity has to go off.
  const PrintCase cases[] = {
      {Term::Ansi, "`bright cyan`Hi", "\x1b[0;1;36mHi"},
      {Term::Ansi, "`cyan`a`cyan`b", "\x1b[0;36mab"},          // unchanged: nothing sent
      {Term::Ansi, "`cyan`a`bright cyan`b", "\x1b[0;36ma\x1b[1mb"},
      {Term::Ansi, "`bright cyan`a`cyan`b", "\x1b[0;1;36ma\x1b[0;36mb"},
      {Term::Ansi, "``x", "\x1b[0mx"},
      {Term::Ansi, "`red`a``b", "\x1b[0;31ma\x1b[0mb"},
      {Term::Ansi, "`white on blue`x", "\x1b[0;44mx"},
      {Term::Ansi, "`bright white on flashing red`x", "\x1b[0;1;5;41mx"},
      {Term::Ansi, "`blue`a`blue on grey`b", "\x1b[0;34ma\x1b[47mb"},
      {Term::Ansi, "`nonsense`x", "\x1b[0mx"},
      {Term::Ansi, "a`b", "a`b"},                              // no partner: text
      {Term::Ansi, "no codes\n\r", "no codes\n\r"},
      {Term::Avatar, "`bright cyan`Hi", "\x16\x01\x0bHi"},
      {Term::Avatar, "`flashing red`x", "\x16\x01\x04\x16\x02x"},
      {Term::Avatar, "`red`a`red`b", "\x16\x01\x04" "ab"},
      {Term::Plain, "`bright cyan`Hi``!", "Hi!"},
      {Term::Plain, "`red on blue`x`bright`y", "xy"},
  };
  for (const PrintCase& c : cases) {
    begin(c.term);
    od_printf("%s", c.text);
    EXPECT_EQ(od_test_take_output(), c.bytes) << c.text;
    od_test_end();
  }
}

// The colour code arrives through an argument, so it is found only if delimiters are looked for
// after formatting.
TEST(Output, ColourCodesSeenAfterFormatting) {
  begin(Term::Ansi);
  od_printf("%s%d", "`green`", 42);
  EXPECT_EQ(od_test_take_output(), "\x1b[0;32m42");
  EXPECT_EQ(od_current_attrib(), 2);
  od_test_end();
}

TEST(Output, TildeDelimiter) {
  begin(Term::Ansi);
  od_printf_delimited('~', "~red~`red`~~");
  EXPECT_EQ(od_test_take_output(), "\x1b[0;31m`red`\x1b[0m");
  od_printf("`green`x");  // the back-quote is the delimiter again
  EXPECT_EQ(od_test_take_output(), "\x1b[32mx");
  od_test_end();
}

// The 10002 characters overflow both the 2048-byte formatting array, which forces a second
// formatting pass from the copied arguments, and the 8192-byte output buffer, which flushes before
// the output is taken.
TEST(Output, LongFormattedTextIsSentWhole) {
  begin(Term::Plain);
  std::string big(10000, 'x');
  od_printf("<%s>", big.c_str());
  EXPECT_EQ(od_test_take_output(), "<" + big + ">");
  od_test_end();
}

TEST(Output, RepeatedAttributeCostsNothing) {
  begin(Term::Ansi);
  EXPECT_EQ(drawn([] {
              od_set_attrib(0x1E);
              od_set_attrib(0x1E);
              od_disp_str("`yellow on blue`");
            }),
            "\x1b[0;1;33;44m\x1b[0;33;44m");
  od_test_end();
}

// Needs no link, as the result depends on the arguments alone. An unknown start gives a full
// sequence even from 7 to 7.
TEST(Output, SgrBytesFollowTheAttributeChange) {
  EXPECT_EQ(kit::ansi_attribute_bytes(7, false, 7), "\x1b[0m");
  EXPECT_EQ(kit::ansi_attribute_bytes(7, true, 0x0F), "\x1b[1m");
  EXPECT_EQ(kit::ansi_attribute_bytes(0x0F, true, 0x07), "\x1b[0m");
  EXPECT_EQ(kit::ansi_attribute_bytes(0x03, true, 0x13), "\x1b[44m");
  EXPECT_EQ(kit::ansi_attribute_bytes(0x13, true, 0x03), "\x1b[40m");
  EXPECT_EQ(kit::ansi_attribute_bytes(0x87, true, 0x07), "\x1b[0m");
}

TEST(Output, TerminalControlPerKind) {
  struct Case {
    Term term;
    void (*op)();
    std::string bytes;
  };
  // Row 99 and column -4 are clamped to 25 and 1, which then takes the short form without a
  // column. The AVATAR run of 300 splits into counts of 255 and 45 (0x2d), while a run of 2 goes
  // as plain characters.
  const Case cases[] = {
      {Term::Ansi, [] { od_set_cursor(5, 10); }, "\x1b[5;10H"},
      {Term::Ansi, [] { od_set_cursor(5, 1); }, "\x1b[5H"},
      {Term::Ansi, [] { od_set_cursor(1, 2); }, "\x1b[1;2H"},
      {Term::Ansi, [] { od_set_cursor(1, 1); }, ""},  // already there
      {Term::Ansi, [] { od_set_cursor(99, -4); }, "\x1b[25H"},
      {Term::Ansi, [] { od_clr_line(); }, "\x1b[K"},
      {Term::Ansi, [] { od_clr_scr(); }, "\x1b[0m\x1b[2J\x1b[H"},
      {Term::Avatar, [] { od_set_cursor(5, 10); }, std::string("\x16\x08\x05\x0a", 4)},
      {Term::Avatar, [] { od_clr_line(); }, "\x16\x07"},
      {Term::Avatar, [] { od_clr_scr(); }, "\f\x16\x01\x07"},
      {Term::Avatar, [] { od_repeat('-', 300); }, std::string("\x19-\xff\x19-\x2d", 6)},
      {Term::Avatar, [] { od_repeat('-', 2); }, "--"},
      {Term::Plain, [] { od_set_cursor(5, 10); }, ""},
      {Term::Plain, [] { od_set_attrib(0x1F); }, ""},
      {Term::Plain, [] { od_clr_line(); }, ""},
      {Term::Plain, [] { od_clr_scr(); }, "\r\n\f"},
      {Term::Plain, [] { od_repeat('=', 3); }, "==="},
      {Term::Plain, [] { od_repeat('=', -3); }, ""},
  };
  for (const Case& c : cases) {
    begin(c.term);
    EXPECT_EQ(drawn(c.op), c.bytes);
    od_test_end();
  }
}

TEST(Output, ClearScreenRefusedGivesNewLine) {
  for (Term t : {Term::Plain, Term::Ansi}) {
    begin(t);
    od_control.user_attribute = 0;
    od_clr_scr();
    EXPECT_EQ(od_test_take_output(), "\r\n");
    od_control.user_attribute = OD_ATTRIB_CLEAR_SCREEN;
    od_test_end();
  }
}

// Nothing is taken before the checks, because the model is fed at once and not at the flush. The
// cell must hold 7, not the 0x17 in force before the clear.
TEST(Output, ClearScreenLeavesGreyOnBlackAtHome) {
  begin(Term::Ansi);
  od_printf("`white on blue`hello");
  od_clr_scr();
  EXPECT_EQ(od_cursor_row(), 1);
  EXPECT_EQ(od_cursor_column(), 1);
  EXPECT_EQ(od_current_attrib(), 7);
  EXPECT_EQ(od_screen_cell(1, 1).ch, ' ');
  EXPECT_EQ(od_screen_cell(1, 1).attr, 7);
  od_test_end();
}

TEST(Output, AvatarClearKeepsModelInStep) {
  begin(Term::Avatar);
  od_printf("`red`x");
  od_clr_scr();
  // Drops the bytes of the clear, so the next check sees only what follows it.
  od_test_take_output();
  od_printf("``y");  // grey was sent after the clear: nothing more
  EXPECT_EQ(od_test_take_output(), "y");
  od_test_end();
}

TEST(Output, DisplayTextOnPlainLosesSequences) {
  begin(Term::Plain);
  // The first call ends inside a cursor sequence and the second completes it, so the filter must
  // keep its state between calls for "5;1H" to vanish.
  od_disp_emu("\x1b[1;33mHel\x1b[2", true);
  od_disp_emu("5;1Hlo\r\n", true);
  EXPECT_EQ(od_test_take_output(), "Hello\r\n");
  od_test_end();

  begin(Term::Ansi);
  od_disp_emu("\x1b[1;33mHi", true);
  EXPECT_EQ(od_test_take_output(), "\x1b[1;33mHi");
  // SGR 1 gives 0x08 and SGR 33 gives 6 in the model's colour order, together 0x0E.
  EXPECT_EQ(od_current_attrib(), 0x0E);
  EXPECT_EQ(od_screen_cell(1, 2).ch, 'i');
  od_test_end();
}

TEST(Output, ModelFollowsPrintedText) {
  begin(Term::Ansi);
  od_set_cursor(3, 4);
  od_printf("`bright red`AB");
  EXPECT_EQ(od_screen_cell(3, 4).ch, 'A');
  EXPECT_EQ(od_screen_cell(3, 5).attr, 12);
  EXPECT_EQ(od_cursor_row(), 3);
  EXPECT_EQ(od_cursor_column(), 6);
  od_test_end();
}

}  // namespace
