/*
 * Loads a file into a string or writes a string out as a file, reporting the outcome as a status
 * value. Reading goes through read_to_end, which leaves the descriptor open for its caller to
 * close. Writing goes through write_in_place, aimed at the target itself or at a temporary that is
 * then renamed.
 */
#include "core/whole_file.h"

#include <algorithm>

#include "platform/platform.h"

WholeFile read_to_end(int fd, size_t limit, std::string* bytes) {
  bytes->clear();
  // One read where the length is known; a file that grows meanwhile is read
  // on to its end in chunks.
  int64_t length = plat::file_length_fd(fd);
  // A length of zero or less gives 0 here, which leaves all the reading to the chunk loop.
  size_t expected = length > 0 ? static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(length), limit)) : 0;
  bytes->resize(expected);
  size_t have = 0;
  while (have < expected) {
    long n = plat::read_fd(fd, bytes->data() + have, expected - have);
    if (n <= 0) {
      // Cuts off the zero bytes that the earlier resize added beyond the data really read.
      bytes->resize(have);
      if (n < 0) return WholeFile::ReadError;
      break;
    }
    have += static_cast<size_t>(n);
  }
  char chunk[65536];
  for (;;) {
    long n = plat::read_fd(fd, chunk, sizeof chunk);
    if (n < 0) return WholeFile::ReadError;
    if (n == 0) return WholeFile::Read;
    // This cannot wrap, as bytes never outgrows limit. With limit 10 and 10 bytes held, room is 0:
    // one more byte gives TooLarge, end of file gives Read.
    size_t room = limit - bytes->size();
    if (static_cast<size_t>(n) > room) {
      bytes->append(chunk, room);
      return WholeFile::TooLarge;
    }
    bytes->append(chunk, static_cast<size_t>(n));
  }
}

namespace {

WholeWrite write_in_place(const std::string& path, const std::string& bytes, WriteFlush flush) {
  plat::OpenError error = plat::OpenError::None;
  int fd = plat::open_file(path, plat::OPEN_WRITE | plat::OPEN_CREATE | plat::OPEN_TRUNCATE,
                           plat::Share::DenyReadWrite, &error);
  if (fd < 0) return WholeWrite::CannotCreate;
  bool ok = plat::write_fd(fd, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
  // sync_fd stands first so that it runs even after a short write.
  if (flush == WriteFlush::ToDisk) ok = plat::sync_fd(fd) && ok;
  plat::close_file(fd);
  return ok ? WholeWrite::Written : WholeWrite::WriteError;
}

}  // namespace

WholeWrite write_whole_file(const std::string& path, const std::string& bytes, WriteFlush flush,
                            const std::string& temporary) {
  if (temporary.empty()) return write_in_place(path, bytes, flush);
  WholeWrite written = write_in_place(temporary, bytes, flush);
  // The temporary was not opened, so whatever stands at its path is not removed.
  if (written == WholeWrite::CannotCreate) return written;
  if (written == WholeWrite::Written &&
      (flush == WriteFlush::ToDisk ? plat::rename_durably(temporary, path) : plat::rename_file(temporary, path)))
    return written;
  plat::remove_file(temporary);
  return written == WholeWrite::Written ? WholeWrite::CannotReplace : written;
}

WholeFile read_whole_file(const std::string& path, size_t limit, std::string* bytes) {
  bytes->clear();
  plat::OpenError error = plat::OpenError::None;
  int fd = plat::open_file(path, plat::OPEN_READ, plat::Share::DenyWrite, &error);
  if (fd < 0) return error == plat::OpenError::NotFound ? WholeFile::NotFound : WholeFile::CannotOpen;
  WholeFile read = read_to_end(fd, limit, bytes);
  plat::close_file(fd);
  return read;
}
