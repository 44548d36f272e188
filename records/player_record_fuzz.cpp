// Fuzz entry for player records: any 126 bytes decode to texts that stay
// inside their fields, and a decoded record encodes back to the same bytes
// apart from the forced text terminators.
// Build: clang++ -std=c++20 -fsanitize=fuzzer,address -I. records/player_record_fuzz.cpp
//        records/player_record.cpp
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "records/player_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < PLAYER_RECORD_SIZE) return 0;
  PlayerRecord r;
  decode_player_record(data, &r);
  if (strnlen(r.handle, sizeof r.handle) >= sizeof r.handle) std::abort();
  if (strnlen(r.real_name, sizeof r.real_name) >= sizeof r.real_name) std::abort();
  uint8_t again[PLAYER_RECORD_SIZE];
  encode_player_record(r, again);
  for (size_t i = 0; i < PLAYER_RECORD_SIZE; ++i)
    if (i != 20 && i != 71 && again[i] != data[i]) std::abort();
  (void)is_deleted_handle(r.handle);
  return 0;
}
