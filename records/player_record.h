// PlayerRecord: one player, 126 bytes, the record of PLAYER.DAT and of the
// league player files that travel between BBSs.  Packed, little-endian.
//
//  offset size field        type
//     0    21 handle       char[21], NUL-terminated ("Deleted" marks a deleted record)
//    21    51 real_name    char[51], NUL-terminated
//    72     2 home_bbs     int16
//    74     2 last_day     int16
//    76     4 wealth       uint32
//    80     2 account      int16
//    82    16 board        uint8[4][4]: colour c, piece p at 82 + 4c + p
//    98     1 colour       uint8 (0 blue, 1 green, 2 red, 3 yellow)
//    99     2 games_won    int16
//   101     2 reserved_a   int16
//   103     2 games_today  int16
//   105     1 game_saved   uint8
//   106    20 reserved_b   bytes, copied whole, never read
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t PLAYER_RECORD_SIZE = 126;

// Where each field starts in the record (the table above).
constexpr size_t PLAYER_OFF_HANDLE = 0;
constexpr size_t PLAYER_OFF_REAL_NAME = 21;
constexpr size_t PLAYER_OFF_HOME_BBS = 72;
constexpr size_t PLAYER_OFF_LAST_DAY = 74;
constexpr size_t PLAYER_OFF_WEALTH = 76;
constexpr size_t PLAYER_OFF_ACCOUNT = 80;
constexpr size_t PLAYER_OFF_BOARD = 82;
constexpr size_t PLAYER_OFF_COLOUR = 98;
constexpr size_t PLAYER_OFF_GAMES_WON = 99;
constexpr size_t PLAYER_OFF_RESERVED_A = 101;
constexpr size_t PLAYER_OFF_GAMES_TODAY = 103;
constexpr size_t PLAYER_OFF_GAME_SAVED = 105;
constexpr size_t PLAYER_OFF_RESERVED_B = 106;
constexpr uint8_t PIECE_IN_START = 255;
constexpr uint8_t PIECE_CENTRE = 53;

struct PlayerRecord {
  char handle[21] = {};
  char real_name[51] = {};
  int16_t home_bbs = 0;
  int16_t last_day = 0;
  uint32_t wealth = 0;
  int16_t account = 0;
  uint8_t board[4][4] = {};
  uint8_t colour = 0;
  int16_t games_won = 0;
  int16_t reserved_a = 0;
  int16_t games_today = 0;
  uint8_t game_saved = 0;
  uint8_t reserved_b[20] = {};
};

// Byte-exact conversion; decode reads the texts as at most their width and
// always leaves them NUL-terminated in memory.
void encode_player_record(const PlayerRecord& record, uint8_t out[PLAYER_RECORD_SIZE]);
void decode_player_record(const uint8_t in[PLAYER_RECORD_SIZE], PlayerRecord* record);

// True when the handle marks a deleted record ("Deleted", any case).
bool is_deleted_handle(const char* handle);
