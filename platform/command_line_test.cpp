/*
 * Checks the joining of an argument vector into one Windows command line, case by case, from plain
 * arguments to ones with blanks, quotes and backslashes.
 */
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

struct QuoteCase {
  std::vector<std::string> argv;
  const char* line;
};

// Each line splits back into the same argv under the Windows runtime's rules.
TEST(QuoteCommandLine, QuotesOnlyWhatWouldSplitOrBeLost) {
  // In a\"b the one backslash before the quote becomes three (1 * 2 + 1). A backslash at the end
  // of a quoted argument is doubled, so the closing quote still closes.
  const QuoteCase cases[] = {
      {{"zip.exe", "-q", "-9"}, "zip.exe -q -9"},
      {{"unzip.exe", "C:\\BBS\\IN\\ZR030952.A01"}, "unzip.exe C:\\BBS\\IN\\ZR030952.A01"},
      {{"zip", "C:\\Game Dir\\OUT"}, "zip \"C:\\Game Dir\\OUT\""},
      {{"zip", ""}, "zip \"\""},
      {{"zip", "say \"hi\""}, "zip \"say \\\"hi\\\"\""},
      {{"zip", "a\\\"b"}, "zip \"a\\\\\\\"b\""},
      {{"zip", "ends in \\"}, "zip \"ends in \\\\\""},
      {{"zip", "tab\there"}, "zip \"tab\there\""},
      {{"zip", "x & del *.*"}, "zip \"x & del *.*\""},
  };
  for (const QuoteCase& c : cases) EXPECT_EQ(c.line, plat::quote_command_line(c.argv));
}

}  // namespace
