/*
 * Checks the blank test and the upper-casing of strings against small tables of edge cases.
 */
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

// The explicit length 3 keeps the NUL inside the string, showing that upper goes by size and not
// by terminator. Bytes 0x84 and 0xe9 must pass unchanged.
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

}  // namespace
