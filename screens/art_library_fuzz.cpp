// Fuzz entry for the art library reader: any bytes as a library, looked up
// by a fixed name and read whole; neither may crash or read out of bounds.
// Build: clang++ -std=c++20 -fsanitize=fuzzer,address -I. screens/art_library_fuzz.cpp screens/art_library.cpp
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "screens/art_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string why;
  if (std::FILE* f = fmemopen(bytes.data(), bytes.size(), "r")) {
    std::vector<std::string> lines;
    art::find_art_section(f, "QEL_6", &lines, &why);
    std::fclose(f);
  }
  if (std::FILE* f = fmemopen(bytes.data(), bytes.size(), "r")) {
    std::vector<art::ArtSection> sections;
    art::read_art_library(f, &sections, &why);
    std::fclose(f);
  }
  std::string plain;
  art::unscramble_line(bytes, &plain, &why);
  return 0;
}
