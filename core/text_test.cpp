#include <gtest/gtest.h>

#include <string>

#include "core/text.h"

namespace {

TEST(Text, BlanksAreSpaceAndTabOnly) {
  const struct {
    char c;
    bool blank;
  } cases[] = {{' ', true}, {'\t', true}, {'\n', false}, {'\r', false}, {'\v', false},
               {'\f', false}, {'\0', false}, {'a', false}, {'\xff', false}};
  for (const auto& c : cases) EXPECT_EQ(c.blank, is_blank(c.c)) << static_cast<int>(c.c);
}

TEST(Text, UpperChangesLettersOnly) {
  const struct {
    std::string in, out;
  } cases[] = {{"", ""},
               {"qel_zr_d.dat", "QEL_ZR_D.DAT"},
               {"Mixed Case 123", "MIXED CASE 123"},
               {"ALREADY", "ALREADY"},
               {std::string("a\0b", 3), std::string("A\0B", 3)},
               {"\x84\xe9z", "\x84\xe9Z"}};
  for (const auto& c : cases) EXPECT_EQ(c.out, upper(c.in)) << c.in;
}

TEST(Text, EqualNocaseComparesWholeTextsByUpperCase) {
  const struct {
    std::string a, b;
    bool equal;
  } cases[] = {{"", "", true},
               {"TITLE", "title", true},
               {"Title1", "tITLE1", true},
               {"TITLE", "TITLES", false},
               {"TITLE", "", false},
               {"A_B", "a-b", false},
               {std::string("a\0b", 3), std::string("A\0B", 3), true},
               {std::string("a\0b", 3), std::string("A\0C", 3), false},
               {"\x84", "\x8e", false}};
  for (const auto& c : cases) EXPECT_EQ(c.equal, equal_nocase(c.a, c.b)) << c.a << " / " << c.b;
}

// Formatted as printf formats, with no length cut: a path longer than any
// fixed line buffer comes back whole.
TEST(Text, FormattedAtAnyLength) {
  std::string long_path = "/bbs/" + std::string(5000, 'd') + "/PLAYER.DAT";
  const struct {
    std::string got, want;
  } cases[] = {{formatted("%s", ""), ""},
               {formatted("`bright red`ERROR OPENING %s\n\r", "/bbs/X.DAT"),
                "`bright red`ERROR OPENING /bbs/X.DAT\n\r"},
               {formatted("IN/%s_M.%d file", "QEL_ZR", 12), "IN/QEL_ZR_M.12 file"},
               {formatted("%d is an Invalid Account Number!", -3), "-3 is an Invalid Account Number!"},
               {formatted("100%% and %s", "100%s"), "100% and 100%s"},
               {formatted("ERROR OPENING %s", long_path.c_str()), "ERROR OPENING " + long_path}};
  for (const auto& c : cases) EXPECT_EQ(c.want, c.got);
}

}  // namespace
