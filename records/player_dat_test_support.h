// PLAYER.DAT as the tests write and read it: records to the file's bytes and
// back, with the game's own record codec.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "records/player_record.h"

namespace player_dat {

// One record's 126 bytes.
inline std::string record_bytes(const PlayerRecord& record) {
  uint8_t bytes[PLAYER_RECORD_SIZE];
  encode_player_record(record, bytes);
  return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

// The file holding `records` in order, as they are.
inline std::string file_bytes(const std::vector<PlayerRecord>& records) {
  std::string file;
  for (const PlayerRecord& r : records) file += record_bytes(r);
  return file;
}

// The same, each record given its position as its account.
inline std::string numbered_file_bytes(std::vector<PlayerRecord> records) {
  for (size_t i = 0; i < records.size(); ++i) records[i].account = static_cast<int16_t>(i);
  return file_bytes(records);
}

// `file` with `record` appended as the next account.
inline std::string appended(const std::string& file, PlayerRecord record) {
  record.account = static_cast<int16_t>(file.size() / PLAYER_RECORD_SIZE);
  return file + record_bytes(record);
}

// The whole records of a file (a cut last record is left out).
inline std::vector<PlayerRecord> records_of(const std::string& file) {
  std::vector<PlayerRecord> records;
  for (size_t at = 0; at + PLAYER_RECORD_SIZE <= file.size(); at += PLAYER_RECORD_SIZE) {
    records.emplace_back();
    decode_player_record(reinterpret_cast<const uint8_t*>(file.data()) + at, &records.back());
  }
  return records;
}

// The record at `account`; a default record when the file holds none there.
inline PlayerRecord record_at(const std::string& file, int account) {
  PlayerRecord r;
  size_t at = static_cast<size_t>(account) * PLAYER_RECORD_SIZE;
  if (account >= 0 && file.size() >= at + PLAYER_RECORD_SIZE)
    decode_player_record(reinterpret_cast<const uint8_t*>(file.data()) + at, &r);
  return r;
}

// The handles of the players not deleted, sorted.
inline std::vector<std::string> live_handles(const std::string& file) {
  std::vector<std::string> handles;
  for (const PlayerRecord& r : records_of(file))
    if (!is_deleted_handle(r.handle)) handles.push_back(r.handle);
  std::sort(handles.begin(), handles.end());
  return handles;
}

}  // namespace player_dat
