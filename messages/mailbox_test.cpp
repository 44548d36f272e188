/*
 * Checks the record coding in two ways. The layout tests encode in memory and compare bytes at
 * fixed offsets, so a change to the file format fails here even if encoder and decoder still agree
 * with each other. The reading tests write whole, cut or altered records to a real file and follow
 * the results of successive reads. Bad lengths are patched into encoded bytes, since the encoder
 * stores the true text size.
 */
#include "messages/mailbox.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/byte_order.h"

#include "messages/test_support.h"

namespace {


// The tests below count on these values: the text is 7 bytes with its CR LF, and the negative BBS
// number shows that the sign survives.
MailboxRecord sample_record() {
  MailboxRecord record;
  std::strcpy(record.sender_handle, "Zed");
  record.sender_handle[10] = 'x';  // a byte after the NUL travels as it is
  std::strcpy(record.sender_real_name, "Zed Zarlo");
  record.sender_bbs = -2;
  record.text = "Hi\r\nBye";
  return record;
}

TEST(MailboxRecordLayout, FieldsSitAtTheirOffsets) {
  std::string bytes = encode_mailbox_record(sample_record());
  ASSERT_EQ(bytes.size(), MAILBOX_HEADER_SIZE + 7);
  // The explicit length 4 makes the NUL part of the comparison; a plain literal would stop before
  // it.
  EXPECT_EQ(std::string(bytes.data(), 4), std::string("Zed\0", 4));
  EXPECT_EQ(bytes[10], 'x');
  // Byte 20 is the last of the handle field; the real name starts right after it at 21.
  EXPECT_EQ(bytes[20], '\0');
  EXPECT_EQ(std::string(bytes.data() + 21, 10), std::string("Zed Zarlo\0", 10));
  // -2 is 0xfffe as an int16, and the low byte comes first.
  EXPECT_EQ(static_cast<uint8_t>(bytes[72]), 0xfe);
  EXPECT_EQ(static_cast<uint8_t>(bytes[73]), 0xff);
  EXPECT_EQ(get_le16_signed(bytes, 74), 7);
  EXPECT_EQ(bytes.substr(76), "Hi\r\nBye");
}

TEST(LeagueMessageLayout, RecipientInFrontOfAMailboxRecord) {
  LeagueMessage message;
  std::strcpy(message.recipient_handle, "Ann");
  std::strcpy(message.recipient_real_name, "Ann Other");
  message.message = sample_record();
  // Two different bytes, so a swapped order would read as 0x0302.
  message.message.sender_bbs = 0x0203;
  std::string bytes = encode_league_message(message);
  ASSERT_EQ(bytes.size(), LEAGUE_MESSAGE_HEADER_SIZE + 7);
  EXPECT_EQ(std::string(bytes.data(), 4), std::string("Ann\0", 4));
  EXPECT_EQ(std::string(bytes.data() + 21, 10), std::string("Ann Other\0", 10));
  EXPECT_EQ(std::string(bytes.data() + 72, 4), std::string("Zed\0", 4));
  EXPECT_EQ(std::string(bytes.data() + 93, 10), std::string("Zed Zarlo\0", 10));
  EXPECT_EQ(get_le16_signed(bytes, 144), 0x0203);
  EXPECT_EQ(get_le16_signed(bytes, 146), 7);
  EXPECT_EQ(bytes.substr(148), "Hi\r\nBye");
  EXPECT_EQ(bytes.substr(72), encode_mailbox_record(message.message));
}

TEST(MailboxRecordLayout, TextLongerThanTheBufferIsRefused) {
  MailboxRecord record;
  record.text.assign(MESSAGE_TEXT_SIZE + 1, 'a');
  EXPECT_TRUE(encode_mailbox_record(record).empty());
  // The limit itself is still accepted: 3751 bytes are refused, 3750 are encoded.
  record.text.resize(MESSAGE_TEXT_SIZE);
  EXPECT_EQ(encode_mailbox_record(record).size(), MAILBOX_HEADER_SIZE + MESSAGE_TEXT_SIZE);
}

TEST(MailboxRecordLayout, FieldsWithoutNulAreCutOnDecode) {
  uint8_t raw[MAILBOX_HEADER_SIZE];
  std::memset(raw, 'A', sizeof raw);
  MailboxRecord record;
  int16_t length = 0;
  decode_mailbox_header(raw, &record, &length);
  EXPECT_EQ(std::strlen(record.sender_handle), 20u);
  EXPECT_EQ(std::strlen(record.sender_real_name), 50u);
  // 0x4141 is 16705, far above the text limit: decoding passes the length on as stored, and the
  // range check is left to the read functions.
  EXPECT_EQ(length, 0x4141);
}

class MailboxReadTest : public GameDirTest {
 protected:
  int open(const std::string& name) {
    plat::OpenError error;
    return plat::open_file(dir_ + name, plat::OPEN_READ, plat::Share::DenyNone, &error);
  }
};

TEST_F(MailboxReadTest, RecordsThenACutRecord) {
  MailboxRecord one = sample_record();
  MailboxRecord two = sample_record();
  two.text = "second";
  // Without its last 2 bytes this record still claims 6 bytes of text but holds just "seco".
  std::string cut = encode_mailbox_record(two);
  write_file("1.MSG", encode_mailbox_record(one) + encode_mailbox_record(two) +
                          cut.substr(0, cut.size() - 2));
  int fd = open("1.MSG");
  ASSERT_GE(fd, 0);
  MailboxRecord got;
  ASSERT_EQ(read_mailbox_record(fd, &got), RecordRead::Ok);
  EXPECT_STREQ(got.sender_handle, "Zed");
  EXPECT_EQ(got.sender_bbs, -2);
  EXPECT_EQ(got.text, "Hi\r\nBye");
  ASSERT_EQ(read_mailbox_record(fd, &got), RecordRead::Ok);
  EXPECT_EQ(got.text, "second");
  EXPECT_EQ(read_mailbox_record(fd, &got), RecordRead::Short);
  EXPECT_EQ(got.text, "seco");
  // The short read used up the rest of the file, so the next one finds no bytes and reports a
  // clean end.
  EXPECT_EQ(read_mailbox_record(fd, &got), RecordRead::End);
  plat::close_file(fd);
}

TEST_F(MailboxReadTest, HeaderCutShort) {
  // 30 bytes are the whole handle field and 9 bytes of the real name, so the file ends inside the
  // header.
  write_file("1.MSG", encode_mailbox_record(sample_record()).substr(0, 30));
  int fd = open("1.MSG");
  MailboxRecord got;
  EXPECT_EQ(read_mailbox_record(fd, &got), RecordRead::Short);
  EXPECT_TRUE(got.text.empty());
  plat::close_file(fd);
}

TEST_F(MailboxReadTest, LengthsOutsideTheBufferAreDamaged) {
  struct Case {
    int16_t length;
    RecordRead expected;
  };
  // Both sides of each limit: -1 and 0, 3750 and 3751, and the two ends of int16.
  const Case cases[] = {{-1, RecordRead::Damaged},
                        {-32768, RecordRead::Damaged},
                        {3751, RecordRead::Damaged},
                        {32767, RecordRead::Damaged},
                        {3750, RecordRead::Ok},
                        {0, RecordRead::Ok}};
  for (const Case& c : cases) {
    std::string bytes = encode_mailbox_record(sample_record()).substr(0, MAILBOX_HEADER_SIZE);
    put_le16(reinterpret_cast<uint8_t*>(bytes.data()) + 74, c.length);
    // With 4000 bytes behind the header, 3750 can be read in full, and 3751 could be too, so its
    // Damaged result comes from the range check and not from the end of the file.
    bytes += std::string(4000, 'q');
    write_file("1.MSG", bytes);
    int fd = open("1.MSG");
    MailboxRecord got;
    EXPECT_EQ(read_mailbox_record(fd, &got), c.expected) << c.length;
    if (c.expected == RecordRead::Ok) EXPECT_EQ(got.text.size(), static_cast<size_t>(c.length));
    else EXPECT_TRUE(got.text.empty());
    plat::close_file(fd);
  }
}

TEST_F(MailboxReadTest, LeagueMessagesReadBack) {
  LeagueMessage message;
  std::strcpy(message.recipient_handle, "Ann");
  std::strcpy(message.recipient_real_name, "Ann Other");
  message.message = sample_record();
  std::string bytes = encode_league_message(message);
  std::string damaged = bytes;
  // Low byte 0xff and high byte 0x7f make a length of 32767. The good record in front shows that
  // reading reaches the damaged one at its proper start.
  damaged[146] = static_cast<char>(0xff);
  damaged[147] = static_cast<char>(0x7f);
  write_file("OUT/QEL_ZR_M.3", bytes + damaged);
  int fd = open("OUT/QEL_ZR_M.3");
  LeagueMessage got;
  ASSERT_EQ(read_league_message(fd, &got), RecordRead::Ok);
  EXPECT_STREQ(got.recipient_handle, "Ann");
  EXPECT_STREQ(got.recipient_real_name, "Ann Other");
  EXPECT_STREQ(got.message.sender_real_name, "Zed Zarlo");
  EXPECT_EQ(got.message.text, "Hi\r\nBye");
  EXPECT_EQ(read_league_message(fd, &got), RecordRead::Damaged);
  plat::close_file(fd);
}

TEST_F(MailboxReadTest, PathsFollowTheAccountAndTheBbs) {
  EXPECT_EQ(mailbox_path(12), dir_ + "12.MSG");
  EXPECT_EQ(mailbox_work_path(12), dir_ + "12.TMP");
  EXPECT_EQ(league_message_path(3), dir_ + "OUT/QEL_ZR_M.3");
}

}  // namespace
