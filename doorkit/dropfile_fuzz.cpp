// Fuzz entry for the drop file readers: any bytes as each format, and as a
// file of unknown name; none may crash or read out of bounds.
// Build: clang++ -std=c++20 -fsanitize=fuzzer,address -I. doorkit/dropfile_fuzz.cpp
//        doorkit/dropfile.cpp platform/posix.cpp
#include <cstdint>
#include <string>

#include "doorkit/dropfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  kit::DropInfo info;
  std::string error;
  for (kit::DropFormat f : {kit::DropFormat::Door32, kit::DropFormat::DoorSys, kit::DropFormat::DoorWay,
                            kit::DropFormat::Dorinfo, kit::guess_drop_format(text)})
    kit::parse_drop_file(f, text, &info, &error);
  return 0;
}
