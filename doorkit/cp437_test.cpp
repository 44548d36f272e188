/*
 * Checks the translation between code page 437 and UTF-8 in both directions, including malformed
 * input.
 */
#include "doorkit/cp437.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp437, BoxAndShadeCharactersBecomeTheirUnicodeForms) {
  EXPECT_EQ(kit::cp437_to_utf8("\xc4\xb3\xdb"), "\u2500\u2502\u2588");
  EXPECT_EQ(kit::cp437_to_utf8("\x1b[1mA\r\n"), "\x1b[1mA\r\n");  // controls stay controls
  EXPECT_EQ(kit::cp437_glyph(1), U'\u263A');
  EXPECT_EQ(kit::cp437_glyph(0xFF), U'\u00A0');
}

TEST(Cp437, EveryHighCodeGoesThereAndBack) {
  for (int c = 0x80; c < 0x100; ++c) {
    std::string utf8 = kit::cp437_to_utf8(std::string(1, static_cast<char>(c)));
    kit::Utf8Decoder d;
    std::string back;
    for (char b : utf8) d.feed(static_cast<unsigned char>(b), back);
    EXPECT_EQ(back, std::string(1, static_cast<char>(c))) << c;
  }
}

TEST(Cp437, DecoderPassesBrokenBytesAndMarksUnknownCharacters) {
  kit::Utf8Decoder d;
  std::string out;
  // 0xC3 starts a two-byte character that A cannot continue, so both come out unchanged; the euro
  // sign has no code and becomes a question mark. The literal is split so that A is not read as a
  // hex digit.
  for (unsigned char b : std::string("\xc3" "A" "\xe2\x82\xac" "\xff")) d.feed(b, out);
  EXPECT_EQ(out, std::string("\xc3" "A?" "\xff"));
}

}  // namespace
