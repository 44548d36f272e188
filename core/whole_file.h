// Reading a whole file into memory, for the files that are parsed as one
// piece: the configuration file, art libraries and display files, PLAYER.DAT
// for the player directory.  A limit keeps a damaged or hostile file from
// taking all the memory there is.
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
