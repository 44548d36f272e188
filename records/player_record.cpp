// Byte-exact coding of PlayerRecord (the byte map is in the header).
#include "records/player_record.h"

#include <strings.h>

#include <cstring>

#include "core/byte_order.h"

namespace {

// These checks tie the hand-written offsets to the field sizes: 0 + 21 = 21, 21 + 51 = 72, 76 + 4
// = 80 and 106 + 20 = 126. Resizing one of these fields without moving its neighbours stops the
// build.
static_assert(PLAYER_RECORD_SIZE == 126, "PlayerRecord is 126 bytes on disk and on the wire");
static_assert(PLAYER_OFF_REAL_NAME == PLAYER_OFF_HANDLE + sizeof(PlayerRecord::handle));
static_assert(PLAYER_OFF_HOME_BBS == PLAYER_OFF_REAL_NAME + sizeof(PlayerRecord::real_name));
static_assert(PLAYER_OFF_ACCOUNT == PLAYER_OFF_WEALTH + sizeof(PlayerRecord::wealth));
static_assert(PLAYER_OFF_RESERVED_B + sizeof(PlayerRecord::reserved_b) == PLAYER_RECORD_SIZE);
static_assert(sizeof(PlayerRecord::board) == 16);

// A text field is copied whole (bytes after its NUL travel unchanged), but
// its last byte is always a NUL in memory, so a record written without
// terminators cannot run past its field.
template <size_t N>
void get_text(const uint8_t* p, char (&field)[N]) {
  std::memcpy(field, p, N);
  field[N - 1] = '\0';
}

}  // namespace

// Fields are written one at a time because the struct in memory is not the record: games_won sits
// at the odd offset 99 on disk, where a compiler normally inserts a padding byte. Together the
// fields cover all 126 bytes, so out needs no clearing first.
void encode_player_record(const PlayerRecord& r, uint8_t out[PLAYER_RECORD_SIZE]) {
  std::memcpy(out + PLAYER_OFF_HANDLE, r.handle, sizeof r.handle);
  std::memcpy(out + PLAYER_OFF_REAL_NAME, r.real_name, sizeof r.real_name);
  put_le16(out + PLAYER_OFF_HOME_BBS, r.home_bbs);
  put_le16(out + PLAYER_OFF_LAST_DAY, r.last_day);
  put_le32(out + PLAYER_OFF_WEALTH, r.wealth);
  put_le16(out + PLAYER_OFF_ACCOUNT, r.account);
  std::memcpy(out + PLAYER_OFF_BOARD, r.board, sizeof r.board);
  out[PLAYER_OFF_COLOUR] = r.colour;
  put_le16(out + PLAYER_OFF_GAMES_WON, r.games_won);
  put_le16(out + PLAYER_OFF_RESERVED_A, r.reserved_a);
  put_le16(out + PLAYER_OFF_GAMES_TODAY, r.games_today);
  out[PLAYER_OFF_GAME_SAVED] = r.game_saved;
  std::memcpy(out + PLAYER_OFF_RESERVED_B, r.reserved_b, sizeof r.reserved_b);
}

// Numbers are taken as found, without range checks, so colour or a board value from a damaged file
// can be anything from 0 to 255. Only bytes 20 and 71, the text ends, may differ when the record
// is encoded again.
void decode_player_record(const uint8_t in[PLAYER_RECORD_SIZE], PlayerRecord* r) {
  get_text(in + PLAYER_OFF_HANDLE, r->handle);
  get_text(in + PLAYER_OFF_REAL_NAME, r->real_name);
  r->home_bbs = get_le16_signed(in + PLAYER_OFF_HOME_BBS);
  r->last_day = get_le16_signed(in + PLAYER_OFF_LAST_DAY);
  r->wealth = get_le32(in + PLAYER_OFF_WEALTH);
  r->account = get_le16_signed(in + PLAYER_OFF_ACCOUNT);
  std::memcpy(r->board, in + PLAYER_OFF_BOARD, sizeof r->board);
  r->colour = in[PLAYER_OFF_COLOUR];
  r->games_won = get_le16_signed(in + PLAYER_OFF_GAMES_WON);
  r->reserved_a = get_le16_signed(in + PLAYER_OFF_RESERVED_A);
  r->games_today = get_le16_signed(in + PLAYER_OFF_GAMES_TODAY);
  r->game_saved = in[PLAYER_OFF_GAME_SAVED];
  std::memcpy(r->reserved_b, in + PLAYER_OFF_RESERVED_B, sizeof r->reserved_b);
}

bool is_deleted_handle(const char* handle) {
  if (!handle || (handle[0] != 'D' && handle[0] != 'd')) return false;
  // The limit of 21 is longer than the word, so its NUL is compared too: "Deleted2" and "Delete"
  // are ordinary names. It also bounds the read.
  return strncasecmp(handle, "Deleted", sizeof(PlayerRecord::handle)) == 0;
}
