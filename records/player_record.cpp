// Byte-exact coding of PlayerRecord (the byte map is in the header).
#include "records/player_record.h"

#include <strings.h>

#include <cstring>

namespace {

static_assert(PLAYER_RECORD_SIZE == 126, "PlayerRecord is 126 bytes on disk and on the wire");

constexpr size_t OFF_HANDLE = 0;
constexpr size_t OFF_REAL_NAME = 21;
constexpr size_t OFF_HOME_BBS = 72;
constexpr size_t OFF_LAST_DAY = 74;
constexpr size_t OFF_WEALTH = 76;
constexpr size_t OFF_ACCOUNT = 80;
constexpr size_t OFF_BOARD = 82;
constexpr size_t OFF_COLOUR = 98;
constexpr size_t OFF_GAMES_WON = 99;
constexpr size_t OFF_RESERVED_A = 101;
constexpr size_t OFF_GAMES_TODAY = 103;
constexpr size_t OFF_GAME_SAVED = 105;
constexpr size_t OFF_RESERVED_B = 106;
static_assert(OFF_RESERVED_B + sizeof(PlayerRecord::reserved_b) == PLAYER_RECORD_SIZE);
static_assert(sizeof(PlayerRecord::board) == 16);

void put16(uint8_t* p, int16_t v) {
  uint16_t u = static_cast<uint16_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
}

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int16_t get16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A text field is copied whole (bytes after its NUL travel unchanged), but
// its last byte is always a NUL in memory, so a record written without
// terminators cannot run past its field.
template <size_t N>
void get_text(const uint8_t* p, char (&field)[N]) {
  std::memcpy(field, p, N);
  field[N - 1] = '\0';
}

}  // namespace

void encode_player_record(const PlayerRecord& r, uint8_t out[PLAYER_RECORD_SIZE]) {
  std::memcpy(out + OFF_HANDLE, r.handle, sizeof r.handle);
  std::memcpy(out + OFF_REAL_NAME, r.real_name, sizeof r.real_name);
  put16(out + OFF_HOME_BBS, r.home_bbs);
  put16(out + OFF_LAST_DAY, r.last_day);
  put32(out + OFF_WEALTH, r.wealth);
  put16(out + OFF_ACCOUNT, r.account);
  std::memcpy(out + OFF_BOARD, r.board, sizeof r.board);
  out[OFF_COLOUR] = r.colour;
  put16(out + OFF_GAMES_WON, r.games_won);
  put16(out + OFF_RESERVED_A, r.reserved_a);
  put16(out + OFF_GAMES_TODAY, r.games_today);
  out[OFF_GAME_SAVED] = r.game_saved;
  std::memcpy(out + OFF_RESERVED_B, r.reserved_b, sizeof r.reserved_b);
}

void decode_player_record(const uint8_t in[PLAYER_RECORD_SIZE], PlayerRecord* r) {
  get_text(in + OFF_HANDLE, r->handle);
  get_text(in + OFF_REAL_NAME, r->real_name);
  r->home_bbs = get16(in + OFF_HOME_BBS);
  r->last_day = get16(in + OFF_LAST_DAY);
  r->wealth = get32(in + OFF_WEALTH);
  r->account = get16(in + OFF_ACCOUNT);
  std::memcpy(r->board, in + OFF_BOARD, sizeof r->board);
  r->colour = in[OFF_COLOUR];
  r->games_won = get16(in + OFF_GAMES_WON);
  r->reserved_a = get16(in + OFF_RESERVED_A);
  r->games_today = get16(in + OFF_GAMES_TODAY);
  r->game_saved = in[OFF_GAME_SAVED];
  std::memcpy(r->reserved_b, in + OFF_RESERVED_B, sizeof r->reserved_b);
}

bool is_deleted_handle(const char* handle) {
  if (!handle || (handle[0] != 'D' && handle[0] != 'd')) return false;
  return strncasecmp(handle, "Deleted", sizeof(PlayerRecord::handle)) == 0;
}
