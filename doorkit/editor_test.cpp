#include <gtest/gtest.h>

#include <string>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"

namespace {

// The area of the message editor: columns 5..75 (71 wide), rows 10..22.
constexpr int L = 5, T = 10, R = 75, B = 22;

int g_menu_calls = 0;
bool g_menu_answer = true;
bool menu() {
  ++g_menu_calls;
  return g_menu_answer;
}

std::string edit(const std::string& keys, const std::string& initial = "", size_t max = 3750,
                 bool ansi = true) {
  od_test_begin(ansi);
  g_menu_calls = 0;
  g_menu_answer = true;
  od_test_feed_keys(keys);
  std::string text = od_multiline_edit(initial, L, T, R, B, max, menu);
  od_test_end();
  return text;
}

std::string screen_row(int row, int from = L, int to = R) {
  std::string s;
  for (int c = from; c <= to; ++c) s += static_cast<char>(od_screen_cell(row, c).ch);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct EditCase {
  std::string keys;
  std::string initial;
  std::string text;
};

TEST(Editor, KeysMakeTheText) {
  const std::string word70(70, 'w');
  const EditCase cases[] = {
      {"\x1a", "", ""},
      {"Hello\x1a", "", "Hello\r\n"},
      {"Hi\rthere\x1b", "", "Hi\r\nthere\r\n"},
      {"ab\b\bc\x1a", "", "c\r\n"},
      {"\b\b\x1a", "", ""},                              // backspace at the start
      {"ab\rcd\x1b[D\x1b[D\b\x1a", "", "abcd\r\n"},      // backspace joins lines
      {"\x1b[H\x1b[3~\x1a", "abc", "bc\r\n"},
      {"\x1b[3~\x1a", "ab\r\ncd", "ab\r\ncd\r\n"},        // Delete at the very end: nothing
      {"\x1b[A\x1b[F\x1b[3~\x1a", "ab\r\ncd", "abcd\r\n"},  // Delete at a line end joins
      {"\x1b[D\x1b[DX\x1a", "abc", "aXbc\r\n"},
      {"\x1b[2~\x1b[D\x1b[DXY\x1a", "abc", "aXY\r\n"},   // overwrite
      {"\x1b[HZ\x1a", "abc", "Zabc\r\n"},
      {"\x1b[A\x1b[A!\x1a", "one\r\ntwo\r\nthree", "one!\r\ntwo\r\nthree\r\n"},
      {"x\x1a", "a\nb\rc\r\n", "a\r\nb\r\nc\r\nx\r\n"},
      {"\x1a", "bell\x07 tab\tend", "bell tab end\r\n"},
      {"\r\r\x1a", "end", "end\r\n"},                   // empty lines at the end are left out
      {"\x1b[H\r\x1a", "top", "\r\ntop\r\n"},
      {"\tx\x1a", "", "        x\r\n"},
      {"\x1b[A\x1b[AZ\x1a", "abcdef\r\nxy\r\nlmnopq", "abcdefZ\r\nxy\r\nlmnopq\r\n"},  // Up keeps the column
      {"\x1b[5~Z\x1a", "a\r\nb\r\nc", "aZ\r\nb\r\nc\r\n"},   // PgUp keeps the column
      {"\x1b[5~\x1b[6~Z\x1a", "a\r\nb\r\nc", "a\r\nb\r\ncZ\r\n"},
      {"\x1b[A\x1b[F\x1b[C!\x1a", "ab\r\ncd", "ab\r\n!cd\r\n"},  // Right from a line end
      {"\x1b[H\x1b[D!\x1a", "ab\r\ncd", "ab!\r\ncd\r\n"},        // Left from a line start
      {"\x1b[B\x1b[B\x1b[C\x1b[C?\x1a", "", "?\r\n"},              // nowhere to go
  };
  for (const EditCase& c : cases)
    EXPECT_EQ(edit(c.keys, c.initial), c.text) << testing::PrintToString(c.keys);
}

TEST(Editor, WordWrapCarriesTheWord) {
  // 70 characters fit a line of the 71-wide area; the blank and the next
  // word go to the next line.
  std::string first(64, 'a');
  EXPECT_EQ(edit(first + " hello world\x1a"), first + " hello\r\nworld\r\n");
  // A word longer than a line is broken inside.
  std::string word(75, 'w');
  EXPECT_EQ(edit(word + "\x1a"), std::string(70, 'w') + "\r\n" + std::string(5, 'w') + "\r\n");
  // Taking a word back joins the lines again.
  EXPECT_EQ(edit(first + " hello world" + std::string(6, '\b') + "\x1a"), first + " hello\r\n");
  EXPECT_EQ(edit(first + " hello w\b\b\x1a"), first + " hello\r\n");
}

TEST(Editor, AQuotedFullLineStaysOneLine) {
  // A full line of the message answered, with its quote mark: 71 characters
  // in the 71-wide area.  A typed line of 71 wraps as before.
  std::string quoted = ">" + std::string(70, 'q');
  EXPECT_EQ(edit("\x1a", quoted + "\r\n"), quoted + "\r\n");
  EXPECT_EQ(edit("\x1a", quoted + "\r\n>" + std::string(70, 'r') + "\r\n"),
            quoted + "\r\n>" + std::string(70, 'r') + "\r\n");
  std::string typed(71, 't');
  EXPECT_EQ(edit(typed + "\x1a"), std::string(70, 't') + "\r\nt\r\n");
  // The screen shows it on one row, the cursor after it just right of it.
  od_test_begin(true);
  od_test_feed_keys("\x1b[A\x1b[F");
  // With no key left the kit ends the call in the key wait, the screen as it stood.
  EXPECT_THROW(od_multiline_edit(quoted + "\r\nend", L, T, R, B, 3750, nullptr), OdExitCalled);
  EXPECT_EQ(screen_row(T), quoted);
  EXPECT_EQ(screen_row(T + 1), "end");
  EXPECT_EQ(od_cursor_column(), R + 1);
  od_test_end();
}

TEST(Editor, HomeAndEndKeepToTheShownLine) {
  std::string first(64, 'a');
  // The cursor ends on the second shown line of one paragraph.
  EXPECT_EQ(edit(first + " hello world\x1b[H>\x1a"), first + " hello\r\n>world\r\n");
  EXPECT_EQ(edit(first + " hello world\x1b[A\x1b[H\x1b[3~\x1b[F\b\x1a"),
            std::string(63, 'a') + " hell\r\nworld\r\n");
  // A word broken inside: End of the first line stays on it.
  std::string word(75, 'w');
  EXPECT_EQ(edit(word + "\x1b[A\x1b[F|\x1a"),
            std::string(69, 'w') + "|\r\n" + std::string(6, 'w') + "\r\n");
}

TEST(Editor, ScreenShowsTheWrappedText) {
  od_test_begin(true);
  od_printf("`cyan`");
  std::string first(64, 'a');
  od_test_feed_keys(first + " hello world");
  EXPECT_THROW(od_multiline_edit("", L, T, R, B, 3750, menu), OdExitCalled);
  EXPECT_EQ(screen_row(T), first + " hello");
  EXPECT_EQ(screen_row(T + 1), "world");
  EXPECT_EQ(od_screen_cell(T + 1, L).attr, 3);
  EXPECT_EQ(od_cursor_row(), T + 1);
  EXPECT_EQ(od_cursor_column(), L + 5);
  EXPECT_EQ(od_screen_cell(T, L - 1).ch, ' ');   // nothing outside the area
  EXPECT_EQ(od_screen_cell(T, R + 1).ch, ' ');
  od_test_end();
}

TEST(Editor, ScrollsWhenTheTextIsTaller) {
  od_test_begin(true);
  std::string keys;
  for (int i = 1; i <= 20; ++i) keys += "line" + std::to_string(i) + "\r";
  od_test_feed_keys(keys);
  EXPECT_THROW(od_multiline_edit("", L, T, R, B, 3750, menu), OdExitCalled);
  EXPECT_EQ(screen_row(B), "");          // the cursor's empty line at the bottom
  EXPECT_EQ(screen_row(B - 1), "line20");
  EXPECT_EQ(screen_row(T), "line9");
  EXPECT_EQ(od_cursor_row(), B);
  od_test_end();

  // Back up to the top: the first lines come back.
  std::string up;
  for (int i = 0; i < 20; ++i) up += "\x1b[A";
  EXPECT_EQ(edit(keys + up + "X\x1a").substr(0, 9), "Xline1\r\nl");
}

TEST(Editor, MenuCallbackDecides) {
  od_test_begin(true);
  g_menu_calls = 0;
  g_menu_answer = false;
  od_test_feed_keys("ab\x1a" "c\x1b");
  // false twice: the editing goes on until the keys run out.
  EXPECT_THROW(od_multiline_edit("", L, T, R, B, 3750, menu), OdExitCalled);
  EXPECT_EQ(g_menu_calls, 2);
  EXPECT_EQ(screen_row(T), "abc");
  od_test_end();

  EXPECT_EQ(edit("ab\x1b" "cd"), "ab\r\n");  // Escape with true ends at once
  EXPECT_EQ(g_menu_calls, 1);

  od_test_begin(true);
  od_test_feed_keys("ok\x1a");
  EXPECT_EQ(od_multiline_edit("", L, T, R, B, 3750, nullptr), "ok\r\n");
  od_test_end();
}

TEST(Editor, NeverLongerThanTheLimit) {
  EXPECT_EQ(edit("abcdef\x1a", "", 5), "abc\r\n");
  EXPECT_EQ(edit("a\r\r\rb\x1a", "", 6), "a\r\n");  // no room for "b" after the empty lines
  EXPECT_EQ(edit("a\r\r\rb\b\bb\x1a", "", 6), "a\r\nb\r\n");
  EXPECT_EQ(edit("x\x1a", "", 0), "");
  EXPECT_EQ(edit("\x1a", std::string(5000, 'z'), 3750).size() <= 3750, true);
  std::string many;
  for (int i = 0; i < 4000; ++i) many += (i % 7 == 6) ? ' ' : 'k';
  std::string text = edit(many + "\x1a", "", 3750);
  EXPECT_LE(text.size(), 3750u);
  EXPECT_GT(text.size(), 3700u);
}

TEST(Editor, PlainTerminalKeepsTheText) {
  EXPECT_EQ(edit("typed\x1a", "kept", 3750, false), "kept\r\n");
}

}  // namespace

namespace {

// A long run of mixed keys in a small area: the text stays within its limit
// and the cursor within the area all the way.
TEST(Editor, MixedKeysKeepTheLimits) {
  const std::string keys[] = {"a", "b", " ", "\r", "\b", "\x7f", "\t", "\x1b[A", "\x1b[B", "\x1b[C",
                              "\x1b[D", "\x1b[H", "\x1b[F", "\x1b[2~", "\x1b[3~", "\x1b[5~",
                              "\x1b[6~", "wordy", "x y z "};
  unsigned seed = 12345;
  for (size_t limit : {0u, 1u, 7u, 120u}) {
    od_test_begin(true);
    std::string script;
    for (int i = 0; i < 1500; ++i) {
      seed = seed * 1103515245u + 12345u;
      script += keys[(seed >> 16) % (sizeof keys / sizeof keys[0])];
    }
    od_test_feed_keys(script + "\x1a");
    std::string text = od_multiline_edit("start", 30, 5, 39, 8, limit, nullptr);
    EXPECT_LE(text.size(), limit);
    EXPECT_GE(od_cursor_row(), 5);
    EXPECT_LE(od_cursor_row(), 8);
    EXPECT_GE(od_cursor_column(), 30);
    EXPECT_LE(od_cursor_column(), 39);
    for (int r = 1; r <= OD_SCREEN_ROWS; ++r)
      for (int c = 1; c <= OD_SCREEN_COLUMNS; ++c)
        if (r < 5 || r > 8 || c < 30 || c > 39) {
          ASSERT_EQ(od_screen_cell(r, c).ch, ' ') << r << "," << c;
        }
    od_test_end();
  }
}

}  // namespace
