/*
 * Runs the kit's input routines over an in-memory link: fed bytes pass through the key decoder to
 * od_get_key, od_get_answer or od_input_str, and od_test_take_output gives back what they echoed.
 * Each run sits between od_test_begin and od_test_end. Waiting for a key once the fed bytes are
 * used up throws OdExitCalled instead of blocking.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"

namespace {

TEST(Input, GetKeyDecodesAndPolls) {
  od_test_begin(true);
  EXPECT_EQ(od_get_key(false), 0);
  od_test_feed_keys("a\x1b[A\x1b[2");
  // Completes the ESC [ 2 of the first feed, then leaves an ESC with nothing behind it; even a
  // poll waits ESCAPE_WAIT_MS before giving that as 27.
  od_test_feed_keys("~\x1b");
  EXPECT_EQ(od_get_key(false), 'a');
  EXPECT_EQ(od_get_key(true), OD_KEY_UP);
  EXPECT_EQ(od_get_key(true), OD_KEY_INSERT);  // split across feeds
  EXPECT_EQ(od_get_key(false), 27);            // lone Escape after the wait
  EXPECT_EQ(od_get_key(false), 0);
  EXPECT_THROW(od_get_key(true), OdExitCalled);  // nothing more will come
  od_test_end();
}

TEST(Input, ClearKeybufferDropsPending) {
  od_test_begin(true);
  od_test_feed_keys("abc\x1b[A");
  EXPECT_EQ(od_get_key(false), 'a');
  od_clear_keybuffer();
  EXPECT_EQ(od_get_key(false), 0);
  od_test_end();
}

struct AnswerCase {
  const char* keys;   // typed
  const char* set;
  char answer;
};

TEST(Input, GetAnswer) {
  const AnswerCase cases[] = {
      {"y", "YN\r", 'Y'},
      {"N", "YN\r", 'N'},
      {"xq\x1b[An", "YN\n\r", 'N'},
      {"\r", "YN\n\r", '\r'},
      {"\n", "YN\r", '\r'},   // LF counts as Enter
      {"\r", "YN\n", '\n'},
      {"\ry", "YN", 'Y'},     // Enter not in the set
      {"Y", "yn", 'y'},       // returned as written in the set
      {"2", "1234SRQ", '2'},
      {"s", "1234SRQ", 'S'},
  };
  for (const AnswerCase& c : cases) {
    od_test_begin(true);
    od_test_feed_keys(c.keys);
    EXPECT_EQ(od_get_answer(c.set), c.answer) << c.keys;
    EXPECT_EQ(od_test_take_output(), "");  // no echo
    od_test_end();
  }
  od_test_begin(true);
  EXPECT_EQ(od_get_answer(""), 0);
  od_test_end();
}

// Both lo and hi are inclusive and limit typed characters only: with 32 to 127, byte 127 still
// erases, and with hi 128 byte 0xE9 (233) is dropped.
struct InputCase {
  std::string keys;
  int max;
  unsigned char lo, hi;
  std::string result;
  std::string echo;
};

TEST(Input, InputString) {
  const InputCase cases[] = {
      {"Bob\r", 20, 32, 127, "Bob", "Bob"},
      {"Bob\n", 20, 32, 127, "Bob", "Bob"},
      {"\b\x7f" "ab\bc\r", 20, 32, 127, "ac", "ab\b \bc"},   // backspace at the start does nothing
      {"ab\x7f\x7f\x7f" "d\r", 20, 32, 127, "d", "ab\b \b\b \bd"},
      {"abcdef\r", 3, 32, 127, "abc", "abc"},
      {"a\x01\tb\x1b[Ac\r", 10, 32, 127, "abc", "abc"},       // controls and keys ignored
      {"aZ9z\r", 10, 'a', 'z', "az", "az"},
      {"\xe9x\r", 10, 32, 128, "x", "x"},
      {"\xe9x\r", 10, 32, 255, "\xe9x", "\xe9x"},
      {"abc\r", 0, 32, 127, "", ""},
      {"\r", 5, 32, 127, "", ""},
  };
  for (const InputCase& c : cases) {
    od_test_begin(true);
    od_test_feed_keys(c.keys);
    char buffer[32];
    std::memset(buffer, 'Q', sizeof buffer);
    od_input_str(buffer, c.max, c.lo, c.hi);
    EXPECT_EQ(std::string(buffer), c.result) << testing::PrintToString(c.keys);
    EXPECT_EQ(od_test_take_output(), c.echo) << testing::PrintToString(c.keys);
    // With max 3 the terminator may land in buffer[3], so buffer[4] must keep its Q.
    if (c.max < 31) {
      EXPECT_EQ(buffer[c.max + 1], 'Q');  // nothing past max + 1
    }
    od_test_end();
  }
}

TEST(Input, InputStringEndsWithTheLink) {
  od_test_begin(false);
  od_test_feed_keys("par");
  char buffer[10];
  // The terminator follows each stored character, so the buffer is already a valid string when the
  // exit is thrown.
  EXPECT_THROW(od_input_str(buffer, 9, 32, 127), OdExitCalled);
  EXPECT_STREQ(buffer, "par");
  od_test_end();
}

}  // namespace
