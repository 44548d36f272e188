// Fuzz entry point: mailbox and league message files of any content are read
// record by record without a crash and without a text above the buffer size.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "messages/mailbox.h"
#include "platform/platform.h"

namespace {

// The static path makes the temporary directory once per process; later inputs reuse the same
// file.
std::string fuzz_file() {
  static std::string path;
  if (path.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = plat::make_temp_directory(tmp && *tmp ? std::string(tmp) + "/" : "/tmp/",
                                                "zrmsgfuzz");
    path = dir + "1.MSG";
  }
  return path;
}

// Truncating drops the previous input, and the second open puts the position back at byte 0 for
// the reader. A negative result means there is nothing to read.
int open_with(const uint8_t* data, size_t size) {
  plat::OpenError error;
  int fd = plat::open_file(fuzz_file(), plat::OPEN_READ_WRITE | plat::OPEN_CREATE |
                                            plat::OPEN_TRUNCATE,
                           plat::Share::DenyNone, &error);
  if (fd < 0) return -1;
  plat::write_fd(fd, data, size);
  plat::close_file(fd);
  return plat::open_file(fuzz_file(), plat::OPEN_READ, plat::Share::DenyNone, &error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = open_with(data, size);
  if (fd < 0) return 0;
  MailboxRecord record;
  // The loop ends for any input, because an Ok result has used up at least the 76 header bytes.
  while (read_mailbox_record(fd, &record) == RecordRead::Ok)
    if (record.text.size() > MESSAGE_TEXT_SIZE) std::abort();
  plat::close_file(fd);

  // The same bytes are written afresh and read as league records, whose longer header puts the
  // length at another offset.
  fd = open_with(data, size);
  if (fd < 0) return 0;
  LeagueMessage message;
  while (read_league_message(fd, &message) == RecordRead::Ok)
    if (message.message.text.size() > MESSAGE_TEXT_SIZE) std::abort();
  plat::close_file(fd);
  return 0;
}
