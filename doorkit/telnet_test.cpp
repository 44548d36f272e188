/*
 * These tests drive the filter from byte strings and compare both outputs, data and reply. The
 * table cases run through a fresh filter at several chunk sizes, so state carried between feed
 * calls is exercised as well as the parsing. Separate tests cover the greeting, the mode without
 * commands, and the escaping of output.
 */
#include "doorkit/telnet.h"

#include <gtest/gtest.h>

namespace {

using namespace kit::telnet;

// Taking ints lets telnet constants, characters and plain numbers mix in one list. Bytes are
// appended one at a time, so zeros are kept.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

// Both strings gather over all the feed calls of a run, since feed appends and does not clear.
struct Result {
  std::string data, reply;
};

// Feeds `input` to a fresh filter in pieces of `chunk` bytes.
Result run(const std::string& input, size_t chunk, bool commands = true) {
  kit::TelnetFilter f(commands);
  Result r;
  // The chunk must be at least 1, or the loop would never advance.
  for (size_t i = 0; i < input.size(); i += chunk) f.feed(input.substr(i, chunk), r.data, r.reply);
  return r;
}

struct FilterCase {
  const char* what;
  std::string input;
  std::string data;
  std::string reply;
};

class TelnetFilterTable : public ::testing::TestWithParam<FilterCase> {};

// Every case is fed whole and byte by byte: a split sequence must give the
// same result.
TEST_P(TelnetFilterTable, SameResultHoweverSplit) {
  const FilterCase& c = GetParam();
  // The first size feeds the input whole, with 1 standing in for an empty input. Sizes 2 and 3 cut
  // the three-byte requests at different places.
  for (size_t chunk : {c.input.size() ? c.input.size() : 1, size_t{1}, size_t{2}, size_t{3}}) {
    Result r = run(c.input, chunk);
    EXPECT_EQ(r.data, c.data) << c.what << " chunk " << chunk;
    EXPECT_EQ(r.reply, c.reply) << c.what << " chunk " << chunk;
  }
}

// In the Ctrl-C case the option byte of SGA is 3, the code of that key, and must not reach data.
// The CR NUL case gives its length because a plain literal would end at the zero. In the last case
// the command between CR and LF leaves the CR flag alone, so the LF is still folded away.
INSTANTIATE_TEST_SUITE_P(
    Table, TelnetFilterTable,
    ::testing::Values(
        FilterCase{"plain", "abc", "abc", ""},
        FilterCase{"IAC IAC is one 255", bytes({'a', IAC, IAC, 'b'}), bytes({'a', 255, 'b'}), ""},
        FilterCase{"NOP and AYT dropped", bytes({'a', IAC, 241, 'b', IAC, 246}), "ab", ""},
        FilterCase{"DO SGA hides its Ctrl-C", bytes({IAC, DO, OPT_SGA, 'x'}), "x",
                   bytes({IAC, WILL, OPT_SGA})},
        FilterCase{"unknown DO refused", bytes({IAC, DO, 24}), "", bytes({IAC, WONT, 24})},
        FilterCase{"unknown WILL refused", bytes({IAC, WILL, 31}), "", bytes({IAC, DONT, 31})},
        FilterCase{"peer echo refused", bytes({IAC, WILL, OPT_ECHO}), "", bytes({IAC, DONT, OPT_ECHO})},
        FilterCase{"WILL BINARY accepted once", bytes({IAC, WILL, 0, IAC, WILL, 0}), "", bytes({IAC, DO, 0})},
        FilterCase{"DONT for an option never on: silence", bytes({IAC, DONT, 24, IAC, WONT, 31}), "", ""},
        FilterCase{"subnegotiation dropped", bytes({'a', IAC, SB, 31, 0, 80, 0, 24, IAC, SE, 'b'}), "ab", ""},
        FilterCase{"IAC IAC inside a subnegotiation", bytes({IAC, SB, 24, 0, IAC, IAC, 'v', 't', IAC, SE, 'z'}),
                   "z", ""},
        FilterCase{"CR LF is one CR", "a\r\nb", "a\rb", ""},
        FilterCase{"CR NUL is one CR", std::string("a\r\0b", 4), "a\rb", ""},
        FilterCase{"CR CR LF is two", "\r\r\n", "\r\r", ""},
        FilterCase{"lone LF kept", "a\nb", "a\nb", ""},
        FilterCase{"CR, a command, then LF", bytes({'\r', IAC, 241, '\n', 'x'}), "\rx", ""}));

TEST(TelnetFilter, GreetingOffersEchoAndSgaAndTheirAcceptanceIsNotAnswered) {
  kit::TelnetFilter f;
  EXPECT_EQ(f.greeting(), bytes({IAC, WILL, OPT_ECHO, IAC, WILL, OPT_SGA}));
  std::string data, reply;
  // The greeting has already marked both options as on, so these two requests change nothing and
  // reply stays empty.
  f.feed(bytes({IAC, DO, OPT_ECHO, IAC, DO, OPT_SGA}), data, reply);
  EXPECT_EQ(reply, "");
  EXPECT_TRUE(f.local_option(OPT_ECHO));
  // Withdrawing an option that is on is a real change, so it is answered once with WONT and the
  // flag drops.
  f.feed(bytes({IAC, DONT, OPT_ECHO}), data, reply);
  EXPECT_EQ(reply, bytes({IAC, WONT, OPT_ECHO}));
  EXPECT_FALSE(f.local_option(OPT_ECHO));
  EXPECT_EQ(data, "");
}

TEST(TelnetFilter, WithoutCommandsOnlyLineEndsAreFolded) {
  // IAC DO ECHO comes through as three data bytes with no answer, yet the LF is folded although it
  // arrives in a separate one-byte feed.
  Result r = run(bytes({IAC, DO, 1, '\r', '\n', 'a'}), 1, false);
  EXPECT_EQ(r.data, bytes({IAC, DO, 1, '\r', 'a'}));
  EXPECT_EQ(r.reply, "");
}

TEST(TelnetEscape, Doubles255) {
  // One 255 stands in the middle and one at the very end, so the doubling is also checked on the
  // last byte.
  std::string in = bytes({'a', 255, 'b', 255});
  EXPECT_EQ(kit::telnet_escape(in.data(), in.size()), bytes({'a', 255, 255, 'b', 255, 255}));
}

}  // namespace
