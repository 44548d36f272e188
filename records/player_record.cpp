// Placeholder until the player record coding is built.
#include "records/player_record.h"
void encode_player_record(const PlayerRecord&, uint8_t*) {}
void decode_player_record(const uint8_t*, PlayerRecord*) {}
bool is_deleted_handle(const char*) { return false; }
