/*
 * Checks colour_code_attribute against a table that pairs the words of a code with the attribute
 * expected of them.
 */
#include "doorkit/colour_codes.h"

#include <gtest/gtest.h>

namespace {

struct CodeCase {
  const char* code;
  int attribute;
};

TEST(ColourCodes, WordsGiveAttributes) {
  // The background colour is worth 16 times its number: bright white on flashing red is 7 + 8 + 4
  // * 16 + 128 = 207, which is 0xCF.
  const CodeCase cases[] = {
      {"", 7},
      {"   ", 7},
      {"red", 4},
      {"RED", 4},
      {"Bright Cyan", 11},
      {"bright white on flashing red", 0xCF},
      {"blue on grey", 0x71},
      {"white on blue", 0x17},
      {"black on white", 0x70},
      {"dark green", 2},
      {"green on flashing", 0x82},
      {"bright", 15},
      {"flashing", 0x87},
      {"brown", 6},
      {"yellow", 6},
      {"bright black", 8},
      {"bright red on bright blue", 0x1C},  // BRIGHT counts once
      {"purple", 7},                         // unknown words are ignored
      {"red on green on blue", 0x14},        // the last background wins
      {"  bright\tmagenta  ", 13},
      {"gray", 7},
  };
  for (const CodeCase& c : cases) EXPECT_EQ(kit::colour_code_attribute(c.code), c.attribute) << c.code;
}

}  // namespace
