/*
 * Checks how address texts become four numbers and when two texts name the same BBS. Tables of
 * texts go through net_address_parse and net_address_same, with most weight on malformed input,
 * where the result depends on what each attempt leaves behind.
 */
#include <gtest/gtest.h>

#include "gamesdk/net_address.h"

namespace {

struct ParseCase {
  const char* text;
  NetAddress expected;
};

// "1:123" shows the fallback: the longer attempts read 1 and 123 and fail, zone is cleared, and
// the net/node attempt puts 1 into net and stops at the ':'.
TEST(NetAddressParse, FollowsTheSuccessiveAttempts) {
  const ParseCase cases[] = {
      {"1:123/456.7", {1, 123, 456, 7}},
      {"1:123/456", {1, 123, 456, 0}},
      {"1:123/456.0", {1, 123, 456, 0}},
      {"2:250/10.4", {2, 250, 10, 4}},
      {"123/456", {0, 123, 456, 0}},
      {"1:123", {0, 1, 0, 0}},         // the ":" stops the net/node attempt after net
      {"", {0, 0, 0, 0}},
      {"garbage", {0, 0, 0, 0}},
      {"1:123/456.7 Some BBS", {1, 123, 456, 7}},
      {"1:123/456 x", {1, 123, 456, 0}},
      {"1:123/456.", {1, 123, 456, 0}},
      {" 1: 123/ 456. 7", {1, 123, 456, 7}},  // blanks before numbers are skipped
      {"1 :123/456", {0, 1, 0, 0}},           // but not before a separator
      {"1:/456", {0, 1, 0, 0}},
      {"1:123/99999", {1, 123, 65535, 0}},    // clamped to the field's range
      {"1:123/4567890123456789", {1, 123, 65535, 0}},
      {"1:123/-5", {1, 123, 0, 0}},
      {"+1:+2/+3.+4", {1, 2, 3, 4}},
  };
  for (const ParseCase& c : cases) {
    // Starts from nines so that a field the parser fails to reset shows up.
    NetAddress a{9, 9, 9, 9};
    net_address_parse(&a, c.text);
    EXPECT_EQ(c.expected.zone, a.zone) << c.text;
    EXPECT_EQ(c.expected.net, a.net) << c.text;
    EXPECT_EQ(c.expected.node, a.node) << c.text;
    EXPECT_EQ(c.expected.point, a.point) << c.text;
  }
}

// The count is that of the attempt that ended the parse: "2/3" gives 2 from the short form, not
// the 1 of the first try.
TEST(NetAddressParse, ReturnsTheLastAttemptsCount) {
  NetAddress a;
  EXPECT_EQ(4, net_address_parse(&a, "1:2/3.4"));
  EXPECT_EQ(3, net_address_parse(&a, "1:2/3"));
  EXPECT_EQ(2, net_address_parse(&a, "2/3"));
  EXPECT_EQ(1, net_address_parse(&a, "1:2"));
  EXPECT_EQ(0, net_address_parse(&a, ""));
  EXPECT_EQ(0, net_address_parse(&a, nullptr));
}

struct SameCase {
  const char* a;
  const char* b;
  bool same;
};

// "1:123" and "0:1/0" parse to equal fields, but the first converts only one number, and fewer
// than two is never a match.
TEST(NetAddressSame, ComparesAllFourFields) {
  const SameCase cases[] = {
      {"1:123/456", "1:123/456", true},
      {"1:123/456", "1:123/456.0", true},
      {"1:123/456", " 1:123/456 ", true},
      {"1:123/45", "1:123/456", false},
      {"1:123/456", "1:123/45", false},
      {"1:123/456.1", "1:123/456", false},
      {"2:123/456", "1:123/456", false},
      {"123/456", "0:123/456", true},
      {"123/456", "1:123/456", false},
      {"", "", false},          // no address at all is never a match
      {"junk", "other", false},
      {"1:123", "0:1/0", false},
  };
  // Prints both texts on a failure, as the table's rows have no names.
  for (const SameCase& c : cases) EXPECT_EQ(c.same, net_address_same(c.a, c.b)) << c.a << " / " << c.b;
}

}  // namespace
