/*
 * Turns mailbox records and league messages into bytes and back, and appends them to their files
 * or reads them from an open handle. A record is a fixed header followed by its text, whose length
 * stands in the header. A league message puts the recipient's two names in front of an ordinary
 * mailbox header, so its encoder and decoder call the mailbox ones for the rest. Readers take one
 * record per call from the current file position and report how it ended.
 */
#include "messages/mailbox.h"

#include <cstring>

#include "core/byte_order.h"
#include "core/game.h"
#include "platform/platform.h"
#include "core/shared_file.h"

namespace {

// Fields are written whole, bytes after the NUL included, so a record read
// and written again is the same byte for byte.
void put_field(uint8_t* at, const char* field, size_t size) { std::memcpy(at, field, size); }

// The last byte is overwritten with a NUL, so a field that fills its whole width in the file still
// ends inside the array.
void get_field(const uint8_t* at, char* field, size_t size) {
  std::memcpy(field, at, size);
  field[size - 1] = '\0';
}

// Reads exactly `len` bytes unless the file ends; returns the count read.
size_t read_full(int fd, void* buf, size_t len) {
  size_t got = 0;
  auto* p = static_cast<uint8_t*>(buf);
  while (got < len) {
    long n = plat::read_fd(fd, p + got, len - got);
    // The end of the file and a read error both stop the loop here; the caller sees just a smaller
    // count.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

RecordRead read_text(int fd, int16_t length, std::string* text) {
  text->clear();
  // The length comes from the file, so it is checked before it sizes the buffer. On Damaged the
  // text is empty and the file position stays right after the header.
  if (length < 0 || static_cast<size_t>(length) > MESSAGE_TEXT_SIZE) return RecordRead::Damaged;
  text->resize(static_cast<size_t>(length));
  size_t got = read_full(fd, text->data(), text->size());
  if (got < text->size()) {
    // The part that was read is kept, so a cut-off text is still given to the caller together with
    // Short.
    text->resize(got);
    return RecordRead::Short;
  }
  return RecordRead::Ok;
}

AppendResult append_bytes(const std::string& path, const std::string& bytes) {
  int fd = open_shared_handle(path, plat::OPEN_WRITE | plat::OPEN_APPEND | plat::OPEN_CREATE);
  if (fd < 0) return AppendResult::OpenFailed;
  // A full disk can take a part of the record: the part is cut off again, or
  // every record appended after it would start in the middle of this one.
  int64_t before = plat::file_length_fd(fd);
  long written = plat::write_fd(fd, bytes.data(), bytes.size());
  // An error return and a partial write both count as not whole.
  bool whole = written == static_cast<long>(bytes.size());
  // The append is reported as failed whether or not the cut succeeds.
  if (!whole && before >= 0) (void)plat::truncate_fd(fd, before);
  plat::close_file(fd);
  return whole ? AppendResult::Ok : AppendResult::WriteFailed;
}

}  // namespace

// The fields stand at fixed offsets: handle at 0, real name at 21, BBS number at 72 and text
// length at 74. A text over the limit is refused before anything is written to out.
bool encode_mailbox_header(const MailboxRecord& record, uint8_t out[MAILBOX_HEADER_SIZE]) {
  if (record.text.size() > MESSAGE_TEXT_SIZE) return false;
  put_field(out, record.sender_handle, HANDLE_FIELD_SIZE);
  put_field(out + 21, record.sender_real_name, REAL_NAME_FIELD_SIZE);
  put_le16(out + 72, record.sender_bbs);
  put_le16(out + 74, static_cast<int16_t>(record.text.size()));
  return true;
}

void decode_mailbox_header(const uint8_t in[MAILBOX_HEADER_SIZE], MailboxRecord* record,
                           int16_t* length) {
  get_field(in, record->sender_handle, HANDLE_FIELD_SIZE);
  get_field(in + 21, record->sender_real_name, REAL_NAME_FIELD_SIZE);
  record->sender_bbs = get_le16_signed(in + 72);
  *length = get_le16_signed(in + 74);
}

bool encode_league_message_header(const LeagueMessage& message,
                                  uint8_t out[LEAGUE_MESSAGE_HEADER_SIZE]) {
  put_field(out, message.recipient_handle, HANDLE_FIELD_SIZE);
  put_field(out + 21, message.recipient_real_name, REAL_NAME_FIELD_SIZE);
  // The mailbox header starts at offset 72 here, so the sender's BBS number lands at 144 and the
  // text length at 146.
  return encode_mailbox_header(message.message, out + 72);
}

void decode_league_message_header(const uint8_t in[LEAGUE_MESSAGE_HEADER_SIZE],
                                  LeagueMessage* message, int16_t* length) {
  get_field(in, message->recipient_handle, HANDLE_FIELD_SIZE);
  get_field(in + 21, message->recipient_real_name, REAL_NAME_FIELD_SIZE);
  decode_mailbox_header(in + 72, &message->message, length);
}

std::string encode_mailbox_record(const MailboxRecord& record) {
  uint8_t header[MAILBOX_HEADER_SIZE];
  // An empty string means that the text was too long. It can't be mistaken for a record, because
  // even one without text has its header.
  if (!encode_mailbox_header(record, header)) return {};
  return std::string(reinterpret_cast<char*>(header), sizeof header) + record.text;
}

std::string encode_league_message(const LeagueMessage& message) {
  uint8_t header[LEAGUE_MESSAGE_HEADER_SIZE];
  if (!encode_league_message_header(message, header)) return {};
  return std::string(reinterpret_cast<char*>(header), sizeof header) + message.message.text;
}

std::string mailbox_work_path(int16_t account) {
  return game_path(std::to_string(account) + ".TMP");
}

std::string league_message_path(int16_t bbs) {
  // For BBS 3 the name ends in _M.3, so messages to different boards gather in different files.
  return game_path(std::string("OUT/") + game_identity.base_name + "_M." + std::to_string(bbs));
}

AppendResult append_mailbox_record(int16_t account, const MailboxRecord& record) {
  std::string bytes = encode_mailbox_record(record);
  // A record that can't be encoded is reported as a failed write, and the file isn't opened or
  // created.
  if (bytes.empty()) return AppendResult::WriteFailed;
  return append_bytes(mailbox_path(account), bytes);
}

AppendResult append_league_message(int16_t bbs, const LeagueMessage& message) {
  std::string bytes = encode_league_message(message);
  if (bytes.empty()) return AppendResult::WriteFailed;
  return append_bytes(league_message_path(bbs), bytes);
}

RecordRead read_mailbox_record(int fd, MailboxRecord* record) {
  uint8_t header[MAILBOX_HEADER_SIZE];
  record->text.clear();
  size_t got = read_full(fd, header, sizeof header);
  // No bytes at all is the normal end of the file; a header that breaks off part way is Short.
  if (got == 0) return RecordRead::End;
  if (got < sizeof header) {
    // The missing bytes are zeroed so that the fields decode to what was read of them and blanks
    // beyond. The length may be half read, so it is ignored and the text stays empty.
    std::memset(header + got, 0, sizeof header - got);
    int16_t ignored;
    decode_mailbox_header(header, record, &ignored);
    return RecordRead::Short;
  }
  int16_t length = 0;
  decode_mailbox_header(header, record, &length);
  return read_text(fd, length, &record->text);
}

RecordRead read_league_message(int fd, LeagueMessage* message) {
  uint8_t header[LEAGUE_MESSAGE_HEADER_SIZE];
  message->message.text.clear();
  size_t got = read_full(fd, header, sizeof header);
  if (got == 0) return RecordRead::End;
  if (got < sizeof header) {
    // Handled as for a mailbox record: names that arrived whole are still decoded, and the rest of
    // the header counts as zero.
    std::memset(header + got, 0, sizeof header - got);
    int16_t ignored;
    decode_league_message_header(header, message, &ignored);
    return RecordRead::Short;
  }
  int16_t length = 0;
  decode_league_message_header(header, message, &length);
  return read_text(fd, length, &message->message.text);
}
