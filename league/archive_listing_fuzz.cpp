// Fuzz entry for the archive listing: any bytes a peer may send as a package.
// Build: clang++ -std=c++20 -fsanitize=fuzzer,address -I. league/archive_listing_fuzz.cpp
//        league/archiver.cpp (with the platform layer and a door kit to link)
#include <cstdint>
#include <string>
#include <vector>

#include "league/archiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<ArchiveMember> members;
  std::string error;
  if (parse_archive_listing(std::string(reinterpret_cast<const char*>(data), size), &members, &error))
    for (const ArchiveMember& m : members) (void)archive_name_is_plain(m.name);
  return 0;
}
