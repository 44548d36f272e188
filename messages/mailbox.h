// The two message files: a player's mailbox "<account>.MSG" and the outbound
// league message file "OUT/QEL_ZR_M.<n>" for the players of BBS n.  Both are
// plain sequences of records with no header; records are only ever appended,
// each in one open and one write, so appends from several nodes never
// interleave.  Packed, little-endian.
//
// Mailbox record (MAILBOX_HEADER_SIZE bytes, then the text):
//
//  offset size field              type
//     0    21 sender_handle      char[21], NUL-terminated, written whole
//    21    51 sender_real_name   char[51], NUL-terminated, written whole
//    72     2 sender_bbs         int16, the sender's home BBS
//    74     2 length             int16, number of text bytes that follow
//    76     n text               no terminator; lines end in CR LF
//
// LeagueMessage (LEAGUE_MESSAGE_HEADER_SIZE bytes, then the text):
//
//  offset size field                 type
//     0    21 recipient_handle      char[21], NUL-terminated
//    21    51 recipient_real_name   char[51], NUL-terminated
//    72    21 sender_handle         char[21]
//    93    51 sender_real_name      char[51]
//   144     2 sender_bbs            int16
//   146     2 length                int16, number of text bytes that follow
//   148     n text                  no terminator
//
// From offset 72 on a LeagueMessage is exactly one mailbox record, which is
// how the inbound job delivers it.
//
// A length read from a file is trusted only within 0..MESSAGE_TEXT_SIZE; a
// record outside that, or one cut short by the end of the file, is reported
// and the reading of that file ends there (nothing after it can be trusted to
// start on a record boundary).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "records/player_file.h"

// The size of the program's one message buffer; no stored text is longer.
constexpr size_t MESSAGE_TEXT_SIZE = 3750;

constexpr size_t MAILBOX_HEADER_SIZE = 76;
constexpr size_t LEAGUE_MESSAGE_HEADER_SIZE = 148;
constexpr size_t HANDLE_FIELD_SIZE = 21;
constexpr size_t REAL_NAME_FIELD_SIZE = 51;

// One mailbox record with its text (text.size() is the stored length).
struct MailboxRecord {
  char sender_handle[HANDLE_FIELD_SIZE] = {};
  char sender_real_name[REAL_NAME_FIELD_SIZE] = {};
  int16_t sender_bbs = 0;
  std::string text;
};

// One record of OUT/QEL_ZR_M.<n>: the addressee in front of a mailbox record.
struct LeagueMessage {
  char recipient_handle[HANDLE_FIELD_SIZE] = {};
  char recipient_real_name[REAL_NAME_FIELD_SIZE] = {};
  MailboxRecord message;
};

static_assert(MAILBOX_HEADER_SIZE == HANDLE_FIELD_SIZE + REAL_NAME_FIELD_SIZE + 2 + 2);
static_assert(LEAGUE_MESSAGE_HEADER_SIZE ==
              HANDLE_FIELD_SIZE + REAL_NAME_FIELD_SIZE + MAILBOX_HEADER_SIZE);

// Byte-exact coding of the fixed parts.  Encoding fails (false) only for a text
// longer than MESSAGE_TEXT_SIZE.  Decoding reads the texts as at most their
// width, leaves them NUL-terminated, and gives the stored length, unchecked.
bool encode_mailbox_header(const MailboxRecord& record, uint8_t out[MAILBOX_HEADER_SIZE]);
void decode_mailbox_header(const uint8_t in[MAILBOX_HEADER_SIZE], MailboxRecord* record,
                           int16_t* length);
bool encode_league_message_header(const LeagueMessage& message,
                                  uint8_t out[LEAGUE_MESSAGE_HEADER_SIZE]);
void decode_league_message_header(const uint8_t in[LEAGUE_MESSAGE_HEADER_SIZE],
                                  LeagueMessage* message, int16_t* length);

// The whole record as it goes to the file (header and text).
std::string encode_mailbox_record(const MailboxRecord& record);
std::string encode_league_message(const LeagueMessage& message);

// "<game dir><account>.TMP" and "<game dir>OUT/QEL_ZR_M.<bbs>"; the mailbox
// itself is mailbox_path (records/player_file.h).
std::string mailbox_work_path(int16_t account);
std::string league_message_path(int16_t bbs);

enum class AppendResult { Ok, OpenFailed, WriteFailed };

// Appends one record (created when missing) through the shared open with its
// collision retries.  The caller prints and logs its own failure texts.
AppendResult append_mailbox_record(int16_t account, const MailboxRecord& record);
AppendResult append_league_message(int16_t bbs, const LeagueMessage& message);

enum class RecordRead {
  Ok,       // a whole record was read
  End,      // the file ended cleanly before the record
  Short,    // the file ended inside the record
  Damaged,  // the stored length is negative or above MESSAGE_TEXT_SIZE
};

// Reads the next record at the descriptor's position.  On Short the fields
// and the text bytes that were there are filled; on Damaged the text is empty.
RecordRead read_mailbox_record(int fd, MailboxRecord* record);
RecordRead read_league_message(int fd, LeagueMessage* message);
