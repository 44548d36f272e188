// RouteRecord: a BBS's routing-time stamp, QEL_ZR_R.DAT in every package,
// and ROUTEINF.DAT, the latest stamp received from each BBS.
//
// RouteRecord, 40 bytes, little-endian:
//
//  offset size field          type
//     0     9 packet_date    char[9], "MM/DD/YY", NUL-terminated
//     9     9 packet_time    char[9], "HH:MM:SS", NUL-terminated
//    18     4 created        int32, seconds since 1970 when the package was made
//    22     4 arrived        int32, set by the receiver: when it read the record
//    26     4 route_seconds  int32, set by the receiver: arrived - created
//    30     6 version        char[6], the maker's version text, NUL-terminated
//    36     2 bbs_number     int16, league number of the BBS that made the package
//    38     2 reserved       int16, always written as 1
//
// ROUTEINF.DAT holds one RouteRecord per league number (slot n at n * 40);
// a new file has 257 slots (0 to 256) of the character "0", so that a slot
// never filled does not name its own number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct LeagueJob;

constexpr size_t ROUTE_RECORD_SIZE = 40;
constexpr int ROUTEINF_SLOTS = 257;
constexpr int ROUTE_HIGHEST_BBS = ROUTEINF_SLOTS - 1;

struct RouteRecord {
  char packet_date[9] = {};
  char packet_time[9] = {};
  int32_t created = 0;
  int32_t arrived = 0;
  int32_t route_seconds = 0;
  char version[6] = {};
  int16_t bbs_number = 0;
  int16_t reserved = 0;
};

void encode_route_record(const RouteRecord& record, uint8_t out[ROUTE_RECORD_SIZE]);
void decode_route_record(const uint8_t in[ROUTE_RECORD_SIZE], RouteRecord* record);

// "HH:MM" of a routing time in seconds (truncating toward zero, so a
// negative time shows its minus sign).
std::string route_time_text(int32_t route_seconds);

// Makes ROUTEINF.DAT of 257 slots of "0" when it does not exist; false when
// it cannot be made (message and log line given).
[[nodiscard]] bool make_routeinf_file(const LeagueJob& job);
// Reads slot `number` of ROUTEINF.DAT; false when the file has no such slot.
bool read_routeinf_slot(int number, RouteRecord* record);
