// What the fuzz entries share: a private game directory for the decoders that
// only read files, and a door kit on its memory link so that messages to the
// caller go nowhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// A fresh directory of this process (made once, ends in "/"); game_dir is set
// to it and the kit is started on its memory link.
const std::string& work_dir();

// Writes `size` bytes as the whole file `name` of the work directory.
void put_file(const std::string& name, const uint8_t* data, size_t size);
void put_file(const std::string& name, const std::string& bytes);
void remove_file(const std::string& name);

// Drops what the decoders sent to the caller, so memory stays flat.
void discard_output();

// Splits the input into pieces at a marker line ("\n--\n"), for entries that
// need more than one file.
struct Pieces {
  std::string part[4];
};
Pieces split_input(const uint8_t* data, size_t size);

}  // namespace fuzz
