/*
 * Checks the little-endian coders in both directions. Table rows pair raw bytes with their
 * unsigned and signed readings; each row is read, then written back from the signed value into a
 * buffer one byte too long. The last test builds a string with the append functions and reads its
 * fields back by offset.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/byte_order.h"

namespace {

struct Word {
  uint8_t bytes[2];
  uint16_t value;
  int16_t signed_value;
};

TEST(ByteOrder, SixteenBitWordsAreLowByteFirst) {
  // The rows sit on both sides of the sign change: ff 7f is 32767 either way, while 00 80 is 32768
  // unsigned and -32768 signed.
  const Word cases[] = {
      {{0x00, 0x00}, 0x0000, 0},          {{0x01, 0x00}, 0x0001, 1},
      {{0x34, 0x12}, 0x1234, 0x1234},     {{0xff, 0x7f}, 0x7fff, INT16_MAX},
      {{0x00, 0x80}, 0x8000, INT16_MIN},  {{0xff, 0xff}, 0xffff, -1},
  };
  for (const Word& c : cases) {
    EXPECT_EQ(c.value, get_le16(c.bytes));
    EXPECT_EQ(c.signed_value, get_le16_signed(c.bytes));
    uint8_t out[3] = {0xaa, 0xaa, 0xaa};
    // The signed value converts to uint16_t modulo 65536, so -1 goes in as 0xffff and comes out as
    // ff ff.
    put_le16(out, c.signed_value);
    EXPECT_EQ(c.bytes[0], out[0]);
    EXPECT_EQ(c.bytes[1], out[1]);
    EXPECT_EQ(0xaa, out[2]) << "wrote past its two bytes";
  }
}

struct Long {
  uint8_t bytes[4];
  uint32_t value;
  int32_t signed_value;
};

TEST(ByteOrder, ThirtyTwoBitWordsAreLowByteFirst) {
  const Long cases[] = {
      {{0x00, 0x00, 0x00, 0x00}, 0x00000000u, 0},
      {{0x78, 0x56, 0x34, 0x12}, 0x12345678u, 0x12345678},
      {{0xff, 0xff, 0xff, 0x7f}, 0x7fffffffu, INT32_MAX},
      {{0x00, 0x00, 0x00, 0x80}, 0x80000000u, INT32_MIN},
      {{0xfe, 0xff, 0xff, 0xff}, 0xfffffffeu, -2},
  };
  for (const Long& c : cases) {
    EXPECT_EQ(c.value, get_le32(c.bytes));
    EXPECT_EQ(c.signed_value, get_le32_signed(c.bytes));
    uint8_t out[5] = {0xaa, 0xaa, 0xaa, 0xaa, 0xaa};
    put_le32(out, static_cast<uint32_t>(c.signed_value));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.bytes[i], out[i]) << i;
    EXPECT_EQ(0xaa, out[4]) << "wrote past its four bytes";
  }
}

TEST(ByteOrder, StringsAreReadAndBuiltAtTheirOffsets) {
  std::string bytes = "x";
  append_le16(&bytes, 0x1234);
  append_le32(&bytes, 0x89abcdefu);
  append_le16(&bytes, static_cast<uint16_t>(-3));
  // Offsets: x at 0, the word at 1, the long at 3, and -3 (0xfffd, stored fd ff) at 7. The numbers
  // all start at odd offsets, so the readers must not depend on alignment.
  EXPECT_EQ(std::string("x\x34\x12\xef\xcd\xab\x89\xfd\xff", 9), bytes);
  EXPECT_EQ(0x1234, get_le16(bytes, 1));
  EXPECT_EQ(0x89abcdefu, get_le32(bytes, 3));
  EXPECT_EQ(-3, get_le16_signed(bytes, 7));
  EXPECT_EQ(0xfffd, get_le16(bytes, 7));
}

}  // namespace
