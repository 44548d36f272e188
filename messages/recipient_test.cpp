/*
 * Checks the helpers around the shared message buffer: the handle search, the quoting of a text
 * being answered and the blanking of control bytes. The quote tests put a text into message_text,
 * call quote_message and read the result from the same buffer. The return value tells whether the
 * quote had to be cut.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "messages/messages.h"

namespace {

TEST(HandleContains, AnyCaseAnywhere) {
  struct Case {
    const char* handle;
    const char* search;
    bool expected;
  };
  const Case cases[] = {
      {"Banana", "an", true},  {"ANNE", "an", true},   {"Anne", "AN", true},
      {"Bob", "an", false},    {"Bob", "", true},      {"", "", true},
      {"", "a", false},        {"Bo", "Bob", false},   {"Zarlo Master", "o m", true},
      {"abc", "abcd", false},  {"abc", "c", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(handle_contains(c.handle, c.search), c.expected) << c.handle << " / " << c.search;
}

TEST(QuoteMessage, EveryLineGetsAMark) {
  struct Case {
    const char* text;
    const char* quoted;
  };
  // Only \n ends a line, so the lone \r before c starts no new quoted line, and no mark follows a
  // final line end.
  const Case cases[] = {
      {"Hi\r\nBye", ">Hi\r\n>Bye"},
      {"Hi\r\nBye\r\n", ">Hi\r\n>Bye\r\n"},
      {"one", ">one"},
      {"\r\n", ">\r\n"},
      {"a\nb\rc", ">a\n>b\rc"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::memset(message_text, 0, sizeof message_text);
    std::strcpy(message_text, c.text);
    EXPECT_FALSE(quote_message());
    EXPECT_STREQ(message_text, c.quoted) << c.text;
  }
}

TEST(QuoteMessage, AFullTextIsCutAtALineEnd) {
  // 3749 bytes of ten-byte lines ("123456789\n"); quoted, each grows to eleven.
  std::memset(message_text, 0, sizeof message_text);
  std::string text;
  while (text.size() + 10 <= sizeof message_text - 1) text += "123456789\n";
  text += "123";
  std::strcpy(message_text, text.c_str());
  EXPECT_TRUE(quote_message());
  size_t length = std::strlen(message_text);
  EXPECT_LT(length, sizeof message_text);
  EXPECT_EQ(length % 11, 0u);
  EXPECT_EQ(message_text[length - 1], '\n');
  EXPECT_EQ(std::string(message_text, 11), ">123456789\n");
  // Another eleven-byte line would not have fit, so the cut dropped no line too early.
  EXPECT_GT(length + 11, sizeof message_text - 1);
}

TEST(MakeTextShowable, ControlBytesBecomeBlanks) {
  // Escape, 0x7f, 0x07 and tab each become one blank, while \r\n, the backtick color code and 0xb3
  // stay.
  char text[32] = "a\x1b[2Jb\r\n`red`c\x7f\x07\td\xb3";
  make_text_showable(text, sizeof text);
  EXPECT_STREQ(text, "a [2Jb\r\n`red`c   d\xb3");
}

}  // namespace
