/*
 * Checks the 126-byte form of a player record in both directions, in memory only. A known record
 * must encode to fixed bytes at fixed offsets, and arbitrary bytes must survive decoding and
 * encoding again. Together they catch an offset that is wrong in both functions, which a round
 * trip alone would miss.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "records/player_record.h"

namespace {

// The multi-byte numbers have differing bytes, so a swapped order shows. Board values carry their
// own position: colour 1, piece 3 is 1 * 16 + 3 = 0x13, found at 82 + 4 + 3 = 89.
PlayerRecord sample_record() {
  PlayerRecord r;
  std::strcpy(r.handle, "Zarlo");
  std::strcpy(r.real_name, "John Smith");
  r.home_bbs = 0x0102;
  r.last_day = -2;
  r.wealth = 0xA1B2C3D4u;
  r.account = 0x0304;
  for (int c = 0; c < 4; ++c)
    for (int p = 0; p < 4; ++p) r.board[c][p] = static_cast<uint8_t>(c * 16 + p);
  r.colour = 3;
  r.games_won = 0x0506;
  r.reserved_a = 0x0708;
  r.games_today = 0x090A;
  r.game_saved = 1;
  for (int i = 0; i < 20; ++i) r.reserved_b[i] = static_cast<uint8_t>(0xE0 + i);
  return r;
}

TEST(PlayerRecordCoding, LaysOutEveryFieldLittleEndian) {
  uint8_t b[PLAYER_RECORD_SIZE];
  // The fill makes a byte that encoding skips differ from the expected value, even where that
  // value is 0.
  std::memset(b, 0xCC, sizeof b);
  encode_player_record(sample_record(), b);
  EXPECT_EQ(0, std::memcmp(b, "Zarlo\0", 6));
  EXPECT_EQ(0, std::memcmp(b + 21, "John Smith\0", 11));
  EXPECT_EQ(0x02, b[72]);
  EXPECT_EQ(0x01, b[73]);
  EXPECT_EQ(0xFE, b[74]);  // -2
  EXPECT_EQ(0xFF, b[75]);
  EXPECT_EQ(0xD4, b[76]);
  EXPECT_EQ(0xC3, b[77]);
  EXPECT_EQ(0xB2, b[78]);
  EXPECT_EQ(0xA1, b[79]);
  EXPECT_EQ(0x04, b[80]);
  EXPECT_EQ(0x03, b[81]);
  EXPECT_EQ(0, b[82]);       // colour 0 piece 0
  EXPECT_EQ(0x13, b[82 + 4 * 1 + 3]);  // colour 1 piece 3
  EXPECT_EQ(0x32, b[82 + 4 * 3 + 2]);
  EXPECT_EQ(3, b[98]);
  EXPECT_EQ(0x06, b[99]);
  EXPECT_EQ(0x05, b[100]);
  EXPECT_EQ(0x08, b[101]);
  EXPECT_EQ(0x07, b[102]);
  EXPECT_EQ(0x0A, b[103]);
  EXPECT_EQ(0x09, b[104]);
  EXPECT_EQ(1, b[105]);
  EXPECT_EQ(0xE0, b[106]);
  EXPECT_EQ(0xF3, b[125]);
}

TEST(PlayerRecordCoding, RoundTripKeepsEveryByte) {
  uint8_t b[PLAYER_RECORD_SIZE];
  // Multiplying by the odd number 7 gives 126 different byte values, so exchanged or shifted
  // fields cannot go unnoticed.
  for (size_t i = 0; i < sizeof b; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
  b[20] = 0;  // terminated texts round-trip exactly, bytes after the NUL included
  b[71] = 0;
  PlayerRecord r;
  decode_player_record(b, &r);
  uint8_t again[PLAYER_RECORD_SIZE];
  encode_player_record(r, again);
  EXPECT_EQ(0, std::memcmp(b, again, sizeof b));
}

TEST(PlayerRecordCoding, TextsWithoutTerminatorStayInsideTheirFields) {
  uint8_t b[PLAYER_RECORD_SIZE];
  // No NUL anywhere, so the lengths 20 and 50 come from the terminators that decoding forces.
  std::memset(b, 'A', sizeof b);
  PlayerRecord r;
  decode_player_record(b, &r);
  EXPECT_EQ(20u, std::strlen(r.handle));
  EXPECT_EQ(50u, std::strlen(r.real_name));
}

TEST(PlayerRecordCoding, DeletedHandleInAnyCase) {
  EXPECT_TRUE(is_deleted_handle("Deleted"));
  EXPECT_TRUE(is_deleted_handle("DELETED"));
  EXPECT_TRUE(is_deleted_handle("deleted"));
  // One letter more or less makes it an ordinary name, so the whole handle must match.
  EXPECT_FALSE(is_deleted_handle("Deleted2"));
  EXPECT_FALSE(is_deleted_handle("Delete"));
  EXPECT_FALSE(is_deleted_handle(""));
  EXPECT_FALSE(is_deleted_handle(nullptr));
}

}  // namespace
