// Reading a whole file into memory, for the files that are parsed as one
// piece: the configuration file, art libraries and display files, PLAYER.DAT
// for the player directory.  A limit keeps a damaged or hostile file from
// taking all the memory there is.
//
// Writing a whole file: the configuration file, art libraries and unpacked
// screens, bulletins and the league's small text files.  No other node reads
// or writes the file while it is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class WholeFile {
  Read,        // the file, to its end
  NotFound,    // no such file
  CannotOpen,  // it exists but would not open
  TooLarge,    // it holds more than the limit; the first `limit` bytes are kept
  ReadError,   // a read failed; what came before it is kept
};

constexpr size_t NO_FILE_LIMIT = SIZE_MAX;

// Reads from `fd`'s position to its end into `bytes`.
WholeFile read_to_end(int fd, size_t limit, std::string* bytes);

// Opens `path` for reading (others may read it meanwhile, not write), reads
// it to its end and closes it.
WholeFile read_whole_file(const std::string& path, size_t limit, std::string* bytes);

enum class WholeWrite {
  Written,
  CannotCreate,   // the file (or the temporary) would not open for writing
  WriteError,     // a write, or the flush to the disk, failed
  CannotReplace,  // the temporary could not be renamed over the file
};

enum class WriteFlush {
  Buffered,  // closed as written; the system puts it on the disk in its time
  ToDisk,    // on the disk before it is closed
};

// Writes `bytes` as the whole content of `path` (created or cut to nothing
// first).  With a `temporary` path the bytes go there and it is renamed over
// `path` once it is complete, so that a reader or a crash never meets half a
// file; a temporary that was opened is removed again when the write or the
// rename fails.
[[nodiscard]] WholeWrite write_whole_file(const std::string& path, const std::string& bytes, WriteFlush flush = WriteFlush::Buffered,
                            const std::string& temporary = "");
